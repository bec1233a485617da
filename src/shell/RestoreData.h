#pragma once
#include "runtime/ProcedureWindow.h"

class QPushButton;
class QTreeWidget;

namespace tbx {

// "Restore": lists the backups of the data folder with their dates and sizes. Restore checks the
// chosen one (every file opens under the password and passes the integrity check) before anything
// is replaced, and hands it to the frame, which closes the module windows, puts the backup in place
// (restore()) and opens them again.
class RestoreData : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit RestoreData(QWidget* parent = nullptr);

    // Puts the checked backup in place of the data files while no other station has them open, and
    // opens the files again; false with the reason (nothing replaced) otherwise. `kept` gets the
    // folder holding the replaced files.
    static bool restore(const QString& backupPath, QString* kept, QString* error);

    QTreeWidget* list() const { return m_list; }
    QPushButton* restoreButton() const { return m_restore; }

signals:
    // A checked backup the user wants in place.
    void chosen(const QString& backupPath);

protected:
    bool init() override;

private:
    void choose();

    QTreeWidget* m_list = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace tbx
