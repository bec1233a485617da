/*
 * Describes the data tables in code: their fields, keys, range rules, storage name and the record
 * type that holds a row. Builder functions fill one TableDef each, first the fields and then the
 * keys, because a key finds its fields by name and keeps their indexes. The fixed tables are built
 * together on first use into a constant list indexed by table id, from which their record types
 * take their definitions. Definitions for saved-query files are made on demand, one per file name,
 * and kept in a hash guarded by a mutex.
 */
#include "Records.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace tbx {

namespace {

using F = FieldType;

// Builds a key from component names written "+BRAND" / "-LASTSMOKED".
KeyDef key(const TableDef& t, const char* name, const char* description, QStringList comps, bool unique,
           bool primary = false, int autoNumber = 0)
{
    KeyDef k;
    k.name = QString::fromLatin1(name);
    k.description = QString::fromLatin1(description);
    k.unique = unique;
    k.primary = primary;
    k.autoNumber = autoNumber;
    for (const QString& c : comps) {
        KeyComponent kc;
        // Only a leading '-' means descending. The first character is dropped in either case, so
        // an ascending name needs its '+' too: "BRAND" without it would be looked up as "RAND".
        kc.descending = c.startsWith(u'-');
        // The index is taken now, from the fields as they stand, so t.fields must be complete
        // before the first key() call and must not be reordered afterwards.
        kc.field = t.fieldIndex(c.mid(1));
        Q_ASSERT(kc.field >= 0);
        k.components.push_back(kc);
    }
    return k;
}

// A dynamic key has no components and stands for no fixed index. Code that pairs keys with index
// SQL must skip it, as prepareServerTable() does when it walks the wanted indexes.
KeyDef dynamicKey(const char* name, const char* description)
{
    KeyDef k;
    k.name = QString::fromLatin1(name);
    k.description = QString::fromLatin1(description);
    k.dynamic = true;
    return k;
}

// Fills in what is not a field, key or rule; the caller adds those. Tables given the same storage
// name share one storage file. With `create` false, a missing table is reported as an open error
// instead of being made.
template<class R>
TableDef table(int id, const char* label, const char* prefix, const char* storage, const char* messageName, Password pw,
               bool create)
{
    TableDef t;
    t.id = id;
    t.label = QString::fromLatin1(label);
    t.prefix = QString::fromLatin1(prefix);
    t.storage = QString::fromLatin1(storage);
    t.messageName = QString::fromLatin1(messageName);
    t.password = pw;
    t.createWhenMissing = create;
    // Lets code that holds only the definition make a record of the right type; the caller owns
    // the result.
    t.create = []() -> std::unique_ptr<Record> { return std::make_unique<R>(); };
    return t;
}

// The member's own spelling becomes the field name, so renaming a record member also changes the
// name that the "+NAME" component strings and fieldIndex() must match.
#define FLD(R, M, ...) makeField<&R::M>(#M, __VA_ARGS__)

TableDef cigars()
{
    auto t = table<Cigar>(T_CIGARS, "CIGARS", "CIG", "CIGARS", "Cigars", Password::DataFile, true);
    // The order matters beyond layout: the rules below refer to fields by their position in this
    // list, counted from 0.
    t.fields = {
        FLD(Cigar, UCI, F::Long),
        FLD(Cigar, BRAND, F::String, 30),
        FLD(Cigar, NAME, F::String, 20),
        FLD(Cigar, WRAPPERTYPE, F::String, 30),
        FLD(Cigar, ORIGIN, F::String, 30),
        FLD(Cigar, SIZE_SHAPE, F::String, 30),
        FLD(Cigar, RANKING, F::Long),
        FLD(Cigar, GAUGESTRENGTH, F::Long),
        FLD(Cigar, GAUGECONSTRUCTION, F::Long),
        FLD(Cigar, GAUGEFLAVOR, F::Long),
        FLD(Cigar, GAUGEBURN, F::Long),
        FLD(Cigar, GAUGEAROMA, F::Long),
        FLD(Cigar, GAUGEAFTERTASTE, F::Long),
        FLD(Cigar, GAUGEFINISH, F::Long),
        FLD(Cigar, GAUGE, F::Short),
        FLD(Cigar, LENGTH, F::Decimal, 5, 3),
        FLD(Cigar, FILLER1, F::String, 30),
        FLD(Cigar, FILLER2, F::String, 30),
        FLD(Cigar, FILLER3, F::String, 30),
        FLD(Cigar, BINDER, F::String, 30),
        FLD(Cigar, WRAPPER, F::String, 30),
        FLD(Cigar, CONSTRUCTION, F::String, 50),
        FLD(Cigar, FLAVORS, F::String, 50),
        FLD(Cigar, BURN, F::String, 50),
        FLD(Cigar, AFTERTASTE, F::String, 50),
        FLD(Cigar, FINISH, F::String, 50),
        FLD(Cigar, STRENGTH, F::String, 50),
        FLD(Cigar, AROMA, F::String, 50),
        FLD(Cigar, MISC, F::String, 50),
        FLD(Cigar, LASTSMOKED, F::Date),
        FLD(Cigar, PRICEEACH, F::Real),
        FLD(Cigar, PRICEBOX, F::Real),
        FLD(Cigar, TOTALSINGLES, F::Long),
        FLD(Cigar, TOTALBOXES, F::Long),
        FLD(Cigar, NOTES, F::Memo, 2000),
    };
    t.memoName = QStringLiteral("CIG:Notes");
    // Only UCIKEY is unique, so cigars may repeat a brand, a name or even the whole of BRANDKEY.
    // It is also the automatically numbered key. SMOKEDKEY and RANKKEY are descending, which puts
    // the latest date and the highest ranking first; a cigar with no smoking date holds day 0 and
    // comes last.
    t.keys = {
        key(t, "UCIKEY", "Cigar Number", {"+UCI"}, true, true, 1),
        key(t, "BRANDKEY", "Brand", {"+BRAND", "+NAME", "+WRAPPERTYPE", "+GAUGE", "+LENGTH"}, false),
        key(t, "SHAPEKEY", "Shape/Size", {"+SIZE_SHAPE"}, false),
        key(t, "WRAPKEY", "Wrapper Type", {"+WRAPPERTYPE"}, false),
        key(t, "ORIGINKEY", "Cigar Origin", {"+ORIGIN"}, false),
        key(t, "SMOKEDKEY", "Last Smoked", {"-LASTSMOKED"}, false),
        key(t, "RANKKEY", "Ranking", {"-RANKING"}, false),
        key(t, "BRANDLINKKEY", "CIG:BrandLinkKey", {"+BRAND"}, false),
        key(t, "FILLER1KEY", "CIG:Filler1Key", {"+FILLER1"}, false),
        key(t, "FILLER2KEY", "CIG:Filler2key", {"+FILLER2"}, false),
        key(t, "FILLER3KEY", "CIG:Filler3Key", {"+FILLER3"}, false),
        key(t, "BINDERKEY", "CIG:BinderKey", {"+BINDER"}, false),
        key(t, "WRAPPERKEY", "CIG:WrapperKey", {"+WRAPPER"}, false),
        dynamicKey("DYNAMICIDX", "CIG:DynamicIDX"),
    };
    // The first number of a rule is a field index: 6 is RANKING, 14 is GAUGE and 15 is LENGTH. A
    // field inserted before one of them shifts the positions and needs these numbers changed as
    // well. The limits follow, and the last text repeats them in words, so both must be kept in
    // step.
    t.rules = {
        {6, 1, 100, true, 16, QStringLiteral("Cigar Ranking (Overall)"), QStringLiteral("1 and 100")},
        {14, 1, 200, true, 16, QStringLiteral("Gauge of Cigar"), QStringLiteral("1 and 200")},
        {15, 2, 30, true, 16, QStringLiteral("Length of Cigar"), QStringLiteral("2 and 30")},
    };
    return t;
}

// Builds a lookup table of one text field with one key on it. The field name comes as a string
// beside the member pointer M, since a template argument cannot be turned into its name the way
// FLD does it; the two must name the same member.
template<class R, auto M>
TableDef reference(int id, const char* label, const char* prefix, const char* messageName, const char* field, int width,
                   const char* keyName, const char* description, bool unique, bool primary)
{
    // These tables share the "Reference" storage, and several call their key NAMEKEY. The table
    // prefix keeps the index names apart: indexName() gives BRA_NAMEKEY for Brands and COU_NAMEKEY
    // for Countries.
    auto t = table<R>(id, label, prefix, "Reference", messageName, Password::DataFile, true);
    t.fields = {makeField<M>(field, F::String, width)};
    t.keys = {key(t, keyName, description, {QStringLiteral("+") + QString::fromLatin1(field)}, unique, primary)};
    return t;
}

TableDef locations()
{
    auto t = table<Location>(T_Locations, "Locations", "LOC", "Locations", "Locations", Password::DataFile, true);
    t.fields = {
        FLD(Location, CODE, F::String, 5),       FLD(Location, NAME, F::String, 50),
        FLD(Location, CONTACT, F::String, 50),   FLD(Location, ADDRESS1, F::String, 50),
        FLD(Location, ADDRESS2, F::String, 50),  FLD(Location, CITY, F::String, 30),
        FLD(Location, ST, F::String, 2),         FLD(Location, ZIP, F::String, 10),
        FLD(Location, COUNTRY, F::String, 10),   FLD(Location, PHONE, F::String, 30),
        FLD(Location, FAX, F::String, 30),       FLD(Location, HOURS, F::String, 30),
        FLD(Location, INTERNET, F::String, 255), FLD(Location, NOTES, F::Memo, 2000),
    };
    t.memoName = QStringLiteral("LOC:Notes");
    // CODEKEY alone already makes a location unique, so NAMEKEY, which starts with the same code,
    // can stay non-unique without letting duplicate codes in.
    t.keys = {
        key(t, "CODEKEY", "Location Code", {"+CODE"}, true, true),
        key(t, "NAMEKEY", "LOC:NameKey", {"+CODE", "+NAME"}, false),
        key(t, "COUNTRYKEY", "LOC:CountryKey", {"+COUNTRY", "+ST", "+CITY"}, false),
        dynamicKey("DYNAMICIDX", "LOC:DynamicIDX"),
    };
    return t;
}

TableDef purHdr()
{
    auto t = table<PurchaseHeader>(T_PURHdr, "PURHdr", "PUR", "Purchase", "Purchase\\!PURHdr", Password::DataFile,
                                   true);
    // LOCATION has the same width as the CODE field of Locations, 5 characters; widen one and the
    // other must follow, or longer codes will not fit here.
    t.fields = {FLD(PurchaseHeader, UPI, F::Long), FLD(PurchaseHeader, LOCATION, F::String, 5),
                FLD(PurchaseHeader, PURCHASDATE, F::Date), FLD(PurchaseHeader, NOTES, F::Memo, 2000)};
    t.memoName = QStringLiteral("PUR:Notes");
    // LOCKEY groups the purchases by location and lists the newest first within each, while
    // DATEKEY runs from the oldest date to the newest over all locations.
    t.keys = {
        key(t, "PKEY", "Purchase Number", {"+UPI"}, true, true, 1),
        key(t, "LOCKEY", "PUR:LOCKey", {"+LOCATION", "-PURCHASDATE"}, false),
        key(t, "DATEKEY", "PUR:DateKey", {"+PURCHASDATE"}, false),
        dynamicKey("DYNAMICIDX", "PUR:DynamicIDX"),
    };
    return t;
}

TableDef purDtl()
{
    auto t = table<PurchaseLine>(T_PURDTL, "PURDTL", "PDTL", "Purchase", "Purchase\\!PURDTL", Password::DataFile, true);
    t.fields = {FLD(PurchaseLine, UPI, F::Long),           FLD(PurchaseLine, SEQUENCE, F::Long),
                FLD(PurchaseLine, LOCATION, F::String, 5), FLD(PurchaseLine, UCI, F::Long),
                FLD(PurchaseLine, QTYSINGLES, F::Long),    FLD(PurchaseLine, QTYBOXES, F::Long),
                FLD(PurchaseLine, PRICESINGLE, F::Real),   FLD(PurchaseLine, PRICEBOX, F::Real)};
    t.keys = {
        key(t, "PRIMEKEY", "Purchase Line", {"+UPI", "+SEQUENCE"}, true, true, 2),
        key(t, "CIGARKEY", "PDtl:CigarKey", {"+UCI"}, false),
        dynamicKey("DYNAMICIDX", "PDtl:DynamicIDX"),
    };
    return t;
}

TableDef humidor()
{
    auto t = table<Humidor>(T_Humidor, "Humidor", "HUM", "Humidors", "Humidors\\!Humidor", Password::DataFile, true);
    t.fields = {FLD(Humidor, REFERENCE, F::String, 25), FLD(Humidor, UCI, F::Long), FLD(Humidor, STARTEDON, F::Date),
                FLD(Humidor, NOTES, F::Memo, 2000)};
    t.memoName = QStringLiteral("HUM:Notes");
    // REFERKEY allows one row per reference, so a row it accepts cannot clash in HUMKEY, which
    // only adds UCI to the same reference.
    t.keys = {
        key(t, "REFERKEY", "Reference", {"+REFERENCE"}, true, true),
        key(t, "HUMKEY", "Humidor and Cigar", {"+REFERENCE", "+UCI"}, true),
        dynamicKey("DYNAMICIDX", "HUM:DynamicIDX"),
    };
    return t;
}

TableDef humDtl()
{
    auto t = table<HumidorLine>(T_HumDtl, "HumDtl", "HDTL", "Humidors", "Humidors\\!HumDtl", Password::DataFile, true);
    t.fields = {FLD(HumidorLine, HUMIDORREF, F::String, 25), FLD(HumidorLine, UCI, F::Long),
                FLD(HumidorLine, QTYBOXES, F::Long), FLD(HumidorLine, QTYSINGLES, F::Long)};
    // The unique pair allows one line per cigar in a humidor, so more of the same cigar has to go
    // into the quantities of the existing line. UCIKEY finds the lines of one cigar across
    // humidors.
    t.keys = {
        key(t, "HXREFKEY", "Cigar in Humidor", {"+HUMIDORREF", "+UCI"}, true, true),
        key(t, "UCIKEY", "HDtl:UCIKey", {"+UCI"}, false),
        dynamicKey("DYNAMICIDX", "HDtl:DynamicIDX"),
    };
    return t;
}

TableDef config()
{
    // The final false means that a missing configuration table is an error to report, never a
    // reason to create an empty one. The table also has its own kind of password, separate from
    // the data files.
    auto t = table<ConfigRecord>(T_Config, "Config", "CFG", "QMD", "QMD\\!Config", Password::Configuration, false);
    t.fields = {FLD(ConfigRecord, MAXCIGARGAUGE, F::Long),
                FLD(ConfigRecord, MAXCIGARLENGTH, F::Decimal, 5, 3),
                FLD(ConfigRecord, DEFAULTRANK, F::Long),
                FLD(ConfigRecord, DEFAULTGAUGE, F::Long),
                FLD(ConfigRecord, DEFAULTLENGTH, F::Decimal, 5, 3),
                FLD(ConfigRecord, SHOWPRICEINFO, F::Byte),
                FLD(ConfigRecord, OPENCIGARWINDOWATSTARTUP, F::Byte),
                FLD(ConfigRecord, OPENHUMIDORWINOWATSTARTUP, F::Byte),
                FLD(ConfigRecord, OPENPURCHASEWINDOWATSTARTUP, F::Byte),
                FLD(ConfigRecord, OPENCONTACTSWINDOWATSTARTUP, F::Byte)};
    // Index 0 is MAXCIGARGAUGE, so this rule depends on that field staying first.
    t.rules = {{0, 0, 100, false, 17, QStringLiteral("Max Cigar Gauge"), QStringLiteral("100")}};
    return t;
}

TableDef workFile()
{
    // The work table is the one definition here with no password, and it has no keys, so no index
    // is created for it.
    auto t = table<WorkRecord>(T_WORKFILE, "WORKFILE", "WRK", "WORKFILE", "WorkFile", Password::None, true);
    t.fields = {FLD(WorkRecord, WORKSTRING, F::String, 20)};
    return t;
}

std::vector<TableDef> buildAll()
{
    // The order must follow the T_ ids, because tableDef() uses the id as the position in this
    // vector. A new table goes in at the place its id gives; the loop at the end checks this in
    // builds with assertions on.
    std::vector<TableDef> all;
    all.push_back(cigars());
    all.push_back(reference<Brand, &Brand::NAME>(T_Brands, "Brands", "BRA", "Reference\\!Brands", "NAME", 30, "NAMEKEY",
                                                 "BRA:NameKey", false, false));
    all.push_back(reference<BrandName, &BrandName::NAME>(T_BrandName, "BrandName", "BNAM", "Reference\\!BrandName",
                                                         "NAME", 30, "NAMEKEY", "Cigar Brand Name", true, true));
    all.push_back(reference<Country, &Country::NAME>(T_Countries, "Countries", "COU", "Reference\\!Countries", "NAME",
                                                     30, "NAMEKEY", "COU:NameKey", false, false));
    all.push_back(reference<Wrapper, &Wrapper::DESCRIPTION>(T_Wrappers, "Wrappers", "WRA", "Reference\\!Wrappers",
                                                            "DESCRIPTION", 30, "KEYDESC", "Wrapper Type", true, false));
    all.push_back(reference<Shape, &Shape::DESCRIPTION>(T_Shape, "Shape", "SHA", "Reference\\!Shape", "DESCRIPTION", 30,
                                                        "DESCKEY", "SHA:DescKey", false, false));
    all.push_back(locations());
    all.push_back(purHdr());
    all.push_back(humDtl());
    all.push_back(humidor());
    all.push_back(config());
    all.push_back(purDtl());
    all.push_back(reference<Flavor, &Flavor::DESCRIPTION>(T_Flavors, "Flavors", "FLA", "Reference\\!Flavors",
                                                          "DESCRIPTION", 20, "DESCKEY", "Flavor", true, true));
    all.push_back(workFile());
    for (int i = 0; i < int(all.size()); ++i)
        Q_ASSERT(all[i].id == i);
    return all;
}

const std::vector<TableDef>& all()
{
    // Built by the first caller, with the language making other threads wait until it is complete.
    // The vector is constant afterwards, so references to its elements stay valid while the
    // program runs.
    static const std::vector<TableDef> tables = buildAll();
    return tables;
}

} // namespace

