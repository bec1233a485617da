#pragma once
#include "dictionary/BatchInserter.h"
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <QList>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tbx {

class BatchInserter;
class BrowseModel;
class BrowseView;
class BusyNote;
class ColumnSorter;
class RowMarker;
class ResizeKeeper;

// What makes one cigar multi-select differ from another: the humidor selection and the purchase
// selection are the same window (controls, list, sorting, typed queries, marking) with their own
// caption, names of saved settings and Select action.
struct CigarMultSelectSetup
{
    // Procedure name: the INI section of the placement and of the list's settings.
    QString procedure = QStringLiteral("CigarMultSelect");
    QString title;
    QString helpContext = QStringLiteral("CigarMultSelect");
    // The saved-query file, shared by the humidor and purchase selections.
    QString queryFile = QStringLiteral("QUERY6.TPS");
    // Family of the check box and the buttons; empty keeps the window's font.
    QString buttonFont;
    // Tables kept open while the window is (the file the Select action writes to).
    std::vector<const TableDef*> tables;
    // The Select action, given the marked cigars' numbers in list order. True closes the window with
    // the response completed; false keeps it open with its marks.
    std::function<bool(const QList<qint32>& cigars, QWidget* window)> select;
    // The same action set-wise, for many marked rows: the lines it adds (a record for each marked
    // cigar, the cigar's number in its field), written off the window thread in one transaction
    // with progress and Cancel. `selected` then gets the outcome; true closes the window. Without
    // them every Select takes `select`.
    std::function<BatchInserter::Target()> batchTarget;
    std::function<bool(const BatchInserter::Result& result, QWidget* window)> selected;
};

// A filterable, sortable list of the whole dossier in which the user marks any number of cigars;
// Select hands the marked ones to the window's action. The highlighted row is marked, and so is
// every row the arrow keys pass; a reading of the list (re-sort, filter) clears the marks.
//
// The humidor selection: CigarMultSelect(reference), run with the request SelectRecord. Its Select
// puts every marked cigar into that humidor with zero quantities and closes; a cigar already there
// keeps its line. The purchase selection builds its own setup:
//
//     CigarMultSelectSetup s;
//     s.procedure = "SelectCigarsForPurchase";
//     s.title = "Cigars Purchased from ...";
//     s.buttonFont = "Arial Narrow";
//     s.tables = {&PurchaseLine::tableDef()};
//     s.select = [upi, location](const QList<qint32>& cigars, QWidget*) { ...add lines...; return false; };
//     runChild(new CigarMultSelect(std::move(s)), SelectRecord, ...);
class CigarMultSelect : public ProcedureWindow
{
    Q_OBJECT
public:
    enum Column { ColBrand, ColName, ColShape, ColWrapperType, ColOrigin, ColRanking, ColumnCount };
    static constexpr int DesignWidth = 323; // dialog units
    static constexpr int DesignHeight = 169;

    // The humidor selection for the humidor with that reference.
    explicit CigarMultSelect(const QString& humidorReference);
    explicit CigarMultSelect(CigarMultSelectSetup setup);
    ~CigarMultSelect() override;

    static CigarMultSelectSetup humidorSetup(const QString& humidorReference);
    // Gives each cigar a contents line in the humidor, with zero quantities, in one transaction; a
    // cigar already there is left out without a word. Another station's lock is waited out for the
    // lock-recover time; any other refusal, or a lock held longer, adds nothing and is reported. The
    // number of lines added, or -1 when nothing could be added.
    static int addToHumidor(const QString& humidorReference, const QList<qint32>& cigars);
    // Tells the user why a set-wise Select added nothing (the store's cause, or "Transaction cancelled").
    static void reportSelectFailure(const TableDef& table, const BatchInserter::Result& result);

    const CigarMultSelectSetup& setup() const { return m_setup; }
    // The marked cigars' numbers in list order.
    QList<qint32> markedCigars();
    // More marked rows than this (or all of a longer list) are added set-wise, off the window thread.
    static constexpr int DirectSelectLimit = 500;
    // A set-wise Select under way: its inserter (its progress, Cancel), nullptr otherwise.
    BatchInserter* selecting() const { return m_inserter; }
    BusyNote* busyNote() const { return m_busy; }
    // Rows per batch of a set-wise Select, and a call on the inserter's thread after each (tests).
    void setSelectBatching(int rows, std::function<void(qint64 written)> hook)
    {
        m_batchRows = rows;
        m_batchHook = std::move(hook);
    }
    void cancelSelecting();

signals:
    // A set-wise Select has ended: added, cancelled, or refused.
    void selectingEnded(bool ok, bool cancelled);

public:
    BrowseModel* model() const { return m_model; }
    BrowseView* list() const { return m_list; }
    ColumnSorter* tools() const { return m_tools; }
    RowMarker* marking() const { return m_marks; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* helpButton() const { return m_help; }
    QComboBox* queryBox() const { return m_queryBox; }
    QLineEdit* searchEntry() const { return m_search; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QCheckBox* storeQueryBox() const { return m_store; }
    QToolButton* clearQueryButton() const { return m_clearQuery; }
    QToolButton* removeQueryButton() const { return m_removeQuery; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }

protected:
    bool init() override;
    void kill() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void buildList();
    void updateButtons();
    void selectMarked();
    bool selectsSetWise() const;
    void startSelecting();
    void selectingFinished();

    CigarMultSelectSetup m_setup;
    std::vector<const TableDef*> m_opened;
    BrowseModel* m_model = nullptr;
    BrowseView* m_list = nullptr;
    ColumnSorter* m_tools = nullptr;
    RowMarker* m_marks = nullptr;
    ResizeKeeper* m_sizes = nullptr;
    QLabel* m_hygro = nullptr;
    QToolButton* m_clearQuery = nullptr;
    QToolButton* m_removeQuery = nullptr;
    QCheckBox* m_store = nullptr;
    QLabel* m_queryPrompt = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QLabel* m_searchPrompt = nullptr;
    QComboBox* m_queryBox = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_help = nullptr;
    BatchInserter* m_inserter = nullptr;
    BusyNote* m_busy = nullptr;
    int m_batchRows = 0;
    std::function<void(qint64)> m_batchHook;
};

} // namespace tbx
