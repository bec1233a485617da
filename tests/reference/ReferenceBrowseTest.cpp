// The five reference list windows, opened in a frame's MDI area and used with keys and clicks:
// editing in place by each list's settings, the locators, the shapes' order, deleting, and what
// renames and deletes do to the cigars (read back with SQL, from outside the program's managers).
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "reference/BrowseBrandNames.h"
#include "reference/BrowseBrands.h"
#include "reference/BrowseCountries.h"
#include "reference/BrowseShape.h"
#include "reference/BrowseWrappers.h"
#include "reference/ReferenceWindows.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/EditInPlace.h"
#include "runtime/IniManager.h"
#include "runtime/ListExportWindow.h"
#include "runtime/WindowRegistry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

using Factory = std::function<ReferenceBrowse*()>;

struct ListCase
{
    const char* name;
    Factory make;
    const TableDef& (*table)();
    QStringList entries;
};

const std::vector<ListCase>& lists()
{
    static const std::vector<ListCase> all = {
        {"BrowseBrands",
         [] { return new BrowseBrands; },
         &Brand::tableDef,
         {QStringLiteral("Davidoff"), QStringLiteral("Arturo Fuente"), QStringLiteral("Padron")}},
        {"BrowseBrandNames",
         [] { return new BrowseBrandNames; },
         &BrandName::tableDef,
         {QStringLiteral("Robusto Especial"), QStringLiteral("Lancero"), QStringLiteral("Panetela")}},
        {"BrowseCountries",
         [] { return new BrowseCountries; },
         &Country::tableDef,
         {QStringLiteral("Honduras"), QStringLiteral("Cuba"), QStringLiteral("Nicaragua")}},
        {"BrowseShape",
         [] { return new BrowseShape; },
         &Shape::tableDef,
         {QStringLiteral("Robusto"), QStringLiteral("Churchill"), QStringLiteral("Corona")}},
        {"BrowseWrappers",
         [] { return new BrowseWrappers; },
         &Wrapper::tableDef,
         {QStringLiteral("Maduro"), QStringLiteral("Claro"), QStringLiteral("Connecticut Shade")}},
    };
    return all;
}

class ReferenceBrowseTest : public DataTest
{
public:
    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        frame = std::make_unique<QMainWindow>();
        area = new QMdiArea(frame.get());
        frame->setCentralWidget(area);
        frame->resize(900, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::setActiveWindow(frame.get());
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
        IniManager::setGlobal(nullptr);
        DataTest::TearDown();
    }

    void fill(const TableDef& t, const QStringList& entries)
    {
        FileManager& f = DataManagers::file(t.id);
        f.open();
        for (const QString& e : entries) {
            std::unique_ptr<Record> r = t.create();
            t.fields[0].set(*r, e);
            ASSERT_EQ(f.insert(*r), 0);
        }
        f.close();
    }
    ReferenceBrowse* openWindow(ReferenceBrowse* w)
    {
        EXPECT_TRUE(w->openInArea(area));
        area->setActiveSubWindow(w->subWindow());
        w->view()->table()->setFocus();
        QApplication::processEvents();
        return w;
    }
    // The list as shown, top to bottom.
    static QStringList shown(ReferenceBrowse* w)
    {
        QStringList out;
        for (int r = 0; r < w->model()->rowCount(); ++r)
            out << w->model()->data(w->model()->index(r, 0)).toString().trimmed();
        return out;
    }
    static QString current(ReferenceBrowse* w)
    {
        const Record* r = w->model()->currentRecord();
        return r ? r->def().fields[0].get(*r).toString() : QString();
    }
    static void select(ReferenceBrowse* w, const QString& entry)
    {
        const int row = shown(w).indexOf(entry);
        ASSERT_GE(row, 0) << entry.toStdString();
        QTest::mouseClick(w->view()->table()->viewport(), Qt::LeftButton, {},
                          w->view()->table()->visualRect(w->model()->index(row, 0)).center());
    }
    static void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
        QApplication::processEvents();
    }
    static void typeOver(const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(e);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    QStringList stored(const TableDef& t)
    {
        QStringList out;
        Statement st = db().prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                        .arg(t.fields[0].column(), DataManagers::file(t.id).qualified()));
        while (st.step() == SQLITE_ROW)
            out << st.columnText(0);
        return out;
    }

    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMainWindow> frame;
    QMdiArea* area = nullptr;
};

