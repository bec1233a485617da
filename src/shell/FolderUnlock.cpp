#include "FolderUnlock.h"

#include "dictionary/Database.h"
#include "dictionary/FolderRekey.h"
#include "dictionary/SecureFiles.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tbx {

FolderUnlock::Outcome FolderUnlock::unlock(const QString& folder, const Asker& ask)
{
    // A password change cut short is settled first: the marker then tells the truth.
    FolderRekey::settle(folder, db().settings().recoverSeconds * 1000);
    if (!FolderRekey::ownPasswordSet(folder))
        return Unlocked;
    const QString config = QDir(folder).filePath(QStringLiteral("QMD.TPS"));
    // With tries at 3, the asker is told 3, then 2, then 1. An empty answer is never tested
    // against the file but still uses up a try.
    for (int left = tries; left > 0; --left) {
        bool cancelled = false;
        QString typed = ask(left, &cancelled);
        if (cancelled) {
            SecureFiles::wipe(typed);
            return Cancelled;
        }
        if (!typed.isEmpty() && FolderRekey::opens(config, typed)) {
            // The data layer keeps keys derived per file, not the password.
            DataSettings& s = db().settings();
            // The keys must be derived while the typed text is still intact, so the wipe comes
            // last.
            s.fileKeys = FolderRekey::deriveKeys(folder, typed);
            s.dataPassword.clear();
            s.configPassword.clear();
            SecureFiles::wipe(typed);
            return Unlocked;
        }
        SecureFiles::wipe(typed);
    }
    return Refused;
}

namespace {

// A short modal question with a hidden entry: before the frame's event loop runs it is the only
// way to ask. An empty answer with `*cancelled` set when the user cancelled.
QString askHiddenInDialog(const QString& title, const QString& question, bool* cancelled)
{
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(question);
    text->setObjectName(QStringLiteral("question"));
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("password"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(260);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(text);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const bool ok = dialog.exec() == QDialog::Accepted;
    *cancelled = !ok;
    QString typed = ok ? edit->text() : QString();
    edit->clear();
    return typed;
}

} // namespace

QString FolderUnlock::askWithDialog(int triesLeft, bool* cancelled)
{
    return askHiddenInDialog(QStringLiteral("Tabacora Password"),
                             triesLeft == tries
                                 ? QStringLiteral("The data files are enciphered under your own password.\n"
                                                  "Enter it to open them.")
                                 : QStringLiteral("That password does not open the data files.\n"
                                                  "%1 more %2.")
                                       .arg(triesLeft)
                                       .arg(triesLeft == 1 ? QStringLiteral("try") : QStringLiteral("tries")),
                             cancelled);
}

QByteArray FolderUnlock::askServerPassword(const QString& user, const QString& server)
{
    bool cancelled = false;
    // A unix socket folder is this machine's server: its path would tell the user nothing.
    const QString where = server.startsWith(u'/') ? QStringLiteral("of this machine") : server;
    QString typed = askHiddenInDialog(QStringLiteral("Tabacora"),
                                      QStringLiteral("Password of %1 on the database server %2:").arg(user, where),
                                      &cancelled);
    QByteArray password = typed.toUtf8();
    SecureFiles::wipe(typed);
    return password;
}

} // namespace tbx
