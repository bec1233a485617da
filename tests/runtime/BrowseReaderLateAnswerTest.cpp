// A reading replaced by a newer one before its answer was taken: the late answer is dropped without
// the window's thread waiting for the newer reading's thread.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseReader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

constexpr int kLateRows = 20000;

class BrowseReaderLateAnswerTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        FileManager& file = fileOf<Cigar>();
        ASSERT_EQ(file.open(), 0);
        QString error;
        ASSERT_TRUE(
            insertNumberedCigars(kLateRows, QStringLiteral("BRAND"), QStringLiteral("'Brand' || (i % 23)"), &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }
};

} // namespace

TEST_F(BrowseReaderLateAnswerTest, ALateAnswerIsDroppedWithoutWaitingForTheNewerReading)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    BrowseReader reader(fileOf<Cigar>());
    QSignalSpy read(&reader, &BrowseReader::firstPageRead);

    reader.read(byNumber, QStringLiteral("\"BRAND\" = ?"), {QStringLiteral("Brand7")}, 20);
    // Every row costs a while and none passes: this reading runs for many seconds unless cancelled.
    QElapsedTimer clock;
    clock.start();
    reader.read(byNumber, QStringLiteral("length(hex(randomblob(200000))) > 0 AND (\"UCI\" + 0) < 0"), {}, 20);
    // The first reading's answer, on its way, is delivered now: it is not taken, and taking it
    // must not wait for the second reading's thread.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qint64 waitedMs = clock.elapsed();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_TRUE(reader.isReading());
    EXPECT_LT(waitedMs, 2000);

    reader.cancel();
    QTest::qWait(50);
    EXPECT_TRUE(read.isEmpty()); // nor is the cancelled second one taken
    EXPECT_FALSE(reader.isReading());
}