TEST_F(ReferenceBrowseTest, TheWindowsAreRegisteredAndAsDesigned)
{
    registerReferenceWindows();
    struct Design
    {
        const char* name;
        const char* title;
        const char* help;
        QSize du;
    };
    const std::vector<Design> designs = {
        {"BrowseBrands", "Cigar Makers", "~BrowseBrands", {208, 104}},
        {"BrowseBrandNames", "Cigar Brand Names", "BrowseBrandNames", {198, 147}},
        {"BrowseCountries", "Countries of Origin", "~BrowseCountries", {208, 102}},
        {"BrowseShape", "Cigar Shapes", "~BrowseShape", {216, 91}},
        {"BrowseWrappers", "Cigar Wrapper Types", "~BrowseWrappers", {208, 105}},
    };
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WindowRegistry::has(QString::fromLatin1(d.name)));
        auto* w = qobject_cast<ReferenceBrowse*>(WindowRegistry::create(QString::fromLatin1(d.name)));
        ASSERT_TRUE(w);
        openWindow(w);
        EXPECT_EQ(w->windowTitle(), QString::fromLatin1(d.title));
        EXPECT_EQ(w->helpContext(), QString::fromLatin1(d.help));
        EXPECT_TRUE(w->isResizable());
        const QSize design = DialogUnits(w->font()).toPixels(d.du);
        EXPECT_EQ(w->minimumSize(), design);
        EXPECT_GE(w->width(), design.width());
        EXPECT_GE(w->height(), design.height());
        w->closeWindow();
        QApplication::processEvents();
    }
}

// Enlarged, the list and its one column take the room; the buttons stay right of it.
TEST_F(ReferenceBrowseTest, EnlargedTheListAndItsColumnTakeTheRoom)
{
    ReferenceBrowse* w = openWindow(new BrowseBrands);
    w->subWindow()->resize(w->subWindow()->size() + QSize(300, 200));
    QApplication::processEvents();
    QTableView* table = w->view()->table();
    EXPECT_GE(table->horizontalHeader()->sectionSize(0), table->viewport()->width() - 2);
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->isVisible()) {
            EXPECT_GE(b->x(), w->view()->geometry().right()) << b->text().toStdString();
        }
    }
    w->closeWindow();
}

TEST_F(ReferenceBrowseTest, ABrandTypedInLowerCaseIsStoredAsTypedInItsKeyPlace)
{
    fill(Brand::tableDef(), lists()[0].entries);
    ReferenceBrowse* w = openWindow(new BrowseBrands);
    EXPECT_EQ(shown(w), QStringList({"Arturo Fuente", "Davidoff", "Padron"}));
    QTest::mouseClick(w->insertButton(), Qt::LeftButton);
    ASSERT_TRUE(w->editInPlace()->isInserting());
    typeOver(QStringLiteral("cohiba"));
    key(Qt::Key_Return);
    EXPECT_FALSE(w->editInPlace()->isEditing());
    EXPECT_TRUE(stored(Brand::tableDef()).contains(QStringLiteral("cohiba")));
    EXPECT_EQ(shown(w), QStringList({"Arturo Fuente", "cohiba", "Davidoff", "Padron"}));
    EXPECT_EQ(current(w), QStringLiteral("cohiba"));
}

