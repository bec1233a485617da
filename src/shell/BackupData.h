#pragma once
#include "runtime/ProcedureWindow.h"

#include <QThread>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tbx {

// "Backup": takes a backup of the data folder on a thread of its own (other stations and this
// program's windows go on working), showing its progress with a Cancel; then keeps the newest
// backups as the "Backup" section of the INI file says ("Keep", 10 by default).
class BackupData : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit BackupData(QWidget* parent = nullptr);
    ~BackupData() override;

    // The INI settings: whether a backup is taken when the program closes, and how many to keep.
    static bool backupAtClose();
    static int backupsToKeep();
    // A backup without a window (at close); false with `error` when it failed.
    static bool takeNow(QString* made, QString* error);

    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString made() const { return m_made; }

signals:
    void done(bool ok);

protected:
    bool init() override;
    bool okToClose() override;

private:
    void finishRun(bool ok, const QString& error);

    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancelled{false};
    QString m_made;
    QString m_error;
};

} // namespace tbx
