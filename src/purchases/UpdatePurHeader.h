#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <map>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace tbx {

class FormFields;
class MemoEdit;
class PictureSpinBox;
class PurchaseLineList;

// "Purchase History": the form of one purchase. The caller has the purchase in its buffer: for an
// insert the new purchase reserved (numbered and stored) with its shop already set, for a change or
// delete the highlighted one:
//
//     runChild(new UpdatePurHeader(PUR), InsertRecord, [this](Response r) { ... });
//
// It shows the shop's address and store details (read from the location the purchase names; the
// form never writes it), the date, the notes and the lines bought, edited in place. "Add to
// Purchase" runs the cigar selection, which writes its lines at once; OK writes the header. Cancel
// of a new purchase removes it with its lines, asking first when its date or notes were changed or
// lines were added; Cancel of an existing purchase keeps its stored header and every line as written.
// A delete request does not show the form: it asks "Confirm Delete" and deletes the purchase and
// its lines.
class UpdatePurHeader : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit UpdatePurHeader(PurchaseHeader& buffer);
    ~UpdatePurHeader() override;

    static QString designTitle() { return QStringLiteral("Purchase History"); }
    static PurchaseHeader& history();

    const PurchaseHeader& record() const { return PUR; }
    const Location& location() const { return m_loc; }
    FormFields& fields() const { return *m_fields; }
    PictureSpinBox* dateEntry() const { return m_date; }
    MemoEdit* notesBox() const { return m_notes; }
    PurchaseLineList* lines() const { return m_lines; }
    QTabWidget* sheet() const { return m_sheet; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* statusZone() const { return m_modeZone; }
    // The shown value of a shop detail ("LOC:CITY").
    QString shownDetail(const QString& field) const;

    // "Add to Purchase": false when the date refused it or a child is open.
    bool addToPurchase();
    void openCalendar();

protected:
    bool init() override;
    void kill() override;
    bool okToClose() override;
    bool event(QEvent* e) override;

private:
    QWidget* buildLinesTab();
    QWidget* buildNotesTab();
    QWidget* buildShopDetails();
    void showShop();
    void extendTitle();
    void updateButtons();
    void accept();
    bool headerChanged() const;
    void closeFiles();

    PurchaseHeader& m_buffer;
    PurchaseHeader PUR;
    PurchaseHeader m_primed;
    Location m_loc;
    FormFields* m_fields = nullptr;
    bool m_filesOpen = false;
    bool m_reserved = false;
    bool m_cancelAsked = false;

    PictureSpinBox* m_date = nullptr;
    MemoEdit* m_notes = nullptr;
    PurchaseLineList* m_lines = nullptr;
    QTabWidget* m_sheet = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    std::map<QString, QLabel*> m_details;
    QPlainTextEdit* m_url = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_modeZone = nullptr;
    QLabel* m_tipZone = nullptr;
};

} // namespace tbx
