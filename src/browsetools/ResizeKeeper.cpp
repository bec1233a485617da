#include "ResizeKeeper.h"

#include <QEvent>
#include <QWidget>

namespace tbx {

ResizeKeeper::ResizeKeeper(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (window)
        window->installEventFilter(this);
}

void ResizeKeeper::setGrowing(QWidget* control)
{
    m_growing = control;
}

void ResizeKeeper::addBottom(QWidget* control, bool right)
{
    m_bottom.push_back({control, control ? control->geometry() : QRect(), right});
}

void ResizeKeeper::capture()
{
    if (!m_window)
        return;
    m_design = m_window->size();
    if (m_growing)
        m_growingDesign = m_growing->geometry();
    for (Follower& f : m_bottom)
        if (f.control)
            f.design = f.control->geometry();
}

void ResizeKeeper::apply()
{
    if (!m_window || !m_growing || !m_design.isValid())
        return;
    const QSize now = m_window->size();
    // Right and bottom margins stay; never smaller than the design.
    const int w = qMax(m_growingDesign.width(), m_growingDesign.width() + now.width() - m_design.width());
    const int h = qMax(m_growingDesign.height(), m_growingDesign.height() + now.height() - m_design.height());
    m_growing->setGeometry(m_growingDesign.x(), m_growingDesign.y(), w, h);
    const int dx = w - m_growingDesign.width();
    const int dy = h - m_growingDesign.height();
    for (const Follower& f : m_bottom)
        if (f.control)
            f.control->setGeometry(f.design.translated(f.right ? dx : 0, dy));
}

bool ResizeKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace tbx
