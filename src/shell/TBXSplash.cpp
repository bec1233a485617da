/*
 * Leads every reason to close, whether timer, click or lost activation, into requestClose(), which
 * queues a single closeWindow(). init() starts the timer and kill() stops it and sets
 * GLO.SplashClosed.
 */
#include "TBXSplash.h"
#include "SplashDesign.h"

#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tbx {

TBXSplash::TBXSplash(QWidget* parent) : ProcedureWindow(QStringLiteral("TBXSplash"), parent)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Tabacora"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplashDesign(this));
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(DisplayMs);
    connect(m_timer, &QTimer::timeout, this, &TBXSplash::requestClose);
}

bool TBXSplash::init()
{
    // Started here and not in the constructor, so the time counts from the opening of the window.
    m_timer->start();
    return true;
}

void TBXSplash::kill()
{
    m_timer->stop();
    GLO.SplashClosed = true;
}

void TBXSplash::requestClose()
{
    if (m_closeRequested || !isOpen())
        return;
    // Set before the close is queued, because requests come in bunches: a double click delivers a
    // press and then the double click, and each would otherwise queue its own closeWindow().
    m_closeRequested = true;
    QMetaObject::invokeMethod(
        this, [this] { closeWindow(RequestCompleted); }, Qt::QueuedConnection);
}

bool TBXSplash::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        m_wasActive = true;
    // Switching to another window or application closes it; a window never activated has not lost anything.
    else if (e->type() == QEvent::WindowDeactivate && m_wasActive)
        requestClose();
    return ProcedureWindow::event(e);
}

void TBXSplash::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        requestClose();
    ProcedureWindow::mousePressEvent(e);
}

void TBXSplash::mouseDoubleClickEvent(QMouseEvent* e)
{
    requestClose();
    ProcedureWindow::mouseDoubleClickEvent(e);
}

} // namespace tbx
