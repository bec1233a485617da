#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tbx {

class FileDropCombo;
class FormFields;
class PictureSpinBox;

// "Cigar Master Info": the form on one cigar of the dossier. The caller loads the cigar into its
// buffer and runs the form with InsertRecord, ChangeRecord or DeleteRecord:
//
//     runChild(new UpdateCigars(CIG), ChangeRecord, [this](Response r) { ... CIG.rowid ... });
//
// Insert primes a new cigar (its number reserved at once) from the preferences; change edits the
// cigar as loaded; OK accepts every control, keeps a copy in the history record and saves through
// the file manager, whose field rules may refuse a value (the form then stays open with the focus
// on that field). On completion the buffer holds the saved cigar. Cancel and the close box write
// nothing and ask nothing; an insert's reserved record is removed again. A delete request does not
// show the form: it asks "Confirm Delete" and deletes through the cigar relations.
class UpdateCigars : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit UpdateCigars(Cigar& buffer);
    ~UpdateCigars() override;

    // What a new cigar starts with (the configured rank, gauge and length), the date aside.
    static void primeDefaults(Cigar& c);

    static QString designTitle() { return QStringLiteral("Cigar Master Info"); }
    // The history record of this form: the cigar last confirmed with OK during this run.
    static Cigar& history();

    // The record being edited (the caller's buffer gets it on completion).
    const Cigar& record() const { return CIG; }
    FormFields& fields() const { return *m_fields; }
    QWidget* control(const QString& field) const;
    FileDropCombo* combo(const QString& field) const;
    PictureSpinBox* spin(const QString& field) const;
    QTabWidget* sheet() const { return m_sheet; }
    QTabWidget* notesSheet() const { return m_notes; }
    QGroupBox* priceGroup() const { return m_priceGroup; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The calendar on the last-smoked field (its double click, and after its ditto).
    void openCalendar();

protected:
    bool init() override;
    void kill() override;

private:
    QWidget* buildGeneralTab();
    QWidget* buildOriginsTab();
    QWidget* buildNotesTab();
    QWidget* buildRatingsTab();
    void primeNewCigar();
    void extendTitle();
    void setUpCombos();
    void accept();
    void closeFiles();

    Cigar& m_buffer;
    Cigar CIG;
    FormFields* m_fields = nullptr;
    bool m_filesOpen = false;
    bool m_reserved = false;
    QTabWidget* m_sheet = nullptr;
    QTabWidget* m_notes = nullptr;
    QGroupBox* m_priceGroup = nullptr;
    QLabel* m_eachPrompt = nullptr;
    QLabel* m_boxPrompt = nullptr;
    PictureSpinBox* m_lastSmoked = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tbx
