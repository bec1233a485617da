#pragma once
// A data folder with locations, purchases, their lines and cigars made through the data layer, and
// a frame with an MDI area in which the contact tree opens beside another window, so that the tree
// can lose and regain the focus as it does between module windows.
#include "DataFixture.h"

#include "contacts/ContactTree.h"
#include "contacts/ContactTreeList.h"
#include "contacts/ContactTreeModel.h"
#include "dictionary/Dates.h"
#include "dictionary/Records.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tbx::test {

inline void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ContactTreeTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        relationsOf<Location>().open();
        frame = std::make_unique<QMainWindow>();
        area = new QMdiArea(frame.get());
        frame->setCentralWidget(area);
        frame->resize(1100, 750);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::setActiveWindow(frame.get());
        // Another module window, to take the focus from the tree.
        other = new QLineEdit;
        otherWindow = area->addSubWindow(other);
        otherWindow->show();
    }

    void TearDown() override
    {
        if (tree)
            tree->closeWindow();
        settleEvents();
        frame.reset();
        settleEvents();
        relationsOf<Location>().close();
        IniManager::setGlobal(nullptr);
        ini.reset();
        DataTest::TearDown();
    }

    qint32 addCigar(const QString& brand, const QString& name)
    {
        Cigar c;
        c.BRAND = brand;
        c.NAME = name;
        c.RANKING = 90;
        c.GAUGE = 50;
        c.LENGTH = 6;
        EXPECT_EQ(fileOf<Cigar>().insert(c), 0);
        return c.UCI;
    }

    qint64 addLocation(const QString& code, const QString& name)
    {
        Location l;
        l.CODE = code;
        l.NAME = name;
        EXPECT_EQ(fileOf<Location>().insert(l), 0);
        return l.rowid;
    }

    // The purchase's number; its record position in *position.
    qint32 addPurchase(const QString& location, const QDate& date, qint64* position = nullptr)
    {
        PurchaseHeader p;
        p.LOCATION = location;
        p.PURCHASDATE = date.isValid() ? dayNumber(date) : 0;
        EXPECT_EQ(fileOf<PurchaseHeader>().insert(p), 0);
        if (position)
            *position = p.rowid;
        return p.UPI;
    }

    qint64 addLine(qint32 purchase, qint32 uci, qint32 singles, double priceSingle, qint32 boxes, double priceBox)
    {
        PurchaseLine l;
        l.UPI = purchase;
        l.UCI = uci;
        l.QTYSINGLES = singles;
        l.PRICESINGLE = priceSingle;
        l.QTYBOXES = boxes;
        l.PRICEBOX = priceBox;
        EXPECT_EQ(fileOf<PurchaseLine>().insert(l), 0);
        return l.rowid;
    }

    ContactTree* openTree()
    {
        tree = new ContactTree;
        EXPECT_TRUE(tree->openInArea(area));
        area->setActiveSubWindow(tree->subWindow());
        settleEvents();
        return tree;
    }

    // The focus goes to the other window and comes back to the tree, which builds itself again.
    void refocus()
    {
        const int before = tree->refreshCount();
        area->setActiveSubWindow(otherWindow);
        other->setFocus();
        settleEvents();
        ASSERT_TRUE(other->hasFocus());
        area->setActiveSubWindow(tree->subWindow());
        tree->tree()->setFocus();
        settleEvents();
        ASSERT_EQ(tree->refreshCount(), before + 1) << "the tree was not built again on gaining the focus";
    }

    // The rows as shown: two blanks per level, then the text without its trailing blanks; a
    // closed row is marked "+", an open one with rows under it "-".
    QStringList shown() const
    {
        QStringList out;
        ContactTreeModel* m = tree->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            const int box = i.data(ContactTreeModel::ExpandBoxRole).toInt();
            out << QString(2 * i.data(ContactTreeModel::LevelRole).toInt(), QLatin1Char(' ')) +
                       QLatin1String(box == 1   ? "+"
                                     : box == 2 ? "-"
                                                : "") +
                       rightTrimmed(i.data().toString());
        }
        return out;
    }

    int rowOf(const QString& shownText) const { return int(shown().indexOf(shownText)); }

    void key(int keyCode, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::keyClick(tree->tree(), Qt::Key(keyCode), mods);
        settleEvents();
    }
    void select(int row)
    {
        ASSERT_GE(row, 0);
        tree->tree()->selectRow(row);
    }

    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMainWindow> frame;
    QMdiArea* area = nullptr;
    QLineEdit* other = nullptr;
    QMdiSubWindow* otherWindow = nullptr;
    QPointer<ContactTree> tree;
};

} // namespace tbx::test
