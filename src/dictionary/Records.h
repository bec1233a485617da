#pragma once
#include "TableDef.h"

// The record buffers of every table, one struct per layout, members named by the layout's fields.
// A date is a day number (0 = no date); a DECIMAL is held as a double and stored rounded to its places.
namespace tbx {

enum TableId {
    // In the order the file managers are created.
    T_CIGARS,
    T_Brands,
    T_BrandName,
    T_Countries,
    T_Wrappers,
    T_Shape,
    T_Locations,
    T_PURHdr,
    T_HumDtl,
    T_Humidor,
    T_Config,
    T_PURDTL,
    T_Flavors,
    T_WORKFILE,
    TableCount
};

struct Cigar : RecordOf<Cigar>
{
    static const TableDef& tableDef();
    qint32 UCI = 0;
    QString BRAND, NAME, WRAPPERTYPE, ORIGIN, SIZE_SHAPE;
    qint32 RANKING = 0, GAUGESTRENGTH = 0, GAUGECONSTRUCTION = 0, GAUGEFLAVOR = 0, GAUGEBURN = 0, GAUGEAROMA = 0,
           GAUGEAFTERTASTE = 0, GAUGEFINISH = 0;
    qint16 GAUGE = 0;
    double LENGTH = 0;
    QString FILLER1, FILLER2, FILLER3, BINDER, WRAPPER;
    QString CONSTRUCTION, FLAVORS, BURN, AFTERTASTE, FINISH, STRENGTH, AROMA, MISC;
    qint32 LASTSMOKED = 0;
    double PRICEEACH = 0, PRICEBOX = 0;
    qint32 TOTALSINGLES = 0, TOTALBOXES = 0;
    QString NOTES;
};

struct Brand : RecordOf<Brand>
{
    static const TableDef& tableDef();
    QString NAME;
};
struct BrandName : RecordOf<BrandName>
{
    static const TableDef& tableDef();
    QString NAME;
};
struct Country : RecordOf<Country>
{
    static const TableDef& tableDef();
    QString NAME;
};
struct Wrapper : RecordOf<Wrapper>
{
    static const TableDef& tableDef();
    QString DESCRIPTION;
};
struct Shape : RecordOf<Shape>
{
    static const TableDef& tableDef();
    QString DESCRIPTION;
};
struct Flavor : RecordOf<Flavor>
{
    static const TableDef& tableDef();
    QString DESCRIPTION;
};

struct Location : RecordOf<Location>
{
    static const TableDef& tableDef();
    QString CODE, NAME, CONTACT, ADDRESS1, ADDRESS2, CITY, ST, ZIP, COUNTRY, PHONE, FAX, HOURS, INTERNET;
    QString NOTES;
};

struct PurchaseHeader : RecordOf<PurchaseHeader>
{
    static const TableDef& tableDef();
    qint32 UPI = 0;
    QString LOCATION;
    qint32 PURCHASDATE = 0;
    QString NOTES;
};

struct PurchaseLine : RecordOf<PurchaseLine>
{
    static const TableDef& tableDef();
    qint32 UPI = 0, SEQUENCE = 0;
    QString LOCATION;
    qint32 UCI = 0, QTYSINGLES = 0, QTYBOXES = 0;
    double PRICESINGLE = 0, PRICEBOX = 0;
};

struct Humidor : RecordOf<Humidor>
{
    static const TableDef& tableDef();
    QString REFERENCE;
    qint32 UCI = 0;
    qint32 STARTEDON = 0;
    QString NOTES;
};

struct HumidorLine : RecordOf<HumidorLine>
{
    static const TableDef& tableDef();
    QString HUMIDORREF;
    qint32 UCI = 0, QTYBOXES = 0, QTYSINGLES = 0;
};

struct ConfigRecord : RecordOf<ConfigRecord>
{
    static const TableDef& tableDef();
    qint32 MAXCIGARGAUGE = 0;
    double MAXCIGARLENGTH = 0;
    qint32 DEFAULTRANK = 0, DEFAULTGAUGE = 0;
    double DEFAULTLENGTH = 0;
    quint8 SHOWPRICEINFO = 0, OPENCIGARWINDOWATSTARTUP = 0, OPENHUMIDORWINOWATSTARTUP = 0,
           OPENPURCHASEWINDOWATSTARTUP = 0, OPENCONTACTSWINDOWATSTARTUP = 0;
};

struct WorkRecord : RecordOf<WorkRecord>
{
    static const TableDef& tableDef();
    QString WORKSTRING;
};

// The layout shared by the saved-query files; each owning browse names its own storage file.
struct SavedQuery : RecordOf<SavedQuery>
{
    static const TableDef& tableDef();
    QString QUERY;
};

// All tables of the dictionary by id.
const TableDef& tableDef(int id);
// A saved-query table stored in the given file ("QUERY.TPS"); one definition per file name.
const TableDef& savedQueryDef(const QString& fileName);

} // namespace tbx
