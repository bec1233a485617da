#pragma once
#include "BrowseState.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMenu;
class QScrollBar;
class QTableView;

namespace tbx {

class BrowseModel;
class BrowseTable;
class IniManager;
struct CsvImportSetup;

// The list of a browse window: a table view over a BrowseModel that shows exactly the rows the
// model exposes, plus a scroll bar of its own that follows the model's key position. Every move
// (arrows, pages, Home/End, the wheel, the thumb) is a request to the model, which reads the rows
// it needs; so a million rows scroll like ten.
//
// The view has no policy: header clicks are reported (sorting is the tools' business), column
// swaps and widths are kept, Ctrl+click toggles a row's mark and Shift+click marks from the last
// clicked row, both through the model's marks, and can be switched off for lists that do not mark.
class BrowseView : public QWidget
{
    Q_OBJECT
public:
    explicit BrowseView(QWidget* parent = nullptr);
    ~BrowseView() override;

    void setModel(BrowseModel* model);
    BrowseModel* model() const { return m_model; }
    // The inner table, for the tools' event filters, delegates and context menus.
    QTableView* table() const;
    QScrollBar* scrollBar() const { return m_bar; }

    // Column widths of the model's columns (dialog units) in the view's font.
    void applyDesignWidths();
    void setSortIndicator(int column, Qt::SortOrder order);
    void clearSortIndicator();
    void setMarkingByClicks(bool on) { m_markByClicks = on; }
    bool markingByClicks() const { return m_markByClicks; }

    // Column order, widths in dialog units, the sort indicator and the filter text the tools keep here.
    BrowseState state() const;
    void applyState(const BrowseState& state);
    void setFilterText(const QString& text) { m_filterText = text; }
    QString filterText() const { return m_filterText; }
    void saveState(IniManager& ini, const QString& section, const QString& list = {}) const;
    // Applies the saved order and widths and returns the whole saved state (sort and filter are for
    // the tools to apply).
    BrowseState restoreState(const IniManager& ini, const QString& section, const QString& list = {});

    // The entries every list has on its right-click menu: "Export..." and, where the window allows it,
    // "Import...". A list without a menu of its own shows just these; a window that builds its own
    // menu opts in with one line: list->addListActions(menu);
    void addListActions(QMenu* menu);
    // Lets the user import a CSV file into the list's table (one line in the window:
    // m_list->setImportable(); the setup names pick-lists and defaults); the list reads anew after.
    void setImportable(const CsvImportSetup& setup);
    void setImportable();
    bool isImportable() const { return m_import != nullptr; }
    void openExport();
    void openImport();

    // Keyboard moves, also used by the inner table: Up, Down, PageUp, PageDown, Home, End.
    bool navigate(int key, Qt::KeyboardModifiers modifiers);

signals:
    void headerClicked(int column);
    void rowDoubleClicked(qint64 rowid);
    void columnsMoved();
    // A Ctrl or Shift click changed the marks.
    void marksClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class BrowseTable;
    void updateVisibleRows();
    void syncCurrent();
    void syncScrollBar();
    void onScrollAction(int action);
    void wheelRows(int rows);
    bool clickMark(const QPoint& pos, Qt::KeyboardModifiers modifiers);

    BrowseTable* m_table = nullptr;
    QScrollBar* m_bar = nullptr;
    QPointer<BrowseModel> m_model;
    bool m_syncing = false;
    bool m_markByClicks = true;
    qint64 m_anchorRowid = 0;
    QString m_filterText;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::shared_ptr<CsvImportSetup> m_import;
};

} // namespace tbx
