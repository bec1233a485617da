#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tbx {

class FormFields;
class MemoEdit;
class PictureLineEdit;

// "Cigar Contact Information": the form on one location (a shop, dealer or other contact). Any
// window can run it with a request and a record:
//
//     auto* form = new UpdateLocations;
//     Location typed;                       // insert: what the new location starts with
//     typed.NAME = nameTypedInTheList;
//     form->setRecord(typed);
//     connect(form, &UpdateLocations::stored, this, [this](const Location& l) { pick(l.CODE); });
//     runChild(form, InsertRecord, [this](Response r) { ... });
//
// For a change or a delete the record is the location to change or delete, read again from the
// store by its record position (or by its code when it has none). The frame's registry has it as "UpdateLocations"; a window that
// starts it by name casts the result to set the record.
//
// Insert writes a new location, change rewrites it and carries a new code into the purchases (the
// relation does); a code that another location has is refused with "Duplicate Key Error" and the
// form stays open with the entries as typed. The code is taken in upper case, at most five
// characters; code and name must not be empty. Delete asks "Confirm Delete" without showing the form
// (saying how many purchases and purchase lines go with the location when it has any) and deletes
// along the relations. Ctrl+' in any data field copies that field from the location last saved by
// this form during this run. Cancel writes nothing.
class UpdateLocations : public ProcedureWindow
{
    Q_OBJECT
public:
    UpdateLocations();
    ~UpdateLocations() override;

    static QString designTitle() { return QStringLiteral("Cigar Contact Information"); }
    static constexpr int DesignWidth = 263; // dialog units
    static constexpr int DesignHeight = 174;
    // The history record of this form: the location last confirmed with OK during this run.
    static Location& history();

    // The record the form starts from (before it opens).
    void setRecord(const Location& record) { LOC = record; }
    // The record being edited; after completion the location as stored (for a delete, as it was).
    const Location& record() const { return LOC; }

    FormFields& fields() const { return *m_fields; }
    QWidget* control(const QString& field) const;
    PictureLineEdit* entry(const QString& field) const;
    QTabWidget* sheet() const { return m_sheet; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The location was written (insert or change), as stored; emitted before the form closes.
    void stored(const tbx::Location& location);

protected:
    bool init() override;
    void kill() override;

private:
    QWidget* buildGeneralTab();
    QWidget* buildNotesTab();
    QWidget* buildCodeEntry();
    void accept();
    bool readCurrent();
    bool deleteLocation();
    bool requireEntry(const QString& field, const QString& what);
    void closeFiles();

    Location LOC;
    FormFields* m_fields = nullptr;
    bool m_filesOpen = false;
    QTabWidget* m_sheet = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tbx