TEST_F(ReferenceBrowseTest, LeavingTheListSavesOnlyInTheBrandsList)
{
    for (const ListCase& c : lists()) {
        SCOPED_TRACE(c.name);
        fill(c.table(), c.entries);
        ReferenceBrowse* w = openWindow(c.make());
        const QString first = shown(w).front();
        select(w, first);
        key(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(w->editInPlace()->isEditing());
        typeOver(first + QStringLiteral(" X"));
        // Another control of the window takes the focus; it starts editing the highlighted row anew.
        QTest::mouseClick(w->changeButton(), Qt::LeftButton);
        QApplication::processEvents();
        const bool saves = QString::fromLatin1(c.name) == QStringLiteral("BrowseBrands");
        EXPECT_EQ(stored(c.table()).contains(first + QStringLiteral(" X")), saves);
        EXPECT_EQ(stored(c.table()).contains(first), !saves);
        ASSERT_TRUE(w->editInPlace()->isEditing());
        key(Qt::Key_Escape);
        EXPECT_FALSE(w->editInPlace()->isEditing());

        // Esc discards a new row: nothing is written.
        const QStringList before = stored(c.table());
        QTest::mouseClick(w->insertButton(), Qt::LeftButton);
        typeOver(QStringLiteral("Abandoned"));
        key(Qt::Key_Escape);
        EXPECT_EQ(stored(c.table()), before);
        EXPECT_FALSE(shown(w).contains(QStringLiteral("Abandoned")));

        // Enter and Tab store in every list, the wrapper types included.
        QTest::mouseClick(w->insertButton(), Qt::LeftButton);
        typeOver(QStringLiteral("By Enter"));
        key(Qt::Key_Return);
        QTest::mouseClick(w->insertButton(), Qt::LeftButton);
        typeOver(QStringLiteral("By Tab"));
        key(Qt::Key_Tab);
        EXPECT_TRUE(stored(c.table()).contains(QStringLiteral("By Enter")));
        EXPECT_TRUE(stored(c.table()).contains(QStringLiteral("By Tab")));
        w->closeWindow();
        QApplication::processEvents();
    }
}

TEST_F(ReferenceBrowseTest, DownWhileEditingABrandSavesItAndEditsTheNext)
{
    fill(Brand::tableDef(), lists()[0].entries);
    ReferenceBrowse* w = openWindow(new BrowseBrands);
    select(w, QStringLiteral("Arturo Fuente"));
    key(Qt::Key_Return, Qt::ControlModifier);
    typeOver(QStringLiteral("Arturo Fuente Opus"));
    key(Qt::Key_Down);
    EXPECT_TRUE(stored(Brand::tableDef()).contains(QStringLiteral("Arturo Fuente Opus")));
    ASSERT_TRUE(w->editInPlace()->isEditing());
    EXPECT_EQ(w->editInPlace()->currentColumn(), 0);
    auto* e = qobject_cast<QLineEdit*>(w->editInPlace()->editor(0));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), QStringLiteral("Davidoff"));
    key(Qt::Key_Up);
    EXPECT_EQ(qobject_cast<QLineEdit*>(w->editInPlace()->editor(0))->text(), QStringLiteral("Arturo Fuente Opus"));
}

TEST_F(ReferenceBrowseTest, ShapesAreListedInTheOrderTheyWereAdded)
{
    ReferenceBrowse* w = openWindow(new BrowseShape);
    for (const QString& s : lists()[3].entries) {
        QTest::mouseClick(w->insertButton(), Qt::LeftButton);
        typeOver(s);
        key(Qt::Key_Return);
    }
    EXPECT_EQ(shown(w), lists()[3].entries);
    // A renamed shape keeps its place.
    select(w, QStringLiteral("Robusto"));
    key(Qt::Key_Return, Qt::ControlModifier);
    typeOver(QStringLiteral("Toro"));
    key(Qt::Key_Return);
    EXPECT_EQ(shown(w), QStringList({"Toro", "Churchill", "Corona"}));
}

