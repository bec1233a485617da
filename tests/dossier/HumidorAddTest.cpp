// Adding cigars to a humidor while another station holds the humidors' file: the lock is waited out,
// and when it is not let go in time, or a line is refused, nothing of the batch is added.
#include "../humidors/HumidorFixture.h"

#include "dossier/CigarMultSelect.h"

#include <future>
#include <sqlcipher/sqlite3.h>
#include <thread>

using namespace tbx;
using namespace tbx::test;

namespace {

const QString kHumidor = QStringLiteral("Cabinet");

// Another station: its own connection on Humidors.TPS, holding the file's write lock.
class OtherStation
{
public:
    explicit OtherStation(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        const QByteArray key = db().settings().dataPassword.toUtf8();
        sqlite3_key(m_db, key.constData(), int(key.size()));
        sqlite3_exec(m_db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    }
    ~OtherStation() { sqlite3_close(m_db); }
    bool lock() { return sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    void unlock() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

class HumidorAddTest : public HumidorTest
{
protected:
    void SetUp() override
    {
        HumidorTest::SetUp();
        addStandardCigars();
        addHumidor(kHumidor);
        ASSERT_EQ(fileOf<HumidorLine>().countRecords(), 0); // the file is there before the other station
        presenter().clear();
    }
    QString humidorsFile() const { return folder->file(QStringLiteral("Humidors.TPS")); }
};

TEST_F(HumidorAddTest, AnotherStationHoldingTheFileAMomentIsWaitedOut)
{
    // The other station holds the file longer than a transaction waits to start, shorter than the
    // lock-recover time.
    db().settings().transactionWaitMs = 50;
    std::promise<void> locked;
    std::thread other([&] {
        OtherStation station(humidorsFile());
        const bool ok = station.lock();
        locked.set_value();
        if (ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            station.unlock();
        }
    });
    locked.get_future().wait();
    const int added = CigarMultSelect::addToHumidor(kHumidor, {1, 2, 3});
    other.join();
    EXPECT_EQ(added, 3);
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
    EXPECT_EQ(lines(kHumidor).size(), 3u);
}

TEST_F(HumidorAddTest, WhenTheUserIsToldNothingIsHalfAdded)
{
    addLine(kHumidor, 1, 4, 1);
    // A line refused part way through the batch (a rule another tool put on the table).
    ASSERT_TRUE(db().exec("CREATE TRIGGER \"Humidors\".refuse BEFORE INSERT ON HumDtl WHEN NEW.UCI = 3 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_EQ(CigarMultSelect::addToHumidor(kHumidor, {1, 2, 3, 4}), -1);
    EXPECT_EQ(presenter().titles(), QStringList{"Transaction cancelled"});
    EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("refused"))) << presenter().lastText().toStdString();
    EXPECT_EQ(lines(kHumidor).size(), 1u); // only the line that was there before
    ASSERT_TRUE(db().exec("DROP TRIGGER \"Humidors\".refuse"));

    // A lock held past the lock-recover time: told once, nothing added.
    presenter().clear();
    db().settings().transactionWaitMs = 50;
    db().settings().recoverSeconds = 1;
    OtherStation station(humidorsFile());
    ASSERT_TRUE(station.lock());
    EXPECT_EQ(CigarMultSelect::addToHumidor(kHumidor, {2, 3}), -1);
    station.unlock();
    EXPECT_EQ(presenter().titles(), QStringList{"Transaction cancelled"});
    EXPECT_EQ(lines(kHumidor).size(), 1u);
    // Once the file is free the same cigars go in; the one already there is left out.
    presenter().clear();
    EXPECT_EQ(CigarMultSelect::addToHumidor(kHumidor, {1, 2, 3}), 2);
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_EQ(lines(kHumidor).size(), 3u);
}

} // namespace
