/*
 * Maps a message's level to a question, critical or warning box and waits for the user. Only the
 * User level offers a choice; the others return Ok.
 */
#include "MessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace tbx {

Answer MessageBoxPresenter::present(Level level, const QString& title, const QString& text, int)
{
    QWidget* parent = QApplication::activeWindow();
    switch (level) {
    case Level::User:
        // Anything but Yes, such as dismissing the box, counts as No.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
                       QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::No;
    case Level::Fatal:
    case Level::Program:
        QMessageBox::critical(parent, title, text);
        return Answer::Ok;
    default:
        QMessageBox::warning(parent, title, text);
        return Answer::Ok;
    }
}

} // namespace tbx
