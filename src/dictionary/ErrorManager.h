#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace tbx {

// How a message is shown and what the caller does after it.
enum class Level {
    Benign = 0, // nothing shown
    User = 1, // a Yes/No question; Yes continues
    Program = 2, // a program fault, shown with OK; the operation is abandoned
    Fatal = 3, // shown with OK, then the program ends
    Notify = 5, // a message with OK; the operation is abandoned
};

enum class Answer { Ok, Yes, No };

// Ids of the system's message table. The data layer's own ids are kept as the message table numbers
// them; the others are named only.
namespace Msg {
enum : int {
    InsertError = 4,
    RecordChanged = 6,
    RecordChangedLong = 7,
    ConfirmDelete = 9,
    DeleteError = 11,
    DuplicateKey = 13,
    RangeError = 16,
    RangeErrorBelow = 17,
    TransactionCancelled = 21,
    UpdateError = 25,
    AutoIncError = 32,
    DeleteRetry = 33,
    // Opening files.
    AccessDenied = 100,
    CreateError,
    OpenError,
    InvalidKey,
    KeyNotBuilt,
    UseBeforeOpen,
    // Start-up, forms and lists.
    ConfigurationError,
    AddNewRecord,
    InvalidRequest,
    NoRecords,
    QueryError,
    FetchError,
    // Writes that cannot succeed by trying again.
    DiskFull,
    ReadOnlyFile,
    DamagedFile,
};
}

struct Message
{
    int id = 0;
    Level level = Level::Notify;
    QString title;
    QString text;
};

// Shows messages to the user; the program's presenter uses message boxes, tests answer from a script.
class ErrorPresenter
{
public:
    virtual ~ErrorPresenter() = default;
    // A question (Level::User) answers Yes or No; everything else answers Ok.
    virtual Answer present(Level level, const QString& title, const QString& text, int messageId) = 0;
};

// The process-wide error manager: the message table, the placeholders set by the operations, the
// registry of procedure names, and a presenter that shows what is thrown.
class ErrorManager
{
public:
    static ErrorManager& instance();

    void init(); // loads the system's message table
    void kill();

    void setPresenter(ErrorPresenter* presenter) { m_presenter = presenter; }
    ErrorPresenter* presenter() const { return m_presenter; }
    // Called after a fatal message has been confirmed; by default the program exits.
    void setFatalHandler(std::function<void()> handler) { m_fatal = std::move(handler); }

    // The placeholders; each operation sets what its message needs.
    void setFile(const QString& file) { m_file = file; }
    void setErrorText(const QString& text, int code)
    {
        m_errorText = text;
        m_errorCode = code;
    }
    void setFileError(const QString& text, int code)
    {
        m_fileError = text;
        m_fileErrorCode = code;
    }
    void setField(const QString& field) { m_field = field; }
    void setMessage(const QString& message) { m_message = message; }
    void clearPlaceholders();

    // Shows message `id` with its placeholders replaced. Returns Level::Benign when the caller may
    // continue (a question answered Yes, or a benign message), otherwise the message's level.
    Level throwMessage(int id);
    Level throwMessage(int id, const QString& message)
    {
        setMessage(message);
        return throwMessage(id);
    }
    Level throwFile(int id, const QString& file)
    {
        setFile(file);
        return throwMessage(id);
    }
    // Shows an ad-hoc message (a window's own text) through the same presenter.
    Answer show(Level level, const QString& title, const QString& text);

    // Ends the program the way a confirmed fatal message does.
    void halt();

    QString substitute(const QString& text) const;
    const Message* message(int id) const;
    void addMessage(const Message& m) { m_messages[m.id] = m; }

    // Procedure names: a window registers its name while it is open.
    void registerProcedure(const QString& name);
    void unregisterProcedure(const QString& name);
    QString procedure() const { return m_procedures.isEmpty() ? QString() : m_procedures.last(); }

    // The last shown title and text, for the log and for %Previous.
    QString lastTitle() const { return m_lastTitle; }
    QString lastText() const { return m_lastText; }

private:
    ErrorManager();
    std::map<int, Message> m_messages;
    ErrorPresenter* m_presenter = nullptr;
    std::function<void()> m_fatal;
    QString m_file, m_errorText, m_fileError, m_field, m_message;
    int m_errorCode = 0, m_fileErrorCode = 0;
    QStringList m_procedures;
    QString m_lastTitle, m_lastText;
};

inline ErrorManager& errors()
{
    return ErrorManager::instance();
}

} // namespace tbx
