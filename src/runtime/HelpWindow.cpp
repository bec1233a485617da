/*
 * Shows the built-in help pages with a contents tree, a word search and a browser. The constructor
 * reads every page into a lower-case text index, builds the tree from the links of the index page,
 * then connects the signals and shows that page. Tree, results and the public show calls all go
 * through showPage; the browser's sourceChanged signal then leads back to syncContents, which
 * marks the page in the tree. Typing in the search field swaps the tree for a result list, and
 * clearing it brings the tree back.
 */
#include "runtime/HelpWindow.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

namespace tbx {

namespace {

const QString kHelpRoot = QStringLiteral(":/help/");
const QString kIndexPage = QStringLiteral("index.html");
const QString kHowToPage = QStringLiteral("howto.html");
// Tree and list items carry their page's file name under this role; group headings carry none.
constexpr int kPageRole = Qt::UserRole;

QString readPage(const QString& page)
{
    QFile file(kHelpRoot + page);
    // A page that cannot be opened reads as an empty string, so callers need no separate error
    // path.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString titleOf(const QString& html, const QString& fallback)
{
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(html);
    if (!match.hasMatch())
        return fallback;
    QTextDocument doc;
    doc.setHtml(match.captured(1)); // resolves entities such as &amp;
    return doc.toPlainText().trimmed();
}

// Runs the markup through a text document, so tags drop out and entities become characters before
// text is searched or shown as a label.
QString plainTextOf(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

QPointer<HelpWindow> HelpWindow::s_instance;

HelpWindow* HelpWindow::instance()
{
    // The QPointer goes null if the window is destroyed, and the next call then builds a new one.
    if (!s_instance)
        s_instance = new HelpWindow;
    return s_instance;
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Tabacora Help"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    setObjectName(QStringLiteral("helpWindow"));

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(tr("Search for words..."));
    m_search->setClearButtonEnabled(true);

    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setHeaderHidden(true);

    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("helpResults"));

    m_navigation = new QStackedWidget(this);
    m_navigation->addWidget(m_contents);
    m_navigation->addWidget(m_results);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchLabel = new QLabel(tr("&Search:"), left);
    searchLabel->setBuddy(m_search);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_navigation, 1);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(true);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 580});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    // Made small, the contents and the page still read: neither side folds away.
    splitter->setChildrenCollapsible(false);
    left->setMinimumWidth(160);
    m_browser->setMinimumWidth(300);
    setMinimumSize(480, 320);
    resize(820, 580);

    // Back and forward work wherever the focus is inside the help window.
    auto* back = new QAction(this);
    back->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(QKeySequence::Back)});
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    addAction(back);
    auto* forward = new QAction(this);
    forward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(QKeySequence::Forward)});
    forward->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    addAction(forward);

    // Both steps come before the first showPage: the search needs the loaded pages, and
    // syncContents walks the finished tree.
    loadPages();
    buildContents();

    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::runSearch);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_results->count() > 0) {
            m_results->setCurrentRow(0);
            m_results->setFocus();
        }
    });
    // currentItemChanged covers moves with the arrow keys. itemClicked below covers a click on the
    // item that is already current, which changes nothing and so sends no change signal. When both
    // fire, showPage ignores the second because the page is already on show.
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !item->data(0, kPageRole).toString().isEmpty())
            showPage(item->data(0, kPageRole).toString());
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !item->data(0, kPageRole).toString().isEmpty())
            showPage(item->data(0, kPageRole).toString());
    });
    connect(m_results, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            showPage(item->data(kPageRole).toString());
    });
    // The result list does not follow links in the browser, so clicking the current result again
    // is the way back to its page.
    connect(m_results, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            showPage(item->data(kPageRole).toString());
    });
    // Connected before the first showPage so that the tree is synchronised from the start.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::syncContents);

    showPage(kIndexPage);
}

void HelpWindow::loadPages()
{
    const QStringList files = QDir(kHelpRoot).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString html = readPage(file);
        Page page;
        page.title = titleOf(html, QFileInfo(file).completeBaseName());
        // Lower case here matches the lower-case words made in pagesMatching; both sides must keep
        // the same folding.
        page.text = plainTextOf(html).toLower();
        m_pages.insert(file, page);
    }
}

