/*
 * Extends the humidor fixture with the location, purchase and line tables and a fixed clock.
 * Records go in through the record layer with shops first, then purchases, then lines, because
 * each step needs the code or number from the one before. Checks read the tables with plain SQL:
 * storedLines() is the base on which sequences() and lineCigars() are built. cigarBytes() turns
 * the cigar table into one byte string, so two calls around an action show whether it touched any
 * cigar.
 */
#pragma once
// A data folder with a few cigars, shops, purchases and lines, and helpers that read the purchase
// tables back from the store as an outside tool would.
#include "../humidors/HumidorFixture.h"

#include "dictionary/Dates.h"
#include "purchases/PurchaseChangeNotice.h"

#include <QDate>
#include <vector>

namespace tbx::test {

// One stored line as plain values, apart from the record class, so a test does not compare that
// class with itself.
struct StoredPurchaseLine
{
    qint32 sequence = 0, uci = 0, singles = 0, boxes = 0;
    double priceSingle = 0, priceBox = 0;
    QString location;
};

class PurchaseTest : public HumidorTest
{
protected:
    void SetUp() override
    {
        HumidorTest::SetUp();
        // Now is fixed at 18 December 2026, 20:00, so a date filled in from the clock is known in
        // advance: the browse test expects 12/18/2026.
        Clock::setNowForTests([] { return QDateTime(QDate(2026, 12, 18), QTime(20, 0)); });
        for (const TableDef* t : {&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()})
            DataManagers::file(t->id).open();
    }
    void TearDown() override
    {
        // The purchase tables are closed before the base TearDown takes away what they rest on,
        // lines first as the reverse of SetUp.
        for (const TableDef* t : {&PurchaseLine::tableDef(), &PurchaseHeader::tableDef(), &Location::tableDef()})
            DataManagers::file(t->id).close();
        HumidorTest::TearDown();
        Clock::reset();
    }

    static qint32 day(int y, int m, int d) { return dayNumber(QDate(y, m, d)); }

    void addLocation(const QString& code, const QString& name, const QString& city = {})
    {
        Location l;
        l.CODE = code;
        l.NAME = name;
        l.CITY = city;
        l.CONTACT = QStringLiteral("Contact of ") + name;
        l.PHONE = QStringLiteral("(305) 555-0100");
        ASSERT_EQ(fileOf<Location>().insert(l), 0);
    }

    // Returns the number assigned by the insert. A date of 0 makes a purchase without a date.
    qint32 addPurchase(const QString& code, qint32 date, const QString& notes = {})
    {
        PurchaseHeader p;
        p.LOCATION = code;
        p.PURCHASDATE = date;
        p.NOTES = notes;
        EXPECT_EQ(fileOf<PurchaseHeader>().insert(p), 0);
        return p.UPI;
    }

    // Writes the line directly, not through PurchaseLines::addLines, so tests can prepare lines
    // with quantities. The returned number is the one the insert gave it.
    qint32 addPurchaseLine(qint32 upi, qint32 uci, qint32 singles = 0, qint32 boxes = 0)
    {
        PurchaseLine l;
        l.UPI = upi;
        l.UCI = uci;
        l.QTYSINGLES = singles;
        l.QTYBOXES = boxes;
        EXPECT_EQ(fileOf<PurchaseLine>().insert(l), 0);
        return l.SEQUENCE;
    }

    std::vector<StoredPurchaseLine> storedLines(qint32 upi)
    {
        std::vector<StoredPurchaseLine> out;
        // Called ahead of the plain SQL. In the two-station test this is the first use of the
        // store after db().shutdown().
        fileOf<PurchaseLine>().useFile();
        Statement st = db().prepare(QStringLiteral("SELECT SEQUENCE, UCI, QTYSINGLES, QTYBOXES, PRICESINGLE, PRICEBOX, "
                                                   "LOCATION FROM %1 WHERE UPI = ? ORDER BY SEQUENCE")
                                        .arg(fileOf<PurchaseLine>().qualified()));
        st.bind(1, upi);
        // Result columns count from 0, while the parameter above counts from 1. A NULL price reads
        // as 0.0 and a NULL location as an empty string.
        while (st.step() == SQLITE_ROW)
            out.push_back({qint32(st.columnInt(0)), qint32(st.columnInt(1)), qint32(st.columnInt(2)),
                           qint32(st.columnInt(3)), sqlite3_column_double(st.get(), 4),
                           sqlite3_column_double(st.get(), 5),
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 6)))});
        return out;
    }
    std::vector<qint32> sequences(qint32 upi)
    {
        std::vector<qint32> out;
        for (const StoredPurchaseLine& l : storedLines(upi))
            out.push_back(l.sequence);
        return out;
    }
    std::vector<qint32> lineCigars(qint32 upi)
    {
        std::vector<qint32> out;
        for (const StoredPurchaseLine& l : storedLines(upi))
            out.push_back(l.uci);
        return out;
    }

    // Every byte of the cigar table, rows in position order, for a before-and-after comparison.
    QByteArray cigarBytes()
    {
        QByteArray out;
        fileOf<Cigar>().useFile();
        // The fixed order matters: without it the same rows could come back in another sequence
        // and look like a change.
        Statement st = db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(fileOf<Cigar>().qualified()));
        const int n = sqlite3_column_count(st.get());
        while (st.step() == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                // The type is written with the value and read before it, because fetching the
                // bytes may convert the value. The integer 12 becomes "1:12|", the text 12 becomes
                // "3:12|" and NULL becomes "5:|", so a change of type alone shows too.
                out += QByteArray::number(sqlite3_column_type(st.get(), i)) + ':';
                out += QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st.get(), i)),
                                  sqlite3_column_bytes(st.get(), i));
                out += '|';
            }
            out += '\n';
        }
        return out;
    }
};

} // namespace tbx::test
