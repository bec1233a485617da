#pragma once
#include "runtime/CsvImportWindow.h"
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tbx {

class BrowseModel;
class BrowseView;
class ColumnSorter;
class RowMarker;
class ResizeKeeper;

// The dossier: every cigar of the collection in sixteen columns, sorted by any column, searched in
// the sort column, filtered by typed queries or the query form, with the cigar form for insert,
// change and delete and the dossier sheet of the highlighted cigar.
class BrowseCigars : public ProcedureWindow
{
    Q_OBJECT
public:
    enum Column {
        ColBrand,
        ColName,
        ColWrapperType,
        ColOrigin,
        ColShape,
        ColRanking,
        ColGauge,
        ColLength,
        ColLastSmoked,
        ColTotalSingles,
        ColTotalBoxes,
        ColFiller1,
        ColFiller2,
        ColFiller3,
        ColBinder,
        ColWrapper,
        ColumnCount
    };
    static constexpr int DesignWidth = 441; // dialog units
    static constexpr int DesignHeight = 195;

    // The cigar form the buttons run on the window's cigar buffer (UpdateCigars); tests put a
    // stand-in here, and an empty function brings the real one back.
    using FormFactory = std::function<ProcedureWindow*(Cigar& buffer)>;
    static void setFormFactory(FormFactory factory);
    // The dossier sheet for one cigar (PrintDossierSheets); likewise.
    using PrintFunction = std::function<void(qint32 uci, QWidget* caller, std::function<void(int)> done)>;
    static void setPrintFunction(PrintFunction print);

    BrowseCigars();
    ~BrowseCigars() override;

    // Its first size: wide enough for every column of the list.
    QSize sizeHint() const override;

    // The dossier's import: the pick-lists of the cigar form and a new cigar's defaults.
    static CsvImportSetup importSetup();

    BrowseModel* model() const { return m_model; }
    BrowseView* list() const { return m_list; }
    ColumnSorter* tools() const { return m_tools; }
    RowMarker* marking() const { return m_marks; }
    const Cigar& buffer() const { return m_cig; }

    QPushButton* queryButton() const { return m_query; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* toolboxButton() const { return m_toolbox; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* closeButton() const { return m_close; }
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

private:
    void buildControls();
    void buildList();
    void runForm(Request request);
    void printSheet();
    void openQueryForm();
    void openStatistics();
    void updateButtons();
    void afterButton();

    Cigar m_cig;
    bool m_fileOpen = false;
    BrowseModel* m_model = nullptr;
    BrowseView* m_list = nullptr;
    ColumnSorter* m_tools = nullptr;
    RowMarker* m_marks = nullptr;
    ResizeKeeper* m_sizes = nullptr;
    int m_listDesignWidth = 0;
    QLabel* m_hygro = nullptr;
    QToolButton* m_clearQuery = nullptr;
    QToolButton* m_removeQuery = nullptr;
    QCheckBox* m_store = nullptr;
    QPushButton* m_query = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_toolbox = nullptr;
    QLabel* m_queryPrompt = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QLabel* m_searchPrompt = nullptr;
    QComboBox* m_queryBox = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace tbx
