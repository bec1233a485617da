/*
 * Builds repeatable cigar records from an index and loads them into the database in two ways. One
 * path creates each record in memory and inserts it through the file managers, after filling the
 * lists its values come from. The other has the database generate numbered rows in a single SQL
 * statement. Both wrap their writes in one transaction.
 */
#include "CigarSamples.h"

#include "dictionary/Database.h"
#include "dictionary/Dates.h"
#include "dictionary/RelationManager.h"

#include <QSet>
#include <gtest/gtest.h>

namespace tbx::test {

namespace {
// sampleCigar() indexes these arrays with literal divisors (8, 4, 5, 5), so changing an array's
// length means changing the matching modulus too.
const char* const kBrands[] = {"Cohiba", "Partagás",      "Hoyo de Monterrey", "Romeo y Julieta",
                               "Padrón", "Arturo Fuente", "Montecristo",       "Davidoff, \"Signature\""};
const char* const kWrappers[] = {"Maduro", "Connecticut Shade", "Habano", "Corojo"};
const char* const kCountries[] = {"Cuba", "Nicaragua", "Dominican Republic", "Honduras", "México"};
const char* const kShapes[] = {"Robusto", "Churchill", "Corona", "Torpedo", "Lancero"};
} // namespace

// The result depends on i alone, so a test can rebuild the expected record for any row. i must not
// be negative, since a negative remainder would index before the arrays.
Cigar sampleCigar(int i)
{
    Cigar c;
    c.BRAND = QString::fromUtf8(kBrands[i % 8]);
    c.NAME = QStringLiteral("Línea %1").arg(i % 97);
    c.WRAPPERTYPE = QString::fromUtf8(kWrappers[i % 4]);
    c.ORIGIN = QString::fromUtf8(kCountries[i % 5]);
    c.SIZE_SHAPE = QString::fromUtf8(kShapes[i % 5]);
    // 37 shares no factor with 100, so any 100 consecutive indexes give each rank from 1 to 100
    // once; i = 3 gives 1 + 111 % 100 = 12.
    c.RANKING = 1 + (i * 37) % 100;
    c.GAUGESTRENGTH = i % 10;
    c.GAUGECONSTRUCTION = (i + 3) % 10;
    c.GAUGEFLAVOR = (i + 5) % 10;
    c.GAUGE = qint16(30 + i % 30);
    c.LENGTH = 4.0 + (i % 70) / 10.0;
    c.FILLER1 = QString::fromUtf8(kCountries[(i + 1) % 5]);
    c.BINDER = QString::fromUtf8(kCountries[(i + 2) % 5]);
    c.FLAVORS = i % 3 ? QStringLiteral("cedar, leather") : QStringLiteral("  spice, \"pepper\"");
    c.MISC = i % 11 == 0 ? QStringLiteral("a,b,,c") : QString();
    // Every fourth record has 0 instead of a day number; i = 5 gives 65 days after the start, 7
    // March 1999.
    c.LASTSMOKED = i % 4 == 0 ? 0 : dayNumber(QDate(1999, 1, 1).addDays(i * 13 % 9000));
    c.PRICEEACH = (i % 5 == 0) ? 0.0 : 3.25 + (i % 40) * 0.5;
    c.PRICEBOX = (i % 7) * 100.0 + 0.99;
    c.TOTALSINGLES = i % 13;
    c.TOTALBOXES = i % 3;
    if (i % 6 == 0)
        c.NOTES = QStringLiteral("First line, with a comma.\nSecond \"quoted\" line\r\nThird line é ü");
    else if (i % 6 == 1)
        c.NOTES = QStringLiteral("Short note %1").arg(i);
    return c;
}

void addSampleCigars(int n)
{
    FileManager& cigars = fileOf<Cigar>();
    cigars.open();
    std::vector<const TableDef*> tables{&cigars.def()};
    for (int id : {T_Brands, T_Wrappers, T_Countries, T_Shape})
        tables.push_back(&DataManagers::file(id).def());
    for (const TableDef* t : tables)
        DataManagers::file(t->id).open();
    ASSERT_EQ(db().begin(tables), 0);
    const auto addValue = [](int table, const QString& value) {
        FileManager& list = DataManagers::file(table);
        auto r = list.def().create();
        list.def().fields[0].set(*r, value);
        // The lookup gets a clone, so whatever it does to its argument, r still holds the value to
        // insert.
        auto probe = r->clone();
        if (list.tryFetch(0, *probe) != 0) {
            ASSERT_EQ(list.insert(*r), 0);
        }
    };
    for (const char* b : kBrands)
        addValue(T_Brands, QString::fromUtf8(b));
    for (const char* w : kWrappers)
        addValue(T_Wrappers, QString::fromUtf8(w));
    for (const char* c : kCountries)
        addValue(T_Countries, QString::fromUtf8(c));
    for (const char* s : kShapes)
        addValue(T_Shape, QString::fromUtf8(s));
    for (int i = 0; i < n; ++i) {
        Cigar c = sampleCigar(i);
        ASSERT_EQ(cigars.insert(c), 0);
    }
    ASSERT_EQ(db().commit(), 0);
}

// The recursive query counts i from 1 to rows and stores it as UCI; values is raw SQL that may use
// i and must match columns in order and number. The starting SELECT is unconditional, so rows
// below 1 still yields one row.
bool insertNumberedCigars(int rows, const QString& columns, const QString& values, QString* error)
{
    // One pass of arg(): the values may hold printf's own per cent signs.
    const QString sql = QStringLiteral(
                            "INSERT INTO %1 (UCI, %2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                            "FROM n WHERE i < %3) SELECT i, %4 FROM n")
                            .arg(fileOf<Cigar>().qualified(), columns, QString::number(rows), values);
    if (db().begin({&Cigar::tableDef()}) != 0 || !db().exec(sql)) {
        // Read the message before rolling back, as the rollback is itself a database call that
        // could replace it.
        if (error)
            *error = db().lastMessage();
        db().rollback();
        return false;
    }
    return db().commit() == 0;
}

} // namespace tbx::test
