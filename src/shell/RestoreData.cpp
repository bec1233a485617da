/*
 * Lists the backups of the open data folder, verifies the one picked and swaps it in for the live
 * files. The window itself replaces nothing: choose() ends by emitting chosen() with the path and
 * closing. The static restore() does the swap later and needs no window, only that path. Both
 * steps ask for the current keys at the moment they run, so no key is kept in the window.
 */
#include "RestoreData.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/FolderBackup.h"
#include "dictionary/Globals.h"
#include "dictionary/StationLock.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tbx {

namespace {
const QString kTitle = QStringLiteral("Restore");

FolderRekey::Keys currentKeys()
{
    return FolderRekey::current();
}
} // namespace

RestoreData::RestoreData(QWidget* parent) : ProcedureWindow(QStringLiteral("RestoreData"), parent)
{
    setWindowTitle(QStringLiteral("Restore a Backup"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    setResizable(true);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("backups"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Taken"), QStringLiteral("Size"), QStringLiteral("Folder")});
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumSize(460, 200);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_restore = new QPushButton(QStringLiteral("&Restore"), this);
    m_restore->setObjectName(QStringLiteral("restore"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    row->addWidget(m_restore);
    row->addWidget(cancel);
    layout->addLayout(row);
    setDefaultButton(m_restore);
    setCancelButton(cancel);
    connect(m_restore, &QPushButton::clicked, this, &RestoreData::choose);
    // A double click takes the same path as the button, since choose() looks at the list's current
    // item and not at what was clicked.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreData::choose);
    connect(cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
}

bool RestoreData::init()
{
    const QLocale locale;
    for (const FolderBackup::Entry& e : FolderBackup::list(db().folder())) {
        auto* item = new QTreeWidgetItem(
            m_list, {locale.toString(e.taken, QLocale::ShortFormat), locale.formattedDataSize(e.bytes), e.name});
        // The full path travels hidden in the item, because the Folder column shows only the name;
        // choose() reads it back from here.
        item->setData(0, Qt::UserRole, e.path);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Only the first two columns are fitted to their contents, as the last one stretches over the
    // remaining width.
    for (int c = 0; c < 2; ++c)
        m_list->resizeColumnToContents(c);
    if (m_list->topLevelItemCount() == 0) {
        errors().show(Level::Notify, kTitle,
                      QStringLiteral("There is no backup in %1 yet.")
                          .arg(QDir::toNativeSeparators(FolderBackup::backupsFolder(db().folder()))));
        return false;
    }
    // The first backup is selected at once, so Restore has something to work on without a click in
    // the list.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    return true;
}

void RestoreData::choose()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const QString path = item->data(0, Qt::UserRole).toString();
    QString error;
    // The check comes before the question, so the user is not asked to confirm a backup that then
    // turns out to be unusable.
    if (!FolderBackup::check(path, currentKeys(), &error)) {
        errors().show(Level::Notify, kTitle,
                      QStringLiteral("This backup cannot be restored: %1. Nothing was replaced.").arg(error));
        return;
    }
    const Answer a = errors().show(Level::User, kTitle,
                                   QStringLiteral("Put the backup of %1 in place of the data files? The files it "
                                                  "replaces are kept in the Backups folder.")
                                       .arg(item->text(0)));
    if (a != Answer::Yes)
        return;
    emit chosen(path);
    closeWindow(RequestCompleted);
}

bool RestoreData::restore(const QString& backupPath, QString* kept, QString* error)
{
    StationLock& lock = StationLock::instance();
    lock.holdShared(db().folder(), 0);
    // The exclusive lock must be won before anything is closed or replaced; when it is refused,
    // this station's tables are still open and untouched.
    if (!lock.tryExclusive()) {
        if (error)
            *error = QStringLiteral("Another station has the data files open. Close Tabacora there first; nothing was "
                                    "replaced.");
        return false;
    }
    // This station's own tables close first, so that no open file is swapped underneath them.
    db().shutdown(); // the lock stays with this station
    const bool ok = FolderBackup::restore(db().folder(), backupPath, currentKeys(), kept, error);
    // Runs after a failed restore too; otherwise the exclusive lock would go on keeping the other
    // stations out.
    lock.backToShared(); // the tables open again on the restored files on their next use
    if (ok)
        LoadConfiguration();
    return ok;
}

} // namespace tbx
