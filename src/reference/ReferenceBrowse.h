#pragma once
#include "runtime/EditInPlaceConfig.h"
#include "runtime/ProcedureWindow.h"

#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tbx {

class BrowseModel;
class BrowseView;
class EditInPlace;
struct TableDef;

// How one reference list window looks and behaves; each window fills one in.
struct ReferenceBrowseDesign
{
    enum class Locator {
        None,
        Entry, // a search entry: on leaving it, the first entry at or after its text, ignoring case
        FirstLetter, // a character typed in the list: the first entry beginning with it, ignoring case
    };

    QString title;
    QString icon; // resource image name
    QString helpContext; // empty: "~" + procedure
    QSize designSize; // dialog units; the window is never smaller
    const TableDef* table = nullptr;
    QString field; // the one field listed and edited
    QString key; // the list's order; empty for the order of the records in the file
    QString header;
    int indent = 2;
    Locator locator = Locator::None;
    QString prompt, entryMessage; // Locator::Entry
    QString listMessage;
    bool globeButton = false; // a picture button before the prompt, without action
    bool toolboxButton = true; // hidden, kept in the order of the controls
    bool helpButton = false; // hidden
    QString closeText = QStringLiteral("&Close");
    // Ending an edit in place: Tab past the last column, Enter, leaving the list, Up or Down.
    int tabAction = EditAction::Save;
    int enterAction = EditAction::Save;
    int focusLossAction = EditAction::Discard;
    int arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
};

// A window over one reference table (brands, brand names, countries, shapes, wrapper types): the
// entries in one resizable column, edited in place (Insert, Change, a double click), deleted after
// "Confirm Delete" through the table's relation manager so that the cigars using an entry follow
// the relation rules, found by a locator.
class ReferenceBrowse : public ProcedureWindow
{
    Q_OBJECT
public:
    ReferenceBrowse(const QString& procedure, const ReferenceBrowseDesign& design);
    ~ReferenceBrowse() override;

    const ReferenceBrowseDesign& design() const { return m_design; }
    BrowseView* view() const { return m_view; }
    BrowseModel* model() const { return m_model; }
    EditInPlace* editInPlace() const { return m_edit; }
    QLineEdit* locatorEntry() const { return m_entry; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }
    int field() const { return m_field; }

    // Deletes the highlighted entry after asking; false when nothing was deleted.
    bool deleteCurrent();

protected:
    bool init() override;
    void kill() override;
    bool okToClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void locateEntry();
    void updateButtons();

    ReferenceBrowseDesign m_design;
    int m_field = -1;
    bool m_tablesOpen = false;
    BrowseModel* m_model = nullptr;
    BrowseView* m_view = nullptr;
    EditInPlace* m_edit = nullptr;
    QToolButton* m_globe = nullptr;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_entry = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_toolbox = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_help = nullptr;
};

} // namespace tbx
