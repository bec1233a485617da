/*
 * Keeps the table of messages and turns an id into something shown to the user, plus a Level that
 * tells the caller whether to go on. An operation first sets the placeholders its message needs,
 * then calls throwMessage(), which looks the id up, fills in the text and hands it to show().
 * There the presenter, or stderr when none is set, delivers it, and a fatal message then runs the
 * fatal handler or exits. Placeholders stay set until they are overwritten or cleared, so a
 * message can pick up a value left by an earlier operation.
 */
#include "ErrorManager.h"

#include <cstdio>
#include <cstdlib>

namespace tbx {

namespace {

// The system's message table.
const Message kMessages[] = {
    {Msg::InsertError, Level::Notify, QStringLiteral("Record Insert Error"),
     QStringLiteral("An error was experienced during the creation of a record. Error: %ErrorText.")},
    {Msg::RecordChanged, Level::Notify, QStringLiteral("Record Was Not Updated"),
     QStringLiteral("This record was changed by another station.")},
    {Msg::RecordChangedLong, Level::Notify, QStringLiteral("Record Was Not Updated"),
     QStringLiteral("This record was changed by another station. Those changes will now be displayed. Use the "
                    "Ditto Button or Ctrl+' to recall your changes.")},
    {Msg::ConfirmDelete, Level::User, QStringLiteral("Confirm Delete"),
     QStringLiteral("Are you sure you want to delete the highlighted record?")},
    {Msg::DeleteError, Level::Notify, QStringLiteral("Record was not deleted"),
     QStringLiteral("An error (%ErrorText) was experienced when deleting a record from the %File file.")},
    {Msg::DuplicateKey, Level::Notify, QStringLiteral("Duplicate Key Error"),
     QStringLiteral("Adding this record creates a duplicate entry for the key: %Message")},
    {Msg::RangeError, Level::Notify, QStringLiteral("Range Error"),
     QStringLiteral("The value of %Field must be between %Message.")},
    {Msg::RangeErrorBelow, Level::Notify, QStringLiteral("Range Error"),
     QStringLiteral("The value of %Field must be lower than %Message.")},
    {Msg::TransactionCancelled, Level::Notify, QStringLiteral("Transaction cancelled"),
     QStringLiteral("Error: (%ErrorText) attempting to frame the transaction on %File.")},
    {Msg::UpdateError, Level::Notify, QStringLiteral("Record was not updated"),
     QStringLiteral("An error (%ErrorText) was experienced when making changes to the %File file.")},
    {Msg::AutoIncError, Level::User, QStringLiteral("Auto Increment Error"),
     QStringLiteral("Attempts to automatically number this record have failed.  Error: %ErrorText. Try Again?")},
    {Msg::DeleteRetry, Level::User, QStringLiteral("Record Delete Error"),
     QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?")},
    {Msg::AccessDenied, Level::Notify, QStringLiteral("Access Denied"),
     QStringLiteral("Could not get write access to %File so trying read-only.")},
    {Msg::CreateError, Level::Fatal, QStringLiteral("File Creation Error"),
     QStringLiteral("Error: (%ErrorText) creating %File.")},
    {Msg::OpenError, Level::Fatal, QStringLiteral("File Access Error"),
     QStringLiteral("File (%File) could not be opened.  Error: %ErrorText.")},
    {Msg::InvalidKey, Level::Notify, QStringLiteral("Invalid Key"),
     QStringLiteral("%File key file is invalid. Key must be rebuilt.")},
    {Msg::KeyNotBuilt, Level::Fatal, QStringLiteral("Key was not built"),
     QStringLiteral("Error: (%ErrorText) repairing key for %File.")},
    {Msg::UseBeforeOpen, Level::Program, QStringLiteral("File Usage Error"),
     QStringLiteral("Attempt to use file (%File) before it was opened")},
    {Msg::ConfigurationError, Level::Notify, QStringLiteral("Configuration Error"),
     QStringLiteral("File Error Accessing the configuration File!!!")},
    {Msg::AddNewRecord, Level::User, QStringLiteral("Add New Record?"),
     QStringLiteral("Record match not found, do you wish to add a new one?")},
    {Msg::InvalidRequest, Level::Notify, QStringLiteral("Invalid Request"),
     QStringLiteral("This form cannot be used to insert a record")},
    {Msg::NoRecords, Level::Notify, QStringLiteral("No Records"),
     QStringLiteral("There are no records available to process.")},
    {Msg::QueryError, Level::Notify, QStringLiteral("Query Error"), QStringLiteral("%Message")},
    {Msg::FetchError, Level::Notify, QStringLiteral("Record Retrieval Error"),
     QStringLiteral("An error (%ErrorText) was experienced when reading the %File file.")},
    {Msg::DiskFull, Level::Notify, QStringLiteral("Disk Full"),
     QStringLiteral("There is no room left to write to the %File file (%ErrorText). Nothing was saved; make room "
                    "on the disk and try again.")},
    {Msg::ReadOnlyFile, Level::Notify, QStringLiteral("File Is Read-Only"),
     QStringLiteral("The %File file cannot be written (%ErrorText): the file or its folder is read-only. Nothing "
                    "was saved.")},
    {Msg::DamagedFile, Level::Notify, QStringLiteral("Damaged File"),
     QStringLiteral("The %File file is damaged (%ErrorText). Nothing was saved; restore the file from a backup.")},
};

// Begins with two spaces because show() appends it straight after the message's last sentence.
const QString kFatalSuffix = QStringLiteral("  Press OK to end this application");

} // namespace

// Loads the table here, so the first call of instance() already yields a manager that can look up
// messages.
ErrorManager::ErrorManager()
{
    init();
}

ErrorManager& ErrorManager::instance()
{
    // Built on the first call and shared from then on. C++ guards the construction against
    // concurrent first calls, but the members themselves have no lock.
    static ErrorManager manager;
    return manager;
}

void ErrorManager::init()
{
    // Emptying the map first means a second init() also drops what addMessage() put in or
    // replaced.
    m_messages.clear();
    for (const Message& m : kMessages)
        m_messages[m.id] = m;
}

// Forgets the procedure names and placeholders only. The message table, the presenter, the fatal
// handler and the last shown text survive, so messages can still be thrown afterwards.
void ErrorManager::kill()
{
    m_procedures.clear();
    clearPlaceholders();
}

void ErrorManager::clearPlaceholders()
{
    m_file.clear();
    m_errorText.clear();
    m_fileError.clear();
    m_field.clear();
    m_message.clear();
    // The codes go back to 0 together with their texts, so an old number cannot appear beside a
    // new text.
    m_errorCode = m_fileErrorCode = 0;
}

// The pointer refers to the map's own entry. It survives later additions, because std::map does
// not move its nodes, but init() invalidates it.
const Message* ErrorManager::message(int id) const
{
    auto it = m_messages.find(id);
    return it == m_messages.end() ? nullptr : &it->second;
}

// With the error text "disk I/O error" and code 10, "Error: %ErrorText." becomes "Error: disk I/O
// error (10).", while %Error gives the text alone. An empty error text leaves %ErrorText empty,
// without a stray "(0)".
QString ErrorManager::substitute(const QString& text) const
{
    // Longer names first, so "%FileErrorCode" is not read as "%File" followed by "ErrorCode".
    const QString errorText = m_errorText.isEmpty() ? QString()
                                                    : QStringLiteral("%1 (%2)").arg(m_errorText).arg(m_errorCode);
    const std::pair<QString, QString> table[] = {
        {QStringLiteral("%FileErrorCode"), QString::number(m_fileErrorCode)},
        {QStringLiteral("%FileError"), m_fileError},
        {QStringLiteral("%File"), m_file},
        {QStringLiteral("%ErrorText"), errorText},
        {QStringLiteral("%ErrorCode"), QString::number(m_errorCode)},
        {QStringLiteral("%Error"), m_errorText},
        {QStringLiteral("%Message"), m_message},
        {QStringLiteral("%Field"), m_field},
        {QStringLiteral("%Procedure"), procedure()},
        {QStringLiteral("%Previous"), m_lastText},
    };
    // One pass over the text, so a value that itself holds "%File" is not replaced again.
    QString out;
    // Only a guess that saves reallocations; the string still grows when the values are longer.
    out.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size();) {
        bool matched = false;
        // A percent sign that starts no known name falls through and is copied as it is, so "50%
        // done" stays unchanged. Names are matched with their exact case.
        if (text.at(i) == u'%') {
            for (const auto& [name, value] : table) {
                if (QStringView(text).mid(i).startsWith(name)) {
                    out += value;
                    i += name.size();
                    matched = true;
                    // The first match wins, which is what makes the order of the table matter.
                    break;
                }
            }
        }
        if (!matched)
            out += text.at(i++);
    }
    return out;
}

Level ErrorManager::throwMessage(int id)
{
    const Message* m = message(id);
    if (!m) {
        // An unknown id is still shown, with its number, and stops the caller as a program fault
        // would.
        show(Level::Program, QStringLiteral("Unknown Error"), QStringLiteral("Unknown error message %1").arg(id));
        return Level::Program;
    }
    // Returns before show(), so a benign message leaves the last title and text untouched.
    if (m->level == Level::Benign)
        return Level::Benign;
    // The text is filled in before show() overwrites m_lastText, so %Previous still means the
    // message before this one.
    const Answer a = show(m->level, m->title, substitute(m->text));
    // Yes is turned into Benign, so callers need one test for "continue". No, or an Ok from the
    // presenter, comes back as User and stops them.
    if (m->level == Level::User)
        return a == Answer::Yes ? Level::Benign : Level::User;
    return m->level;
}

Answer ErrorManager::show(Level level, const QString& title, const QString& text)
{
    const QString shown = level == Level::Fatal ? text + kFatalSuffix : text;
    // Stored before presenting, so the presenter can already read them through lastTitle() and
    // lastText(). The stored text includes the fatal suffix.
    m_lastTitle = title;
    m_lastText = shown;
    Answer a = Answer::Ok;
    if (m_presenter) {
        a = m_presenter->present(level, title, shown, 0);
    } else {
        // With no presenter nobody can answer, so a question counts as No and the action it asks
        // about does not go ahead.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(shown));
        a = level == Level::User ? Answer::No : Answer::Ok;
    }
    // A handler that returns lets show() return as well, so callers must still act on a Fatal
    // level.
    if (level == Level::Fatal) {
        if (m_fatal)
            m_fatal();
        else
            std::exit(EXIT_FAILURE);
    }
    return a;
}

// Uses the same handler or exit as a fatal message, but shows nothing and leaves the last text
// alone.
void ErrorManager::halt()
{
    if (m_fatal)
        m_fatal();
    else
        std::exit(EXIT_FAILURE);
}

// The newest name is last, and that is the one procedure() reports. The same name may be
// registered more than once.
void ErrorManager::registerProcedure(const QString& name)
{
    m_procedures.append(name);
}

void ErrorManager::unregisterProcedure(const QString& name)
{
    // Searches from the end, so one call undoes the latest registration of that name, and names
    // may leave in any order. With A, B, A registered, unregistering A leaves A, B. An unknown
    // name is ignored.
    const qsizetype i = m_procedures.lastIndexOf(name);
    if (i >= 0)
        m_procedures.removeAt(i);
}

} // namespace tbx