// The contents tree mirrors index.html: each heading is a group, each link under it a page.
void HelpWindow::buildContents()
{
    m_contents->clear();
    m_contentsOrder.clear();
    const QString html = readPage(kIndexPage);
    // Group 1 is a heading, groups 2 and 3 a link's target and text. A heading must be a bare h2
    // tag, href must be the link's first attribute, and a target with a fragment does not match,
    // so edits to the index page have to keep to this form.
    static const QRegularExpression token(QStringLiteral("<h2>(.*?)</h2>|<a\\s+href=\"([^\"#]+)\"[^>]*>(.*?)</a>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);

    QTreeWidgetItem* group = nullptr;
    auto it = token.globalMatch(html);
    while (it.hasNext()) {
        const auto match = it.next();
        if (!match.captured(1).isEmpty()) {
            group = new QTreeWidgetItem(m_contents, {plainTextOf(match.captured(1)).trimmed()});
            // Enabled but not selectable: a heading opens no page.
            group->setFlags(Qt::ItemIsEnabled);
            group->setExpanded(true);
            continue;
        }
        const QString file = match.captured(2);
        // The page's navigation links stand before the first heading; outside links and repeats are no entries.
        if (!group || file == kIndexPage || file.contains(QLatin1Char(':')) || m_contentsOrder.contains(file))
            continue;
        auto* item = new QTreeWidgetItem(group);
        item->setText(0, plainTextOf(match.captured(3)).trimmed());
        item->setData(0, kPageRole, file);
        m_contentsOrder.append(file);
    }
    m_contents->expandAll();
}

QString HelpWindow::pageForContext(const QString& context)
{
    // "~BrowseCigars" loses its tilde and becomes "BrowseCigars.html"; if no such page exists the
    // index page is returned instead.
    QString name = context.trimmed();
    while (name.startsWith(QLatin1Char('~')))
        name.remove(0, 1);
    // A context is a bare name; anything else (a path, an extension) is not one of ours.
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!bare.match(name).hasMatch())
        return kIndexPage;
    const QString file = name + QStringLiteral(".html");
    return QFile::exists(kHelpRoot + file) ? file : kIndexPage;
}

void HelpWindow::showContext(const QString& context)
{
    // Clearing a filled search field fires textChanged, and runSearch then puts the contents tree
    // back in view.
    m_search->clear();
    showPage(pageForContext(context));
    bringToFront();
}

void HelpWindow::showContents()
{
    m_search->clear();
    showPage(kIndexPage);
    bringToFront();
    m_contents->setFocus();
}

void HelpWindow::showSearch()
{
    bringToFront();
    m_search->setFocus();
    m_search->selectAll();
}

void HelpWindow::showHowTo()
{
    m_search->clear();
    showPage(kHowToPage);
    bringToFront();
}

QString HelpWindow::currentPage() const
{
    // The source is a URL such as "qrc:/help/BrowseCigars.html"; only the last part of its path is
    // the page name.
    return QFileInfo(m_browser->source().path()).fileName();
}

QStringList HelpWindow::pagesMatching(const QString& text) const
{
    const QStringList words = text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Without this test an empty search would match every page, because all_of is true for an
    // empty list.
    if (words.isEmpty())
        return {};
    QStringList found;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        // Words match as substrings in any order: "Box  cigar" becomes "box" and "cigar", and
        // "box" also finds a page that only has "boxes".
        const bool all = std::all_of(words.cbegin(), words.cend(),
                                     [&](const QString& w) { return it.value().text.contains(w); });
        if (all)
            found.append(it.key());
    }
    // QHash iterates in no fixed order, so the matches are sorted by title to give a stable list.
    std::sort(found.begin(), found.end(), [this](const QString& a, const QString& b) {
        return m_pages.value(a).title.localeAwareCompare(m_pages.value(b).title) < 0;
    });
    return found;
}

QStringList HelpWindow::contentsPages() const
{
    return m_contentsOrder;
}

void HelpWindow::runSearch(const QString& text)
{
    // Blocked while the list is emptied and refilled, so that a passing change of current item
    // cannot load a page. Each way out of this method must unblock again, or the results would
    // stop responding.
    m_results->blockSignals(true);
    m_results->clear();
    if (text.trimmed().isEmpty()) {
        m_results->blockSignals(false);
        m_navigation->setCurrentWidget(m_contents);
        return;
    }
    const QStringList pages = pagesMatching(text);
    for (const QString& file : pages) {
        auto* item = new QListWidgetItem(m_pages.value(file).title, m_results);
        item->setData(kPageRole, file);
    }
    if (pages.isEmpty()) {
        auto* none = new QListWidgetItem(tr("No page contains these words."), m_results);
        none->setFlags(Qt::NoItemFlags);
    }
    m_results->blockSignals(false);
    m_navigation->setCurrentWidget(m_results);
}

void HelpWindow::showPage(const QString& page)
{
    const QUrl url(QStringLiteral("qrc:/help/") + page);
    // Setting the same source again would reload the page and lose the reader's scroll position.
    if (m_browser->source() != url)
        m_browser->setSource(url);
}

// Keeps the contents tree on the page on show, also after following a link.
void HelpWindow::syncContents(const QUrl& source)
{
    // The page name is tested for being empty because group headings hold an empty page too and
    // would otherwise match.
    const QString page = QFileInfo(source.path()).fileName();
    QTreeWidgetItem* match = nullptr;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        if (!page.isEmpty() && (*it)->data(0, kPageRole).toString() == page) {
            match = *it;
            break;
        }
    }
    // Without the block, setCurrentItem would fire currentItemChanged and call showPage from
    // inside the browser's own change of source. A page absent from the tree, such as the index,
    // leaves no item current.
    m_contents->blockSignals(true);
    m_contents->setCurrentItem(match);
    if (!match)
        m_contents->clearSelection();
    m_contents->blockSignals(false);
}

void HelpWindow::bringToFront()
{
    // show would leave a minimised window minimised, so that case needs showNormal.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace tbx