const TableDef& tableDef(int id)
{
    // at() throws std::out_of_range for an id outside the list. That includes the -1 carried by
    // saved-query definitions, which must be reached through savedQueryDef() instead.
    return all().at(id);
}

// The qualified call is needed in these members: inside the class, the plain name finds the member
// itself, which takes no id, and hides the free function.
const TableDef& Cigar::tableDef()
{
    return tbx::tableDef(T_CIGARS);
}
const TableDef& Brand::tableDef()
{
    return tbx::tableDef(T_Brands);
}
const TableDef& BrandName::tableDef()
{
    return tbx::tableDef(T_BrandName);
}
const TableDef& Country::tableDef()
{
    return tbx::tableDef(T_Countries);
}
const TableDef& Wrapper::tableDef()
{
    return tbx::tableDef(T_Wrappers);
}
const TableDef& Shape::tableDef()
{
    return tbx::tableDef(T_Shape);
}
const TableDef& Flavor::tableDef()
{
    return tbx::tableDef(T_Flavors);
}
const TableDef& Location::tableDef()
{
    return tbx::tableDef(T_Locations);
}
const TableDef& PurchaseHeader::tableDef()
{
    return tbx::tableDef(T_PURHdr);
}
const TableDef& PurchaseLine::tableDef()
{
    return tbx::tableDef(T_PURDTL);
}
const TableDef& Humidor::tableDef()
{
    return tbx::tableDef(T_Humidor);
}
const TableDef& HumidorLine::tableDef()
{
    return tbx::tableDef(T_HumDtl);
}
const TableDef& ConfigRecord::tableDef()
{
    return tbx::tableDef(T_Config);
}
const TableDef& WorkRecord::tableDef()
{
    return tbx::tableDef(T_WORKFILE);
}
// Gives the definition for the file QUERY.TPS only; a saved-query file of another name needs
// savedQueryDef() with that name.
const TableDef& SavedQuery::tableDef()
{
    return savedQueryDef(QStringLiteral("QUERY.TPS"));
}