TEST_F(ReferenceBrowseTest, RenamesAndDeletesReachTheCigarsByTheRelations)
{
    struct Case
    {
        Factory make;
        const TableDef& (*table)();
        const char* cigarField;
        bool related;
    };
    const std::vector<Case> cases = {
        {[] { return new BrowseBrands; }, &Brand::tableDef, "BRAND", true},
        {[] { return new BrowseCountries; }, &Country::tableDef, "ORIGIN", true},
        {[] { return new BrowseWrappers; }, &Wrapper::tableDef, "WRAPPERTYPE", true},
        {[] { return new BrowseBrandNames; }, &BrandName::tableDef, "NAME", false},
    };
    const TableDef& ct = Cigar::tableDef();
    fileOf<Cigar>().open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cigarField);
        const int f = ct.fieldIndex(QString::fromLatin1(c.cigarField));
        fill(c.table(), {QStringLiteral("Old Entry"), QStringLiteral("Other Entry")});
        for (const char* value : {"Old Entry", "Old Entry", "Other Entry"}) {
            Cigar cig;
            cig.RANKING = 50;
            cig.GAUGE = 50;
            cig.LENGTH = 6;
            ct.fields[f].set(cig, QString::fromLatin1(value));
            ASSERT_EQ(fileOf<Cigar>().insert(cig), 0);
        }
        auto cigarsWith = [&](const QString& v) {
            Statement st = db().prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                                            .arg(fileOf<Cigar>().qualified(), ct.fields[f].column()));
            st.bind(1, v);
            st.step();
            return st.columnInt(0);
        };
        ReferenceBrowse* w = openWindow(c.make());
        select(w, QStringLiteral("Old Entry"));
        key(Qt::Key_Return, Qt::ControlModifier);
        typeOver(QStringLiteral("New Entry"));
        key(Qt::Key_Return);
        EXPECT_EQ(cigarsWith(QStringLiteral("New Entry")), c.related ? 2 : 0);
        EXPECT_EQ(cigarsWith(QStringLiteral("Old Entry")), c.related ? 0 : 2);

        select(w, QStringLiteral("New Entry"));
        presenter().answer(Answer::No);
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Confirm Delete"));
        EXPECT_EQ(presenter().lastText(), QStringLiteral("Are you sure you want to delete the highlighted record?"));
        EXPECT_TRUE(shown(w).contains(QStringLiteral("New Entry")));
        presenter().answer(Answer::Yes);
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
        EXPECT_FALSE(shown(w).contains(QStringLiteral("New Entry")));
        EXPECT_FALSE(stored(c.table()).contains(QStringLiteral("New Entry")));
        EXPECT_EQ(fileOf<Cigar>().countRecords(), 3) << "the cigars remain";
        if (c.related) {
            EXPECT_EQ(cigarsWith(QString()), 2) << "their field blanked";
            EXPECT_EQ(cigarsWith(QStringLiteral("Other Entry")), 1);
        }
        w->closeWindow();
        QApplication::processEvents();
        Statement wipe = db().prepare(QStringLiteral("DELETE FROM %1").arg(fileOf<Cigar>().qualified()));
        wipe.step();
    }
    fileOf<Cigar>().close();
}

