/*
 * Each test gets its own INI file and open cigar, humidor and contents tables on top of what
 * DataTest prepares. The add helpers write through the record layer, while lines() and totals()
 * read with plain SQL, so a wrong value in a window's buffer cannot hide a wrong value in the
 * store. Cigars must be added before a test uses `ucis`, which holds their numbers in insertion
 * order. Windows started with open() are kept in `windows`, and TearDown closes them before the
 * tables and the INI file go away, since they may still use both.
 */
#pragma once
// A data folder with a few cigars (stock totals set), humidors and contents lines, an INI file, and
// helpers that read the contents back from the store, as an outside tool would.
#include "DataFixture.h"

#include "dictionary/Records.h"
#include "runtime/IniManager.h"
#include "runtime/ProcedureWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <map>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace tbx::test {

struct StoredLine
{
    qint32 singles = 0;
    qint32 boxes = 0;
    bool operator==(const StoredLine& o) const { return singles == o.singles && boxes == o.boxes; }
};

// Handling one event can post another, so a single pass may leave work pending. Five passes let
// short chains run out, but no time is waited for: a timer not yet due stays pending.
inline void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class HumidorTest : public DataTest
{
protected:
    struct SampleCigar
    {
        const char* brand;
        const char* name;
        qint32 ranking;
        qint32 totalSingles, totalBoxes;
    };

    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        // Parents are opened before the contents lines that refer to them; TearDown closes in the
        // opposite order.
        for (const TableDef* t : {&Cigar::tableDef(), &Humidor::tableDef(), &HumidorLine::tableDef()})
            DataManagers::file(t->id).open();
    }

    void TearDown() override
    {
        // The pointers turn null when a test has already destroyed its window, so only living ones
        // are closed.
        for (QPointer<ProcedureWindow>& w : windows)
            if (w)
                w->closeWindow();
        settleEvents();
        // Whatever survived closing is deleted here; deleting a null pointer does nothing.
        for (QPointer<ProcedureWindow>& w : windows)
            delete w.data();
        windows.clear();
        settleEvents();
        for (const TableDef* t : {&HumidorLine::tableDef(), &Humidor::tableDef(), &Cigar::tableDef()})
            DataManagers::file(t->id).close();
        // The global pointer is cleared before the object it points to is destroyed.
        IniManager::setGlobal(nullptr);
        ini.reset();
        DataTest::TearDown();
    }

    // Cigars in the order given; their numbers in `ucis`.
    void addCigars(const std::vector<SampleCigar>& cigars)
    {
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (const SampleCigar& s : cigars) {
            Cigar c;
            c.BRAND = QString::fromLatin1(s.brand);
            c.NAME = QString::fromLatin1(s.name);
            c.RANKING = s.ranking;
            c.GAUGE = 50;
            c.LENGTH = 6;
            c.TOTALSINGLES = s.totalSingles;
            c.TOTALBOXES = s.totalBoxes;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
            // The number is read after the insert because the insert assigns it; nothing above
            // sets UCI.
            ucis.push_back(c.UCI);
        }
        ASSERT_EQ(db().commit(), 0);
    }

    void addStandardCigars()
    {
        // The order fixes the indexes used by tests: ucis[0] is the Padron with 12 singles and 1
        // box, ucis[3] the Partagas with boxes only.
        addCigars({{"Padron", "1964 Anniversary", 94, 12, 1},
                   {"Cohiba", "Siglo VI", 96, 3, 0},
                   {"Arturo Fuente", "Opus X", 92, 5, 2},
                   {"Partagas", "Serie D No. 4", 90, 0, 1},
                   {"Bolivar", "Royal Corona", 88, 7, 0}});
    }

    void addHumidor(const QString& reference)
    {
        Humidor h;
        h.REFERENCE = reference;
        ASSERT_EQ(fileOf<Humidor>().insert(h), 0);
    }

    void addLine(const QString& reference, qint32 uci, qint32 singles, qint32 boxes)
    {
        HumidorLine l;
        l.HUMIDORREF = reference;
        l.UCI = uci;
        l.QTYSINGLES = singles;
        l.QTYBOXES = boxes;
        ASSERT_EQ(fileOf<HumidorLine>().insert(l), 0);
    }

    // The lines of a humidor by cigar number, straight from the store.
    std::map<qint32, StoredLine> lines(const QString& reference)
    {
        std::map<qint32, StoredLine> out;
        Statement st = db().prepare(QStringLiteral("SELECT UCI, QTYSINGLES, QTYBOXES FROM %1 WHERE HUMIDORREF = ?")
                                        .arg(fileOf<HumidorLine>().qualified()));
        st.bind(1, reference);
        // The map keeps one entry per cigar, so if a humidor had two rows for the same cigar, the
        // later one read would replace the earlier.
        while (st.step() == SQLITE_ROW)
            out[qint32(st.columnInt(0))] = {qint32(st.columnInt(1)), qint32(st.columnInt(2))};
        return out;
    }

    qint64 count(const TableDef& t, const QString& where = {}, const QVariantList& params = {})
    {
        return DataManagers::file(t.id).countRecords(where, params);
    }

    // Every cigar's stock totals, by number.
    std::map<qint32, std::pair<qint32, qint32>> totals()
    {
        std::map<qint32, std::pair<qint32, qint32>> out;
        Statement st = db().prepare(
            QStringLiteral("SELECT UCI, TOTALSINGLES, TOTALBOXES FROM %1").arg(fileOf<Cigar>().qualified()));
        while (st.step() == SQLITE_ROW)
            out[qint32(st.columnInt(0))] = {qint32(st.columnInt(1)), qint32(st.columnInt(2))};
        return out;
    }

    // Opens a window on its own, as the tests' top-level window, and keeps it for the tear-down.
    template<class W> W* open(W* w, Request request = NoRequest)
    {
        // Registered before it is opened, so that TearDown also cleans up a window whose opening
        // failed.
        windows << QPointer<ProcedureWindow>(w);
        EXPECT_TRUE(w->openTopLevel(nullptr, Qt::NonModal, request));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        settleEvents();
        return w;
    }

    std::unique_ptr<IniManager> ini;
    std::vector<qint32> ucis;
    QList<QPointer<ProcedureWindow>> windows;
};

} // namespace tbx::test
