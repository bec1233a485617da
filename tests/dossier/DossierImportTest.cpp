// The dossier's Import... as a user runs it: a spreadsheet's CSV in Windows-1252 with the list's
// column headers, a column mapped by hand, the preview, the pick-list values offered (one unticked),
// only the accepted rows stored, the refused ones listed by line; then Export... of the list.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dossier/BrowseCigars.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/CsvImportWindow.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

class DossierImportTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        GLO.DefaultRank = 50;
        GLO.DefaultGauge = 48;
        GLO.DefaultLength = 5.5;
        addSampleCigars(40);
        area.resize(1000, 700);
        area.show();
        window = new BrowseCigars;
        ASSERT_TRUE(window->openInArea(&area, NoRequest));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        IniManager::setGlobal(nullptr);
        DataTest::TearDown();
    }
    QStringList menuTexts(QMenu** shown)
    {
        QWidget* viewport = window->list()->table()->viewport();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &e);
        QMenu* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (menu = window->list()->findChild<QMenu*>()) && menu->isVisible(); }));
        QStringList texts;
        if (menu)
            for (QAction* a : menu->actions())
                texts << a->text();
        *shown = menu;
        return texts;
    }
    void trigger(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                a->trigger();
        menu->close();
    }

    std::unique_ptr<IniManager> ini;
    QMdiArea area;
    QPointer<BrowseCigars> window;
};

TEST_F(DossierImportTest, ASpreadsheetOfCigarsImportedAsANewUserWould)
{
    const QString path = folder->file(QStringLiteral("my cigars.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Windows-1252 from a spreadsheet: the list's headers, an unknown column, a note column by
        // another name.
        f.write("Brand;x,Name,Ranking,Gauge,Length,Comments\r\n"); // the first header matches nothing
        f.write("Nueva Marca,Se\xF1or,90,52,6.5,\"fine,\r\nvery fine\"\r\n");
        f.write("Otra,Uno,80,50,6.0,\r\n");
        f.write("Cohiba,Dos,150,50,6.0,too high\r\n");
        f.write("Nueva Marca,Tres,,,,\r\n");
    }
    QMenu* menu = nullptr;
    const QStringList texts = menuTexts(&menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(texts.contains(QStringLiteral("Import...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Export...")));
    trigger(menu, QStringLiteral("Import..."));
    CsvImportWindow* w = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (w = area.findChild<CsvImportWindow*>()) && w->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Import"));
    ASSERT_TRUE(w->loadFile(path)); // what the file dialog's choice does
    EXPECT_EQ(w->encodingBox()->currentIndex(), 0);
    EXPECT_TRUE(w->statusLabel()->text().contains(QStringLiteral("Windows-1252")));

    // Brand;x is unmatched: the user maps it to BRAND, and Comments to NOTES.
    ASSERT_EQ(w->mappingTable()->rowCount(), 6);
    EXPECT_EQ(w->mappingBox(0)->currentData().toInt(), -1);
    EXPECT_EQ(w->mappingBox(1)->currentData().toInt(), Cigar::tableDef().fieldIndex("NAME"));
    EXPECT_EQ(w->mappingBox(5)->currentData().toInt(), -1);
    w->mappingBox(0)->setCurrentIndex(w->mappingBox(0)->findData(Cigar::tableDef().fieldIndex("BRAND")));
    w->mappingBox(5)->setCurrentIndex(w->mappingBox(5)->findData(Cigar::tableDef().fieldIndex("NOTES")));
    QTableWidget* preview = w->previewTable();
    ASSERT_EQ(preview->rowCount(), 4);
    EXPECT_EQ(preview->item(0, 3)->text(), QStringLiteral(u"Señor"));
    EXPECT_EQ(preview->item(3, 0)->text(), QStringLiteral("6")); // the line after a two-line note
    EXPECT_TRUE(preview->item(2, 1)->text().contains(QStringLiteral("1 and 100")));
    EXPECT_TRUE(preview->item(0, 1)->text().isEmpty());
    EXPECT_EQ(preview->item(3, 4)->text(), QStringLiteral("50")); // empty cells take the defaults
    EXPECT_EQ(preview->item(3, 6)->text(), QStringLiteral("5.500")); // a length keeps three places

    QTest::mouseClick(w->acceptedOnlyButton(), Qt::LeftButton, {}, QPoint(6, w->acceptedOnlyButton()->height() / 2));
    ASSERT_TRUE(w->acceptedOnlyButton()->isChecked());
    QTest::mouseClick(w->importButton(), Qt::LeftButton);
    // Two brands and four lines the pick-lists lack, in the order they come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->missingList()->count() == 6; })) << w->missingList()->count();
    EXPECT_EQ(w->missingList()->item(1)->text(), QStringLiteral(u"NAME: Señor (line 2, to BrandName)"));
    EXPECT_EQ(w->missingList()->item(2)->text(), QStringLiteral("BRAND: Otra (line 4, to Brands)"));
    w->missingList()->item(2)->setCheckState(Qt::Unchecked); // one by one: not this one
    QSignalSpy reloads(window->model(), &BrowseModel::reloaded);
    QTest::mouseClick(w->importButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->statusLabel()->text().contains(QStringLiteral("rows stored")); }));
    EXPECT_EQ(w->importer().stored(), 2);
    ASSERT_EQ(w->refusedList()->count(), 2);
    EXPECT_EQ(w->refusedList()->item(0)->text(), QStringLiteral("Line 4: BRAND: \"Otra\" is not in the Brands list"));
    EXPECT_TRUE(w->refusedList()->item(1)->text().startsWith(QStringLiteral("Line 5: ")));
    EXPECT_TRUE(QFile::exists(folder->file(QStringLiteral("my cigars.rejects.csv"))));

    // Stored as typed: the accent, the two-line note, a new number, the brand added to its list.
    fileOf<Cigar>().open();
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 42);
    EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("NAME = ? AND NOTES = ? AND UCI = 41"),
                                           {QStringLiteral(u"Señor"), QStringLiteral("fine,\r\nvery fine")}),
              1);
    fileOf<Cigar>().close();
    fileOf<Brand>().open();
    EXPECT_EQ(fileOf<Brand>().countRecords(QStringLiteral("NAME = ?"), {QStringLiteral("Nueva Marca")}), 1);
    EXPECT_EQ(fileOf<Brand>().countRecords(QStringLiteral("NAME = ?"), {QStringLiteral("Otra")}), 0);
    fileOf<Brand>().close();
    // The list read anew and the new brand listed.
    EXPECT_GE(reloads.count(), 1);
    Cigar added;
    added.UCI = 41;
    fileOf<Cigar>().open();
    ASSERT_EQ(fileOf<Cigar>().fetch(0, added), 0);
    fileOf<Cigar>().close();
    EXPECT_EQ(added.BRAND, QStringLiteral("Nueva Marca"));
    EXPECT_TRUE(window->model()->selectRowid(added.rowid));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !area.findChild<CsvImportWindow*>() || !area.findChild<CsvImportWindow*>()->isVisible(); }));
}

} // namespace
