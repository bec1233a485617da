// A connection of its own on a table's file, as the readers off the window thread open it.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/Database.h"
#include "dictionary/FileManager.h"
#include "dictionary/Records.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace tbx::test {
namespace {

class OwnConnectionTest : public DataTest
{
protected:
    // Opens the table's file on a connection of its own and counts the table's rows there.
    static qint64 countOnOwnConnection(const TableDef& t, QString* error)
    {
        sqlite3* handle = db().ownConnection(t).open(error);
        if (!handle)
            return -1;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t.label).toUtf8();
        qint64 rows = -1;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int64(st, 0);
        else if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(st);
        sqlite3_close_v2(handle);
        return rows;
    }
};

TEST_F(OwnConnectionTest, OpensEncipheredAndPlainFilesAndSeesWhatWasCommitted)
{
    FileManager& cigars = fileOf<Cigar>();
    FileManager& work = fileOf<WorkRecord>();
    cigars.open();
    work.open();
    Cigar c = sampleCigar(0);
    ASSERT_EQ(cigars.tryInsert(c), 0);
    for (const char* text : {"first sheet", "second sheet"}) {
        WorkRecord w;
        w.WORKSTRING = QString::fromLatin1(text);
        ASSERT_EQ(work.tryInsert(w), 0);
    }

    const struct
    {
        const TableDef& table;
        qint64 rows;
    } cases[] = {{Cigar::tableDef(), 1}, {WorkRecord::tableDef(), 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.table.label.toStdString());
        QString error;
        EXPECT_EQ(countOnOwnConnection(k.table, &error), k.rows) << error.toStdString();
    }
    work.close();
    cigars.close();
}

} // namespace
} // namespace tbx::test
