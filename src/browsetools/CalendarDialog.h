#pragma once
#include "runtime/ProcedureWindow.h"

#include <functional>

class QCalendarWidget;
class QPushButton;

namespace tbx {

class PictureSpinBox;

// The calendar dialog on a date field: a month calendar under the caller's title over a background
// picture, opened on the field's day (today when the field has no date). OK, Enter or a double click
// on a day answers RequestCompleted with that day; Cancel and the close box answer RequestCancelled.
// It runs as a child of the window that holds the field and blocks only that window.
class CalendarDialog : public ProcedureWindow
{
    Q_OBJECT
public:
    // `day` is a day number (0: no date).
    CalendarDialog(const QString& title, qint32 day, const QString& background = QStringLiteral(":/images/Fog.GIF"));

    qint32 day() const;
    void setDay(qint32 day);
    QString background() const { return m_background; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Opens the calendar on a date field of `caller`; the chosen day is written into the field and
    // handed to `chosen`. Returns the dialog (owned by the caller while it is open).
    static CalendarDialog* pick(ProcedureWindow* caller, PictureSpinBox* field, const QString& title,
                                std::function<void(qint32)> chosen = {});

    // Moves the window (the dialog's host) beside the field, where the whole of it shows.
    static void placeBeside(QWidget* window, const QWidget* field);

private:
    QString m_background;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tbx