const TableDef& savedQueryDef(const QString& fileName)
{
    // Definitions live as long as the program: records point at them.
    static QMutex mutex;
    // Holds pointers because growing the hash may move its values, while references already handed
    // out must stay valid. The definitions are never deleted.
    static QHash<QString, TableDef*> defs;
    // Held over both the lookup and the insertion, so two threads asking for the same new file get
    // one definition.
    QMutexLocker lock(&mutex);
    // File names match without regard to case: "Query.tps" and "QUERY.TPS" share a definition, and
    // the spelling of the first call stays in its storage and message names.
    const QString upper = fileName.toUpper();
    if (TableDef* d = defs.value(upper))
        return *d;
    // Saved queries hold what the user searched for (notes included): enciphered like the data.
    auto* t = new TableDef(table<SavedQuery>(-1, "Queries", "HBF", "", "", Password::DataFile, true));
    // "Mine.tps" is stored as "Mine"; a name with another ending, or none, is kept whole.
    QString storage = fileName;
    if (storage.endsWith(QStringLiteral(".TPS"), Qt::CaseInsensitive))
        storage.chop(4);
    t->storage = storage;
    t->messageName = fileName;
    t->fields = {FLD(SavedQuery, QUERY, F::String, 2000)};
    // Unique over the whole text, so one file cannot hold the same query twice.
    t->keys = {key(*t, "KEYQUERY", "Saved Query", {"+QUERY"}, true, false)};
    defs.insert(upper, t);
    return *t;
}

