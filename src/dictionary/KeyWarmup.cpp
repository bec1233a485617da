/*
 * Derives the files' keys on a worker thread and stores each with its salt. keyFor() hands a key
 * out only while the file still starts with that salt. Otherwise, or before the key is ready, it
 * returns an empty string.
 */
#include "KeyWarmup.h"
#include "FolderRekey.h"
#include "SecureFiles.h"

#include <QFile>

namespace tbx {

namespace {

QByteArray saltOf(const QString& path)
{
    // SQLCipher keeps a database's salt in its first 16 bytes.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

} // namespace

void KeyWarmup::start(const QStringList& paths, const QString& password)
{
    // Joins the earlier worker first: assigning to a joinable std::thread ends the program.
    stop();
    m_stop = false;
    m_thread = std::thread([this, paths, pw = password.toUtf8()]() mutable {
        for (const QString& path : paths) {
            if (m_stop)
                break;
            QByteArray salt;
            QString key = FolderRekey::deriveKey(path, pw, &salt);
            if (key.isEmpty())
                continue;
            // Locked only for the insert, so keyFor() need not wait out a derivation.
            std::lock_guard lock(m_mutex);
            m_keys.insert(path, {salt, key});
            SecureFiles::wipe(key);
        }
        SecureFiles::wipe(pw);
    });
}

void KeyWarmup::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    for (Derived& d : m_keys)
        SecureFiles::wipe(d.key);
    m_keys.clear();
}

QString KeyWarmup::keyFor(const QString& path)
{
    Derived d;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_keys.constFind(path);
        if (it == m_keys.constEnd())
            return {};
        d = it.value();
    }
    // A file replaced since (a restore, a password change by another station) has a salt of its own.
    return saltOf(path) == d.salt ? d.key : QString();
}

} // namespace tbx
