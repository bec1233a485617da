#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace tbx {

// The data files' keys derived ahead, on a thread of its own, from the moment the program's
// connection is made: deriving a file's key from its password takes SQLCipher a tenth of a second
// or more, which the window thread would otherwise spend at the first use of each file (opening a
// window, a list's reader, a report). A key found here is used only while the file still has the
// salt it was derived with; otherwise the file opens with its password as before.
class KeyWarmup
{
public:
    KeyWarmup() = default;
    ~KeyWarmup() { stop(); }
    KeyWarmup(const KeyWarmup&) = delete;
    KeyWarmup& operator=(const KeyWarmup&) = delete;

    // Derives the key of each file from `password`, one after the other.
    void start(const QStringList& paths, const QString& password);
    // Ends the derivation (at the next file) and forgets every key.
    void stop();
    // The raw key ("x'...'") of the file, when it was derived for the salt the file has now.
    QString keyFor(const QString& path);

private:
    struct Derived
    {
        QByteArray salt;
        QString key;
    };
    std::thread m_thread;
    std::mutex m_mutex; // guards m_keys
    QHash<QString, Derived> m_keys;
    std::atomic<bool> m_stop{false};
};

} // namespace tbx
