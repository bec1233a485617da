/*
 * Checks a new password and puts the data files under it. accept() works in a fixed order: check
 * the entries, take the folder exclusively, shut the database down, re-key the files, switch the
 * settings to the new keys, and go back to the shared lock. A refused entry or a failed lock
 * returns before the database is shut down. The plain-text copies taken from the entries are wiped
 * on every way out.
 */
#include "ChangePassword.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/FolderRekey.h"
#include "dictionary/SecureFiles.h"
#include "dictionary/StationLock.h"
#include "runtime/WindowDesign.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tbx {

namespace {
QLineEdit* passwordEntry(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    // Text beyond 128 characters is not taken in, whether typed or pasted.
    e->setMaxLength(128);
    e->setMinimumWidth(220);
    return e;
}
} // namespace

ChangePassword::ChangePassword(QWidget* parent) : ProcedureWindow(QStringLiteral("ChangePassword"), parent)
{
    setWindowTitle(QStringLiteral("Change Password"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    // Read once, when the window is built. It picks the introduction, decides whether the current
    // password is asked for, and tells accept() whether to check it.
    m_own = FolderRekey::ownPasswordSet(db().folder());

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(m_own ? QStringLiteral("The data files are under your own password.")
                                   : QStringLiteral("The data files are under the password delivered with the "
                                                    "program,\nwhich anyone who has the program knows."),
                             this);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    m_current = passwordEntry(this, "currentPassword");
    m_new = passwordEntry(this, "newPassword");
    m_repeat = passwordEntry(this, "repeatPassword");
    // The entry exists even when it is hidden, so accept() and clearEntries() can use it without a
    // null test.
    if (m_own)
        form->addRow(QStringLiteral("&Current password:"), m_current);
    else
        m_current->hide();
    form->addRow(QStringLiteral("&New password:"), m_new);
    form->addRow(QStringLiteral("New password &again:"), m_repeat);
    m_hint = new QLabel(strengthHint(QString()), this);
    m_hint->setObjectName(QStringLiteral("strengthHint"));
    form->addRow(QString(), m_hint);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Keep it safe: without it the data files cannot be read,\n"
                                           "by you or by anyone."),
                            this);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setDefaultButton(m_ok);
    setCancelButton(cancel);
    connect(m_new, &QLineEdit::textChanged, this, [this](const QString& text) { m_hint->setText(strengthHint(text)); });
    connect(m_ok, &QPushButton::clicked, this, &ChangePassword::accept);
    connect(cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
}

QString ChangePassword::strengthHint(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("At least %1 characters; longer is stronger.").arg(minimumLength);
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. accept()
    // applies the same limit in the same way.
    if (password.size() < minimumLength)
        return QStringLiteral("Too short: at least %1 characters.").arg(minimumLength);
    // A space or a sign counts as "other". A letter without case, as in many scripts, sets none of
    // the four flags and adds only its length.
    int kinds = 0;
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        lower |= c.isLower();
        upper |= c.isUpper();
        digit |= c.isDigit();
        other |= !c.isLetterOrNumber();
    }
    kinds = int(lower) + int(upper) + int(digit) + int(other);
    // Each kind of character is worth three more characters of length. "abcdefgh" scores 8 + 3 =
    // 11 and is weak; nine characters of three kinds score 9 + 9 = 18 and are fair; twelve of all
    // four kinds score 12 + 12 = 24 and are strong.
    const int score = int(password.size()) + 3 * kinds;
    if (score >= 24)
        return QStringLiteral("Strong.");
    if (score >= 16)
        return QStringLiteral("Fair: a few more characters, or digits and signs, make it stronger.");
    return QStringLiteral("Weak: use a longer phrase, with digits or signs.");
}

void ChangePassword::clearEntries()
{
    for (QLineEdit* e : {m_current, m_new, m_repeat})
        e->clear();
}

// Empties the entries so that the typed passwords do not stay in the controls.
void ChangePassword::kill()
{
    clearEntries();
}

void ChangePassword::accept()
{
    ErrorManager& em = errors();
    const QString title = QStringLiteral("Change Password");
    QString current = m_current->text();
    QString fresh = m_new->text();
    QString repeat = m_repeat->text();
    // Captures by reference, so it wipes the three local strings themselves. Any new return added
    // below has to call it first.
    auto wipeAll = [&] {
        SecureFiles::wipe(current);
        SecureFiles::wipe(fresh);
        SecureFiles::wipe(repeat);
    };
    const QString folder = db().folder();
    QLineEdit* back = nullptr;
    QString refusal;
    // The first failing test decides the message and the entry that gets the focus: a wrong
    // current password is reported even when the new one is also too short. The current password
    // is tried on one file, and only when the folder has a password of its own.
    if (m_own && !FolderRekey::opens(QDir(folder).filePath(QStringLiteral("QMD.TPS")), current)) {
        refusal = QStringLiteral("The current password is not right.");
        back = m_current;
    } else if (fresh.size() < minimumLength) {
        refusal = QStringLiteral("The new password needs at least %1 characters.").arg(minimumLength);
        back = m_new;
    } else if (fresh != repeat) {
        refusal = QStringLiteral("The new password and its repetition differ.");
        back = m_repeat;
    }
    if (!refusal.isEmpty()) {
        // Wiped before the message, so the copies are gone while it is on the screen. The entries
        // keep their text for the user to correct.
        wipeAll();
        em.show(Level::Notify, title, refusal);
        back->selectAll();
        back->setFocus();
        return;
    }
    StationLock& lock = StationLock::instance();
    // The exclusive lock is tried from a shared hold. When it is refused, the database has not
    // been shut down and its settings are unchanged.
    lock.holdShared(folder, 0);
    if (!lock.tryExclusive()) {
        wipeAll();
        em.show(Level::Notify, title,
                QStringLiteral("Another station has the data files open. Close Tabacora there, then change the "
                               "password; nothing was changed."));
        return;
    }
    DataSettings& settings = db().settings();
    // Taken before the settings change below, because the re-keying needs the keys the files are
    // under now.
    const FolderRekey::Keys old = FolderRekey::current();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db().shutdown(); // the station lock stays: this station has the folder alone
    QString error;
    const bool ok = FolderRekey::run(folder, old, fresh, true, &error);
    // After a failure the settings stay as they were, so the tables go on opening with the old
    // keys.
    if (ok) {
        // From here on the files open with keys derived from it; the password itself is not kept.
        settings.fileKeys = FolderRekey::deriveKeys(folder, fresh);
        settings.dataPassword.clear();
        settings.configPassword.clear();
    }
    // Done after a failure too, or other stations would stay shut out. It follows the change of
    // settings, so the new keys are in place before the folder is shared again.
    lock.backToShared(); // the tables open again under the new keys on their next use
    QApplication::restoreOverrideCursor();
    wipeAll();
    clearEntries();
    // A failure leaves the window open with empty entries for another try; only success closes it
    // as completed.
    if (!ok) {
        em.show(Level::Notify, title, QStringLiteral("The password was not changed: %1").arg(error));
        return;
    }
    em.show(Level::Notify, title, QStringLiteral("The data files are now under your new password."));
    closeWindow(RequestCompleted);
}

} // namespace tbx
