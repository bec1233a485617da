/*
 * Checks the help window against the pages and pictures built into the program as resources under
 * :/help and :/images. Some tests read those resources directly and follow the links and pictures
 * in them; others work the shared window by context name, search box or contents tree and ask
 * currentPage() where it landed. Tree entries and result rows carry their page name under
 * Qt::UserRole, and the tests compare that, not the visible label. Since one window serves test
 * after test, SetUp() returns it to the contents first.
 */
#include "runtime/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

using tbx::HelpWindow;

namespace {

// Gives an empty string both for a page that cannot be opened and for one with nothing in it, so
// the caller has to treat empty as a failure.
QString readHelp(const QString& page)
{
    QFile file(QStringLiteral(":/help/") + page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Collects the page names of the result rows in list order. Rows without a page are passed over,
// so an empty answer means that no page was found, not that the list has no rows.
QStringList resultPages(QListWidget* list)
{
    QStringList pages;
    for (int i = 0; i < list->count(); ++i) {
        const QString page = list->item(i)->data(Qt::UserRole).toString();
        if (!page.isEmpty())
            pages.append(page);
    }
    return pages;
}

class HelpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        help = HelpWindow::instance();
        ASSERT_NE(help, nullptr);
        // The parts are looked up by object name, so renaming one in the window makes the lookup
        // return null and the assertion below stop the test before its body runs.
        search = help->findChild<QLineEdit*>(QStringLiteral("helpSearch"));
        results = help->findChild<QListWidget*>(QStringLiteral("helpResults"));
        contents = help->findChild<QTreeWidget*>(QStringLiteral("helpContents"));
        browser = help->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
        ASSERT_TRUE(search && results && contents && browser);
        help->showContents();
    }

    HelpWindow* help = nullptr;
    QLineEdit* search = nullptr;
    QListWidget* results = nullptr;
    QTreeWidget* contents = nullptr;
    QTextBrowser* browser = nullptr;
};

} // namespace

TEST_F(HelpWindowTest, IsOneSharedTopLevelWindow)
{
    EXPECT_EQ(HelpWindow::instance(), help);
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Tabacora Help"));
}

// Every link and picture of every page, the contents included, leads to something built in.
TEST_F(HelpWindowTest, EveryLinkedPageAndPictureExists)
{
    const QStringList listed = help->contentsPages();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(listed.isEmpty());
    for (const QString& page : listed)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + page)) << page.toStdString();

    // Matches plain page names only: href="howto.html" yields howto.html, while a target holding a
    // # or a colon, such as an anchor or another scheme, does not match at all.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    // The captured part begins at the colon, so src="qrc:/images/app.png" yields :/images/app.png,
    // a path QImage can load as it stands.
    static const QRegularExpression picture(QStringLiteral("src=\"qrc(:/images/[^\"]+)\""));
    // Takes the pages from the resource folder itself, so a page that the contents do not list has
    // its links checked too.
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    ASSERT_TRUE(pages.contains(QStringLiteral("howto.html")));
    for (const QString& page : pages) {
        const QString html = readHelp(page);
        ASSERT_FALSE(html.isEmpty()) << page.toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target))
                << page.toStdString() << " -> " << target.toStdString();
        }
        for (auto it = picture.globalMatch(html); it.hasNext();) {
            const QString image = it.next().captured(1);
            // Decoding the picture asks more than existence: a file that is there but is no
            // readable image fails as well.
            EXPECT_FALSE(QImage(image).isNull()) << page.toStdString() << " -> " << image.toStdString();
        }
    }
}

