#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace tbx {

// The start-up's door to a data folder under its owner's own password: asks for the password (at
// most three times) and, once a file opens under it, hands it to the data layer. A folder under the
// delivered password opens without a question, as it always did. Nothing is created or written
// before the password is right.
class FolderUnlock
{
public:
    // Asks for the password; `triesLeft` counts this try. An empty answer with `*cancelled` set ends.
    using Asker = std::function<QString(int triesLeft, bool* cancelled)>;
    enum Outcome { Unlocked, Refused, Cancelled };

    static Outcome unlock(const QString& folder, const Asker& ask);
    // The question in a small dialog of its own (the frame is not there yet).
    static QString askWithDialog(int triesLeft, bool* cancelled);
    static constexpr int tries = 3;

    // The database server's password, when the server wants one and the user's pgpass file has
    // none: the data layer's question (DataSettings::askServerPassword) in the same small dialog.
    // Empty when cancelled; the caller uses it for the connection and wipes it.
    static QByteArray askServerPassword(const QString& user, const QString& server);
};

} // namespace tbx
