// Export from a list's right-click menu: what the list shows (filter, range, order, its columns in
// their shown order, computed ones included) or every field, and a cancel that leaves no file.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/CsvReader.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/ListExportWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

std::vector<QStringList> readCsv(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    CsvReader reader(&f);
    std::vector<QStringList> out;
    QStringList fields;
    while (reader.next(fields) == CsvReader::Status::Record)
        out.push_back(fields);
    return out;
}

class ListExportTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        addSampleCigars(40);
        const TableDef& t = Cigar::tableDef();
        model = new BrowseModel(fileOf<Cigar>());
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Line"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Length"), t.fieldIndex("LENGTH"), QStringLiteral("n4.1"), 28);
        model->addColumn(
            QStringLiteral("Price x2"),
            [](const Record& r) { return QVariant(static_cast<const Cigar&>(r).PRICEEACH * 2); },
            QStringLiteral("n7.2"), 40);
        // Ranking, highest first, Cohiba only.
        model->setOrder(KeyOrder::forKey(t, t.keyIndex("RANKKEY")));
        model->setFilter(QStringLiteral("BRAND = ?"), {QStringLiteral("Cohiba")});
        model->reload();
        view = std::make_unique<BrowseView>();
        model->setParent(view.get());
        view->setModel(model);
        view->resize(400, 260);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        delete window.data();
        view.reset();
        DataTest::TearDown();
    }
    // A right click on the list and a click on "Export...".
    void openExportByMenu()
    {
        QWidget* viewport = view->table()->viewport();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &e);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = view->findChild<QMenu*>()) && menu->isVisible(); }));
        QAction* exportAction = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Export..."))
                exportAction = a;
        ASSERT_NE(exportAction, nullptr);
        EXPECT_EQ(menu->actions().size(), 1); // no import unless the window allows it
        exportAction->trigger();
        menu->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (window = view->window()->findChild<ListExportWindow*>()) && window->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    BrowseModel* model = nullptr;
    std::unique_ptr<BrowseView> view;
    QPointer<ListExportWindow> window;
    QTemporaryDir out;
};

TEST_F(ListExportTest, TheListsRowsAndColumnsAsShown)
{
    // The user swaps Line before Brand.
    view->table()->horizontalHeader()->moveSection(1, 0);
    openExportByMenu();
    const QString path = out.filePath(QStringLiteral("list.csv"));
    window->fileEdit()->setText(path);
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->statusLabel()->text().contains(QStringLiteral("rows written to")); }));
    const std::vector<QStringList> rows = readCsv(path);
    ASSERT_EQ(rows.size(), 6u); // header and the five Cohibas
    EXPECT_EQ(rows[0], (QStringList{"Line", "Brand", "Length", "Price x2"}));
    int lastRanking = 101;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at(1), QStringLiteral("Cohiba"));
        const int n = rows[i].at(0).section(u' ', 1).toInt();
        const Cigar c = sampleCigar(n);
        EXPECT_LE(c.RANKING, lastRanking); // in the list's order
        lastRanking = c.RANKING;
        EXPECT_EQ(rows[i].at(2), QString::number(c.LENGTH, 'f', 3)); // the three places a length keeps
        EXPECT_EQ(rows[i].at(3).toDouble(), c.PRICEEACH * 2);
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
}

TEST_F(ListExportTest, EveryFieldOrACancelThatLeavesNoFile)
{
    openExportByMenu();
    const QString path = out.filePath(QStringLiteral("all.csv"));
    window->fileEdit()->setText(path);
    // On the indicator: a radio button takes clicks on its indicator and text only.
    QTest::mouseClick(window->allFieldsButton(), Qt::LeftButton, {},
                      QPoint(6, window->allFieldsButton()->height() / 2));
    ASSERT_TRUE(window->allFieldsButton()->isChecked());
    // Cancel before the first slice: nothing is left behind, and the window stays for a new try.
    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isRunning());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    QTest::mouseClick(window->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }));
    const std::vector<QStringList> rows = readCsv(path);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].size(), qsizetype(Cigar::tableDef().fields.size()));
    EXPECT_EQ(rows[0].first(), QStringLiteral("UCI"));
    EXPECT_EQ(rows[0].last(), QStringLiteral("NOTES"));
    // The Cohibas by ranking: 8 (97), 16 (93), 24 (89) whose note has three lines, 32, 0.
    EXPECT_EQ(rows[1].at(2), QStringLiteral("Línea 8"));
    EXPECT_EQ(rows[3].at(2), QStringLiteral("Línea 24"));
    EXPECT_EQ(rows[3].last(), sampleCigar(24).NOTES);
}

} // namespace