TEST_F(ReferenceBrowseTest, ADuplicateIsRefusedAndTheRowStaysInEdit)
{
    struct Case
    {
        Factory make;
        const TableDef& (*table)();
        QString existing, typed;
    };
    const std::vector<Case> cases = {
        {[] { return new BrowseBrandNames; }, &BrandName::tableDef, QStringLiteral("Lancero"),
         QStringLiteral("LANCERO")},
        {[] { return new BrowseWrappers; }, &Wrapper::tableDef, QStringLiteral("Maduro"), QStringLiteral("maduro")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        fill(c.table(), {c.existing});
        ReferenceBrowse* w = openWindow(c.make());
        QTest::mouseClick(w->insertButton(), Qt::LeftButton);
        typeOver(c.typed);
        key(Qt::Key_Return);
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Duplicate Key Error"));
        ASSERT_TRUE(w->editInPlace()->isInserting());
        EXPECT_EQ(qobject_cast<QLineEdit*>(w->editInPlace()->editor(0))->text(), c.typed);
        EXPECT_EQ(QApplication::focusWidget(), w->editInPlace()->editor(0));
        EXPECT_EQ(stored(c.table()), QStringList({c.existing}));
        // A change to the other's name is refused the same way.
        key(Qt::Key_Escape);
        fill(c.table(), {QStringLiteral("Zz Second")});
        w->model()->reload();
        select(w, QStringLiteral("Zz Second"));
        key(Qt::Key_Return, Qt::ControlModifier);
        typeOver(c.typed);
        presenter().clear();
        key(Qt::Key_Down);
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Duplicate Key Error"));
        ASSERT_TRUE(w->editInPlace()->isEditing());
        EXPECT_EQ(qobject_cast<QLineEdit*>(w->editInPlace()->editor(0))->text(), c.typed);
        EXPECT_TRUE(stored(c.table()).contains(QStringLiteral("Zz Second")));
        key(Qt::Key_Escape);
        w->closeWindow();
        QApplication::processEvents();
    }
}

TEST_F(ReferenceBrowseTest, TheEntryLocatorFindsOnLeavingIgnoringCase)
{
    fill(Country::tableDef(), {"Honduras", "Cuba", "Nicaragua", "Dominican Republic", "Mexico"});
    ReferenceBrowse* w = openWindow(new BrowseCountries);
    EXPECT_EQ(w->locatorEntry()->statusTip(), QStringLiteral("Country Name"));
    struct Find
    {
        const char* typed;
        const char* found;
    };
    for (const Find& f :
         std::vector<Find>{{"ho", "Honduras"}, {"MEX", "Mexico"}, {"e", "Honduras"}, {"zz", "Nicaragua"}}) {
        SCOPED_TRACE(f.typed);
        w->locatorEntry()->setFocus();
        w->locatorEntry()->clear();
        QTest::keyClicks(w->locatorEntry(), QString::fromLatin1(f.typed));
        key(Qt::Key_Tab); // leaving the entry
        EXPECT_EQ(current(w), QString::fromLatin1(f.found));
    }
}

TEST_F(ReferenceBrowseTest, ALetterTypedInTheBrandNamesFindsTheFirstNameWithIt)
{
    fill(BrandName::tableDef(), {"Robusto Especial", "Lancero", "Panetela", "Petit Corona", "Esplendido"});
    ReferenceBrowse* w = openWindow(new BrowseBrandNames);
    EXPECT_EQ(w->view()->table()->statusTip(), QStringLiteral("Browsing Records"));
    for (const auto& [letter, found] : std::vector<std::pair<QString, QString>>{
             {"p", "Panetela"}, {"E", "Esplendido"}, {"r", "Robusto Especial"}, {"m", "Panetela"}}) {
        SCOPED_TRACE(letter.toStdString());
        QTest::keyClicks(w->view()->table(), letter);
        EXPECT_EQ(current(w), found);
    }
    EXPECT_FALSE(w->editInPlace()->isEditing()) << "letters find, they do not edit";
}

TEST_F(ReferenceBrowseTest, PlacementsAreSavedAndRestored)
{
    ReferenceBrowse* w = openWindow(new BrowseWrappers);
    w->subWindow()->setGeometry(37, 41, 500, 380);
    w->closeWindow();
    QApplication::processEvents();
    EXPECT_EQ(ini->fetchInt(QStringLiteral("BrowseWrappers"), QStringLiteral("Width")), 500);
    ReferenceBrowse* again = openWindow(new BrowseWrappers);
    EXPECT_EQ(again->subWindow()->geometry(), QRect(37, 41, 500, 380));
}

TEST_F(ReferenceBrowseTest, ChangeAndDeleteWaitForEntries)
{
    ReferenceBrowse* w = openWindow(new BrowseBrands);
    EXPECT_FALSE(w->changeButton()->isEnabled());
    EXPECT_FALSE(w->deleteButton()->isEnabled());
    key(Qt::Key_Insert);
    typeOver(QStringLiteral("Bolivar"));
    key(Qt::Key_Return);
    EXPECT_TRUE(w->changeButton()->isEnabled());
    EXPECT_TRUE(w->deleteButton()->isEnabled());
    // The Delete key asks too.
    presenter().answer(Answer::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Confirm Delete"));
    EXPECT_TRUE(stored(Brand::tableDef()).isEmpty());
    EXPECT_FALSE(w->deleteButton()->isEnabled());
}

// A reference list has no menu of its own: a right click offers the export every list has.
TEST_F(ReferenceBrowseTest, TheRightClickExportsTheListAsShown)
{
    fill(Country::tableDef(), {QStringLiteral("Nicaragua"), QStringLiteral("Cuba"), QStringLiteral("México")});
    ReferenceBrowse* w = openWindow(new BrowseCountries);
    QWidget* viewport = w->view()->table()->viewport();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &e);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = w->view()->findChild<QMenu*>()) && menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Export..."));
    menu->actions()[0]->trigger();
    menu->close();
    ListExportWindow* exporter = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (exporter = frame->findChild<ListExportWindow*>()) && exporter->isVisible(); }));
    const QString path = iniDir.filePath(QStringLiteral("countries.csv"));
    exporter->fileEdit()->setText(path);
    QTest::mouseClick(exporter->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter->isRunning(); }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = w->model()->columnAt(0).header.toUtf8();
    EXPECT_EQ(f.readAll(), header + "\r\nCuba\r\nM\xC3\xA9xico\r\nNicaragua\r\n");
    exporter->close();
}

} // namespace
