#pragma once
// Locations, purchases and their lines, humidors and their contents made through the file
// managers, for tests of the views that join them.
#include "dictionary/Records.h"
#include "dictionary/RelationManager.h"

#include <gtest/gtest.h>

namespace tbx::test {

template<class R> int store(R& record)
{
    FileManager& file = fileOf<R>();
    file.open();
    const int level = file.insert(record);
    file.close();
    EXPECT_EQ(level, 0) << record.def().label.toStdString();
    return level;
}

inline Location location(const QString& code, const QString& name, const QString& city = {}, const QString& st = {},
                         const QString& internet = {})
{
    Location l;
    l.CODE = code;
    l.NAME = name;
    l.CITY = city;
    l.ST = st;
    l.INTERNET = internet;
    store(l);
    return l;
}

// Returns the purchase's number.
inline qint32 purchase(const QString& code, qint32 date)
{
    PurchaseHeader p;
    p.LOCATION = code;
    p.PURCHASDATE = date;
    store(p);
    return p.UPI;
}

inline PurchaseLine purchaseLine(qint32 upi, qint32 uci, qint32 singles = 0, qint32 boxes = 0, double singlePrice = 0,
                                 double boxPrice = 0)
{
    PurchaseLine l;
    l.UPI = upi;
    l.UCI = uci;
    l.QTYSINGLES = singles;
    l.QTYBOXES = boxes;
    l.PRICESINGLE = singlePrice;
    l.PRICEBOX = boxPrice;
    store(l);
    return l;
}

inline void humidor(const QString& reference)
{
    Humidor h;
    h.REFERENCE = reference;
    store(h);
}

inline void humidorContent(const QString& reference, qint32 uci, qint32 singles, qint32 boxes)
{
    HumidorLine l;
    l.HUMIDORREF = reference;
    l.UCI = uci;
    l.QTYSINGLES = singles;
    l.QTYBOXES = boxes;
    store(l);
}

inline qint32 storedCigar(const QString& brand, const QString& name)
{
    Cigar c;
    c.BRAND = brand;
    c.NAME = name;
    c.GAUGE = 50;
    c.LENGTH = 5.5;
    c.RANKING = 90;
    store(c);
    return c.UCI;
}

// Removes the one cigar record, as if it had been deleted while lines still name it.
inline void removeCigar(qint32 uci)
{
    FileManager& file = fileOf<Cigar>();
    file.open();
    Cigar c;
    c.UCI = uci;
    ASSERT_EQ(file.fetch(Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")), c), 0);
    ASSERT_EQ(file.deleteRecord(c), 0);
    file.close();
}

} // namespace tbx::test
