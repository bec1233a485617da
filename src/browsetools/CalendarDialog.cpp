/*
 * Lets the user choose a day on a month calendar and carries it back to a date field as a day
 * number. pick() builds the dialog on the field's present value, runs it as a child of the caller
 * and, on RequestCompleted, reads day() and writes it into the field before it calls `chosen`. The
 * placing comes after the dialog is running, because what has to move is its host window. Day
 * numbers become a QDate only at the calendar widget itself, in setDay() and day().
 */
#include "CalendarDialog.h"

#include "dictionary/Dates.h"
#include "runtime/PictureSpinBox.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tbx {

CalendarDialog::CalendarDialog(const QString& title, qint32 day, const QString& background)
    : ProcedureWindow(QStringLiteral("HndDates")), m_background(background)
{
    setWindowTitle(title);
    // The calendar opens where its caller's field is; its place is not kept.
    setPlacementSection(QString());
    // Without this a widget inside another window would not paint its Window brush, and the
    // picture set on the palette below would not show; the pixmap brush repeats over a larger
    // area.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QPixmap(background)));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { closeWindow(RequestCompleted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { closeWindow(RequestCompleted); });
    setDay(day);
    // Focus given to the dialog goes to the calendar, so the arrow keys move the day at once.
    setFocusProxy(m_calendar);
}

qint32 CalendarDialog::day() const
{
    return dayNumber(m_calendar->selectedDate());
}

// Zero and negative numbers count as no date and select today.
void CalendarDialog::setDay(qint32 day)
{
    const QDate d = day > 0 ? dateFromDayNumber(day) : dateFromDayNumber(Clock::today());
    m_calendar->setSelectedDate(d);
}

void CalendarDialog::placeBeside(QWidget* window, const QWidget* field)
{
    if (!window || !field)
        return;
    // In the MDI area's room, or on the screen for a window of its own.
    QWidget* room = window->isWindow() ? nullptr : window->parentWidget();
    // The bounds and the field's corner must be in the same coordinates: the parent's own for a
    // window inside one, global ones for a top-level window.
    const QRect bounds = room ? room->rect()
                              : (field->screen() ? field->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    const QPoint at = room ? room->mapFromGlobal(field->mapToGlobal(QPoint(0, 0))) : field->mapToGlobal(QPoint(0, 0));
    const QRect f(at, field->size());
    const QSize size = window->frameGeometry().size();
    // With bounds 1000 wide and a field at x 900, 80 wide, a window 250 wide would start at 984 on
    // the right or 900 below, both too far; on the left it starts at 900 - 4 - 250 = 646 and fits
    // if its height does.
    const int gap = 4;
    // Right of the field, then below, left and above it: the first place where it is whole.
    const QPoint places[] = {{f.right() + 1 + gap, f.top()},
                             {f.left(), f.bottom() + 1 + gap},
                             {f.left() - gap - size.width(), f.top()},
                             {f.left(), f.top() - gap - size.height()}};
    for (const QPoint& p : places) {
        if (bounds.contains(QRect(p, size))) {
            window->move(p);
            return;
        }
    }
    // Nowhere whole: below the field, kept inside as far as it goes.
    QPoint p = places[1];
    // The inner qMax keeps the upper limit from falling under the lower one: a window wider than
    // the bounds is set at their left edge and runs over on the right. The next line does the same
    // for the height.
    p.setX(qBound(bounds.left(), p.x(), qMax(bounds.left(), bounds.right() + 1 - size.width())));
    p.setY(qBound(bounds.top(), p.y(), qMax(bounds.top(), bounds.bottom() + 1 - size.height())));
    window->move(p);
}

CalendarDialog* CalendarDialog::pick(ProcedureWindow* caller, PictureSpinBox* field, const QString& title,
                                     std::function<void(qint32)> chosen)
{
    auto* dialog = new CalendarDialog(title, qint32(field->value()));
    dialog->setHelpContext(caller->helpContext());
    QPointer<PictureSpinBox> target(field);
    QPointer<CalendarDialog> guard(dialog);
    // The answer comes later, so the field and the dialog are held by guarded pointers. If the
    // field has gone meanwhile, `chosen` still receives the day.
    caller->runChild(dialog, SelectRecord, [target, guard, chosen](Response r) {
        if (r != RequestCompleted || !guard)
            return;
        const qint32 day = guard->day();
        if (target) {
            target->setValue(day);
            target->setFocus(Qt::OtherFocusReason);
        }
        if (chosen)
            chosen(day);
    });
    if (guard && guard->isOpen())
        placeBeside(guard->host(), field);
    return dialog;
}

} // namespace tbx