// -- TableDef helpers --------------------------------------------------------------------------

int TableDef::fieldIndex(const QString& name) const
{
    // Accepts a bare name or one with the table's prefix, in upper or lower case: for the cigars,
    // "BRAND" and "cig:Brand" both give 1. Another table's prefix gives -1 even when the field
    // name exists here, so "PDTL:UCI" is not taken for the cigars' own UCI.
    QString n = name.trimmed();
    const qsizetype colon = n.indexOf(u':');
    if (colon >= 0) {
        if (n.left(colon).compare(prefix, Qt::CaseInsensitive) != 0)
            return -1;
        n = n.mid(colon + 1);
    }
    for (int i = 0; i < int(fields.size()); ++i)
        if (fields[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TableDef::keyIndex(const QString& name) const
{
    // Unlike fieldIndex(), this drops a prefix without comparing it, so "PUR:UCIKEY" asked of the
    // cigars still finds their UCIKEY. Callers that must tell tables apart have to check the
    // prefix themselves.
    QString n = name.trimmed();
    const qsizetype colon = n.indexOf(u':');
    if (colon >= 0)
        n = n.mid(colon + 1);
    for (int i = 0; i < int(keys.size()); ++i)
        if (keys[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const KeyDef* TableDef::autoNumberKey() const
{
    // The first numbered key wins, so a table should have at most one. The pointer leads into the
    // definition's own key list and is null for tables without numbering, such as Locations.
    for (const KeyDef& k : keys)
        if (k.autoNumber > 0)
            return &k;
    return nullptr;
}

} // namespace tbx
