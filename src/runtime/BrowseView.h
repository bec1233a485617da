#pragma once
#include "BrowseState.h"
#include "TwoLineLayout.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMenu;
class QScrollBar;
class QStyledItemDelegate;
class QTableView;

namespace tbx {

class BrowseHeader;
class BrowseModel;
class BrowseTable;
class TwoLineDelegate;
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
//
// A list can show each record on two lines (setTwoLineLayout): the columns placed on a second line
// lose their own sections and are drawn, header and values, under the section that holds them; a
// click on such a header reports that column, and the sort indicator stands beside its header.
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
    int sortIndicatorColumn() const { return m_sortColumn; }
    Qt::SortOrder sortIndicatorOrder() const { return m_sortOrder; }
    void setMarkingByClicks(bool on) { m_markByClicks = on; }

    // Shows each record on two lines as the layout places the model's columns (set after setModel).
    void setTwoLineLayout(const TwoLineLayout& layout);
    // Null for a list of one-line rows.
    const TwoLineLayout* twoLineLayout() const { return m_twoLines.isEmpty() ? nullptr : &m_twoLines; }
    // The model column drawn at a point of the table's viewport (a second-line slot or a section),
    // -1 outside the columns.
    int columnAt(const QPoint& viewportPos) const;
    // Where a column's value stands in a shown row, in the viewport's coordinates (its line and slot).
    QRect valueRect(int row, int column) const;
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
    // From the destructor, while the table and its children are still whole: what watches them
    // lets go here (destroyed() comes only after Qt has taken them down).
    void aboutToBeDestroyed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class BrowseTable;
    void applyRowHeight();
    int headerColumnAt(int section, const QPoint& headerPos) const;
    void updateVisibleRows();
    void syncCurrent();
    void setHighlightRow(int row);
    void syncScrollBar();
    void onScrollAction(int action);
    void wheelRows(int rows);
    bool clickMark(const QPoint& pos, Qt::KeyboardModifiers modifiers);

    BrowseTable* m_table = nullptr;
    QScrollBar* m_bar = nullptr;
    QPointer<BrowseModel> m_model;
    bool m_syncing = false;
    int m_highlightRow = -1;
    bool m_markByClicks = true;
    qint64 m_anchorRowid = 0;
    QString m_filterText;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    TwoLineLayout m_twoLines;
    QStyledItemDelegate* m_indentDelegate = nullptr;
    TwoLineDelegate* m_twoLineDelegate = nullptr;
    BrowseHeader* m_header = nullptr;
    std::shared_ptr<CsvImportSetup> m_import;
};

} // namespace tbx
