#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace tbx {

// The program's help viewer: one top-level window shared by every window of the program.
// Pages are the HTML files compiled in under :/help/; index.html gives the contents.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    static HelpWindow* instance();

    // A window's help context, such as "~BrowseCigars"; an unknown context shows the contents page.
    void showContext(const QString& context);
    void showContents();
    void showSearch();
    void showHowTo();

    // The file name of the page on show, such as "BrowseCigars.html".
    QString currentPage() const;
    // File names of the pages that contain every word of the text, case-insensitively.
    QStringList pagesMatching(const QString& text) const;
    // File names of the pages linked from the contents page, in contents order.
    QStringList contentsPages() const;

    static QString pageForContext(const QString& context);

private:
    explicit HelpWindow(QWidget* parent = nullptr);

    void loadPages();
    void buildContents();
    void showPage(const QString& page);
    void bringToFront();
    void runSearch(const QString& text);
    void syncContents(const QUrl& source);

    struct Page
    {
        QString title;
        QString text; // plain text, lower case, for searching
    };

    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QStackedWidget* m_navigation = nullptr;
    QTextBrowser* m_browser = nullptr;
    QHash<QString, Page> m_pages;
    QStringList m_contentsOrder;

    static QPointer<HelpWindow> s_instance;
};

} // namespace tbx
