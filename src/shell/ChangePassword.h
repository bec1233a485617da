#pragma once
#include "runtime/ProcedureWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tbx {

// "Change Password": puts every data file under a password of the user's own (the current one,
// when there is one, the new one twice, with a hint of its strength). The files are re-keyed in
// one crash-safe step while no other station has them open; the program's own connection then
// goes on under the new keys.
class ChangePassword : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit ChangePassword(QWidget* parent = nullptr);

    // A word on the password's strength, from its length and the kinds of characters in it.
    static QString strengthHint(const QString& password);
    static constexpr int minimumLength = 8;

    QLineEdit* currentEntry() const { return m_current; }
    QLineEdit* newEntry() const { return m_new; }
    QLineEdit* repeatEntry() const { return m_repeat; }
    QLabel* hint() const { return m_hint; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void kill() override;

private:
    void accept();
    void clearEntries();

    bool m_own = false;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_repeat = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tbx