// The windows load their pictures by these names, spelled as they use them.
TEST(BuiltInImages, EveryNamedPictureLoads)
{
    // Resource paths are case-sensitive, so Clear.gif and Clear.Gif are two separate names and
    // each must load by itself.
    const QStringList names = {"TbxHumWPx.JPG",
                               "DossierButton.gif",
                               "Humidorsbutton.gif",
                               "PurchasesButton.gif",
                               "ContactsButton.gif",
                               "ExitButton.Gif",
                               "aladin2.gif",
                               "Y2k.gif",
                               "Exit.gif",
                               "woodback.gif",
                               "Hygro.gif",
                               "hygro.gif",
                               "Clear.gif",
                               "Clear.Gif",
                               "Delete.gif",
                               "GreenBall.gif",
                               "GreenBall.Gif",
                               "Fog.gif",
                               "Fog.GIF",
                               "Insert.gif",
                               "Edit.gif",
                               "VCRNext.gif",
                               "cigar.gif",
                               "spinwrld.gif",
                               "Dossier.jpg",
                               "app.png",
                               "Cigar1.ico",
                               "Cigar1.ICO",
                               "cigar1.ico",
                               "Cigars.ico",
                               "Contacts.ico",
                               "purchase.ico",
                               "QkLoad.ico",
                               "QkQBE.ico"};
    for (const QString& name : names) {
        const QImage image(QStringLiteral(":/images/") + name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
    EXPECT_EQ(QImage(QStringLiteral(":/images/GreenBall.gif")).size(), QSize(16, 16));
    EXPECT_EQ(QImage(QStringLiteral(":/images/Hygro.gif")).size(), QSize(50, 50));
    EXPECT_FALSE(QIcon(QStringLiteral(":/images/app.svg")).isNull());
}

// Every window of the program names a help context; each one has its page and the contents list it.
TEST_F(HelpWindowTest, EveryWindowContextHasAListedPage)
{
    const QStringList contexts = {"~Main",
                                  "~EditOptions",
                                  "~BrowseCigars",
                                  "~UpdateCigars",
                                  "GaugeHLP",
                                  "CigarMultSelect",
                                  "BrowseHumidor",
                                  "BrowsePurchase",
                                  "UpdatePurHeader",
                                  "BrowseLocations",
                                  "~UpdateLocations",
                                  "~BrowseBrands",
                                  "BrowseBrandNames",
                                  "~BrowseCountries",
                                  "~BrowseWrappers",
                                  "~BrowseShape",
                                  "~QueryByExample"};
    const QSet<QString> listed(help->contentsPages().cbegin(), help->contentsPages().cend());
    for (const QString& context : contexts) {
        const QString page = HelpWindow::pageForContext(context);
        // The page name is the context without its tilde plus .html: ~Main gives Main.html, and
        // GaugeHLP, which has none, gives GaugeHLP.html.
        QString expected = context;
        expected.remove(QLatin1Char('~'));
        EXPECT_EQ(page, expected + QStringLiteral(".html")) << context.toStdString();
        EXPECT_TRUE(listed.contains(page)) << page.toStdString();
    }
}

TEST_F(HelpWindowTest, ContextShowsItsPageAndSelectsItInContents)
{
    help->showContext(QStringLiteral("~BrowseCigars"));
    EXPECT_EQ(help->currentPage(), QStringLiteral("BrowseCigars.html"));
    EXPECT_TRUE(help->isVisible());
    // Looks for words of the page itself, since currentPage() alone would not show that the text
    // was loaded.
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Electronic Dossier")));
    ASSERT_NE(contents->currentItem(), nullptr);
    EXPECT_EQ(contents->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("BrowseCigars.html"));
}

// Made as small as it goes, the contents and the page both keep room to read; made large, the page
// takes the room.
TEST_F(HelpWindowTest, AtItsSmallestAndLargestBothSidesRead)
{
    help->showContext(QStringLiteral("~BrowseCigars"));
    // Asks for far less than the window allows, so the sizes below are its real minimum. The 300
    // and 150 demanded of the two sides fit in the 480 with 30 left for what lies around them.
    help->resize(10, 10);
    QApplication::processEvents();
    EXPECT_GE(help->width(), 480);
    EXPECT_GE(help->height(), 320);
    EXPECT_GE(browser->width(), 300);
    EXPECT_GE(contents->width(), 150);
    help->resize(1200, 800);
    QApplication::processEvents();
    // Of the 1200, more than 800 must go to the page, while the contents need only keep their 150.
    EXPECT_GT(browser->width(), 800);
    EXPECT_GE(contents->width(), 150);
}

TEST_F(HelpWindowTest, UnknownOrMalformedContextFallsBackToContents)
{
    // Covers an unknown name, no name at all, a name that already has its ending, and paths with
    // dots. The last would lead to the existing howto page if it were simply joined to the folder.
    const QStringList bad = {"~NoSuchWindow", "", "~", "../index", "Main.html", "~Main/../howto"};
    for (const QString& context : bad) {
        // Each round starts on another page, so the index seen afterwards must come from the bad
        // context and not from the round before.
        help->showContext(QStringLiteral("~BrowseCigars"));
        help->showContext(context);
        EXPECT_EQ(help->currentPage(), QStringLiteral("index.html")) << context.toStdString();
    }
}

TEST_F(HelpWindowTest, HowToAndSearchEntryPoints)
{
    help->showHowTo();
    EXPECT_EQ(help->currentPage(), QStringLiteral("howto.html"));

    // The search entry takes the focus with its old text selected, so typing replaces it.
    search->setText(QStringLiteral("old words"));
    help->showSearch();
    // Asks the window for its own focus widget, which is known even while the window is not the
    // active one.
    EXPECT_EQ(help->focusWidget(), search);
    // Without the selection the box would read "old wordsgordo".
    QTest::keyClicks(search, QStringLiteral("gordo"));
    EXPECT_EQ(search->text(), QStringLiteral("gordo"));
    // The window is shared, so words left here could run into what a later test types.
    search->clear();
}

// Typing in the search box lists the pages holding every word, whatever their case.
TEST_F(HelpWindowTest, TypedSearchListsPagesWithAllWords)
{
    // "Gordo" appears on the gauge page only.
    help->showSearch();
    QTest::keyClicks(search, QStringLiteral("gORDO"));
    // Compares the whole list, so using the word on a second help page breaks this test.
    EXPECT_EQ(resultPages(results), QStringList{QStringLiteral("GaugeHLP.html")});
    EXPECT_TRUE(results->isVisible());

    // Adding a word narrows: all words must be on the page.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("soundex"));
    const QStringList soundex = resultPages(results);
    EXPECT_TRUE(soundex.contains(QStringLiteral("Queries.html")));
    // The keys add to what is there, making the search "soundex RANGE"; its pages must all be
    // among those found for the first word.
    QTest::keyClicks(search, QStringLiteral(" RANGE"));
    const QStringList both = resultPages(results);
    EXPECT_TRUE(both.contains(QStringLiteral("Queries.html")));
    for (const QString& page : both)
        EXPECT_TRUE(soundex.contains(page)) << page.toStdString();

    // Choosing a result shows it.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("gordo"));
    // Return opens a result without a row being picked first. Only one page holds the word, so
    // there is no doubt which one it should be.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(help->currentPage(), QStringLiteral("GaugeHLP.html"));
}

TEST_F(HelpWindowTest, SearchWithoutMatchOrWordsListsNoPage)
{
    EXPECT_TRUE(help->pagesMatching(QStringLiteral("xyzzyqq")).isEmpty());
    // Blanks hold no word, and a search for no words must match nothing, not every page.
    EXPECT_TRUE(help->pagesMatching(QStringLiteral("   ")).isEmpty());
    // One word that is found does not make up for one that is not.
    EXPECT_TRUE(help->pagesMatching(QStringLiteral("gordo xyzzyqq")).isEmpty());

    QTest::keyClicks(search, QStringLiteral("xyzzyqq"));
    EXPECT_TRUE(resultPages(results).isEmpty());
    // Clearing the box returns to the contents.
    search->clear();
    EXPECT_TRUE(contents->isVisible());
}

TEST_F(HelpWindowTest, ChoosingAContentsEntryShowsItsPage)
{
    QTreeWidgetItem* target = nullptr;
    // The iterator walks the whole tree, nested entries included, so the page is found under
    // whichever heading it stands.
    for (QTreeWidgetItemIterator it(contents); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("BrowseHumidor.html"))
            target = *it;
    ASSERT_NE(target, nullptr);
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree. An entry in a folded branch has no valid rectangle, so this one must be
    // unfolded and in view.
    const QRect rect = contents->visualItemRect(target);
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(help->currentPage(), QStringLiteral("BrowseHumidor.html"));
}
