/*
 * Copies the data folder on a worker thread while the window shows the progress. init() starts the
 * thread, which reports back through queued calls; finishRun() then joins it on the window's
 * thread, prunes old backups, emits done() and closes the window. The atomic m_cancelled is how
 * the window asks the worker to stop. takeNow() does the same copy and pruning in the caller's
 * thread.
 */
#include "BackupData.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/FolderBackup.h"
#include "runtime/IniManager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tbx {

namespace {
const QString kSection = QStringLiteral("Backup");

FolderRekey::Keys currentKeys()
{
    return FolderRekey::current();
}
} // namespace

BackupData::BackupData(QWidget* parent) : ProcedureWindow(QStringLiteral("BackupData"), parent)
{
    setWindowTitle(QStringLiteral("Backup"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(QStringLiteral("Copying the data files to %1 ...")
                            .arg(QDir::toNativeSeparators(FolderBackup::backupsFolder(db().folder()))),
                        this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    // A fraction of 0.375 shows as 375.
    m_bar->setRange(0, 1000);
    m_bar->setMinimumWidth(320);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_cancel);
    layout->addLayout(row);
    setCancelButton(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

BackupData::~BackupData()
{
    // The worker uses m_cancelled and m_bar through this object, so it must have ended before the
    // members are destroyed.
    if (m_thread) {
        m_cancelled = true;
        m_thread->wait();
    }
}

bool BackupData::backupAtClose()
{
    IniManager* ini = IniManager::global();
    // The comparison is case-sensitive: only the exact text "No" turns the backup off.
    return !ini || ini->fetch(kSection, QStringLiteral("AtClose"), QStringLiteral("Yes")) != QLatin1String("No");
}

int BackupData::backupsToKeep()
{
    IniManager* ini = IniManager::global();
    const int keep = ini ? ini->fetchInt(kSection, QStringLiteral("Keep"), 10) : 10;
    // A Keep of 0 or below counts as 10, so prune() is not asked to keep nothing.
    return keep > 0 ? keep : 10;
}

bool BackupData::takeNow(QString* made, QString* error)
{
    const QString folder = db().folder();
    const bool ok = FolderBackup::take(folder, currentKeys(), made, error);
    // Older backups are pruned only once the new one exists.
    if (ok)
        FolderBackup::prune(folder, backupsToKeep());
    return ok;
}

bool BackupData::init()
{
    const QString folder = db().folder();
    // Read here and copied into the lambda, so the worker does not fetch them itself.
    const FolderRekey::Keys keys = currentKeys();
    m_thread = QThread::create([this, folder, keys] {
        QString made, error;
        const bool ok = FolderBackup::take(folder, keys, &made, &error, [this](double fraction) {
            // Widgets may be touched only on the GUI thread, so the new value is queued to the
            // bar.
            QMetaObject::invokeMethod(
                m_bar, [bar = m_bar, fraction] { bar->setValue(int(fraction * 1000)); }, Qt::QueuedConnection);
            return !m_cancelled.load();
        });
        QMetaObject::invokeMethod(
            this,
            [this, ok, made, error] {
                // Set before finishRun(), which emits done(), so a receiver can already read
                // made().
                m_made = made;
                finishRun(ok, error);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
    return true;
}

bool BackupData::okToClose()
{
    // Closing while the copy runs cancels it; the window goes when the thread has stopped.
    if (m_thread && m_thread->isRunning()) {
        m_cancelled = true;
        return false;
    }
    return true;
}

void BackupData::finishRun(bool ok, const QString& error)
{
    // This queued call can arrive before the thread function has quite returned, and a QThread
    // must not be deleted while it runs. The null pointer afterwards lets okToClose() accept the
    // close below.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (ok)
        FolderBackup::prune(db().folder(), backupsToKeep());
    else if (!m_cancelled)
        errors().show(Level::Notify, QStringLiteral("Backup"), QStringLiteral("The backup failed: %1").arg(error));
    // The result follows ok, not m_cancelled: a copy that succeeds in spite of a late Cancel still
    // counts as completed.
    emit done(ok);
    closeWindow(ok ? RequestCompleted : RequestCancelled);
}

} // namespace tbx
