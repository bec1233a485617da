#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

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
class ResizeKeeper;

// "Cigar Dealers and Contacts": every location (shop, dealer, contact) in two-line rows of five
// column groups, sorted by any of its ten columns, searched in the sort column and filtered by
// typed queries kept in "QUERY5.TPS"; Insert, Change and Delete run the location form.
//
// Clicking "Name" orders by name, then code (the name key would order by code first). In the list,
// Insert, Ctrl+Enter (or a double click) and Delete do what the three buttons do.
class BrowseLocations : public ProcedureWindow
{
    Q_OBJECT
public:
    // Model columns, in the order they are registered for sorting.
    enum Column {
        ColName,
        ColContact,
        ColAddress1,
        ColAddress2,
        ColCity,
        ColSt,
        ColZip,
        ColCountry,
        ColInternet,
        ColCode,
        ColumnCount
    };
    static constexpr int DesignWidth = 409; // dialog units
    static constexpr int DesignHeight = 222;
    // The Name column's own colour (BGR 0FF0000H).
    static constexpr qint32 NameColorValue = 0xFF0000;

    BrowseLocations();
    ~BrowseLocations() override;

    BrowseModel* model() const { return m_model; }
    BrowseView* list() const { return m_list; }
    ColumnSorter* tools() const { return m_tools; }

    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* helpButton() const { return m_help; }
    QComboBox* queryBox() const { return m_queryBox; }
    QLineEdit* searchEntry() const { return m_search; }
    QCheckBox* storeQueryBox() const { return m_store; }
    QToolButton* clearQueryButton() const { return m_clearQuery; }
    QToolButton* removeQueryButton() const { return m_removeQuery; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }

    // Runs the location form on the highlighted location (or a new one); false when it cannot start.
    bool runForm(Request request);

protected:
    bool init() override;
    void kill() override;
    // The list's keys: Insert, Ctrl+Enter and Delete do what the buttons do.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildList();
    void updateButtons();
    void afterForm();

    bool m_fileOpen = false;
    BrowseModel* m_model = nullptr;
    BrowseView* m_list = nullptr;
    ColumnSorter* m_tools = nullptr;
    ResizeKeeper* m_sizes = nullptr;
    QLabel* m_hygro = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QLabel* m_searchPrompt = nullptr;
    QToolButton* m_clearQuery = nullptr;
    QToolButton* m_removeQuery = nullptr;
    QCheckBox* m_store = nullptr;
    QLabel* m_queryPrompt = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_queryBox = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_help = nullptr;
};

} // namespace tbx
