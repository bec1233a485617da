#pragma once
// A data folder with locations, purchases and purchase lines, an INI file, a frame with an MDI area,
// and helpers that read the tables back with plain SQL, as an outside tool would.
#include "../runtime/FakeWindow.h"
#include "DataFixture.h"

#include "dictionary/Database.h"
#include "dictionary/Records.h"
#include "runtime/HistoryRecord.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTest>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace tbx::test {

class LocationsTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        HistoryRecord::forgetAll();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        relationsOf<Location>().open();
        frame = std::make_unique<QMainWindow>();
        area = new QMdiArea(frame.get());
        frame->setCentralWidget(area);
        frame->resize(1100, 800);
        frame->show();
        frame->activateWindow();
    }
    void TearDown() override
    {
        frame.reset();
        settle();
        relationsOf<Location>().close();
        HistoryRecord::forgetAll();
        IniManager::setGlobal(nullptr);
        ini.reset();
        DataTest::TearDown();
    }

    static Location location(const QString& code, const QString& name, const QString& city = {})
    {
        Location l;
        l.CODE = code;
        l.NAME = name;
        l.CITY = city;
        return l;
    }
    qint64 addLocation(Location l)
    {
        EXPECT_EQ(fileOf<Location>().insert(l), 0);
        return l.rowid;
    }
    // Purchases at a location, each with `lines` purchase lines.
    void addPurchases(const QString& code, int purchases, int lines)
    {
        for (int p = 0; p < purchases; ++p) {
            PurchaseHeader h;
            ASSERT_EQ(fileOf<PurchaseHeader>().primeRecord(h), 0);
            h.LOCATION = code;
            h.PURCHASDATE = 80000 + p;
            ASSERT_EQ(fileOf<PurchaseHeader>().update(h), 0);
            for (int i = 0; i < lines; ++i) {
                PurchaseLine d;
                d.UPI = h.UPI;
                d.LOCATION = code;
                d.UCI = 100 + i;
                ASSERT_EQ(fileOf<PurchaseLine>().primeRecord(d, true), 0);
                ASSERT_EQ(fileOf<PurchaseLine>().update(d), 0);
            }
        }
    }

    // One value of plain SQL over the store (table names qualified as the store names them).
    QVariant sqlValue(const QString& sql, const QVariantList& params = {}) const
    {
        Statement st = db().prepare(sql);
        st.bindAll(params);
        return st.step() == SQLITE_ROW ? st.column(0) : QVariant();
    }
    QString q(const TableDef& t) const { return db().qualified(t); }
    qint64 countWhere(const TableDef& t, const QString& where = QStringLiteral("1"), const QVariantList& p = {}) const
    {
        return sqlValue(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(q(t), where), p).toLongLong();
    }
    // The stored location with a code, or an empty one.
    Location stored(const QString& code) const
    {
        const qint64 rowid =
            sqlValue(QStringLiteral("SELECT rowid FROM %1 WHERE CODE = ?").arg(q(Location::tableDef())), {code})
                .toLongLong();
        Location l;
        if (rowid > 0)
            fileOf<Location>().fetchPosition(rowid, l);
        return l;
    }
    QStringList questions() const
    {
        QStringList out;
        for (const auto& s : folder->presenter.shown)
            if (s.level == Level::User)
                out << s.title;
        return out;
    }

    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMainWindow> frame;
    QMdiArea* area = nullptr;
};

} // namespace tbx::test
