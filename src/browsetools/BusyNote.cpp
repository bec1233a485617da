#include "BusyNote.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tbx {

BusyNote::BusyNote(QWidget* list) : QFrame(list)
{
    setObjectName(QStringLiteral("busyNote"));
    setFrameShape(QFrame::StyledPanel);
    // On the list's own light ground, not the window's wood: the note is read at a glance.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_text = new QLabel(this);
    m_text->setForegroundRole(QPalette::Text);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // how long is not known: a moving bar
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(120);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("busyCancel"));
    m_cancel->setFocusPolicy(Qt::NoFocus); // the list keeps the focus, and Esc
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &BusyNote::cancelRequested);
    list->installEventFilter(this);
    hide();
}

void BusyNote::showText(const QString& text)
{
    m_bar->setRange(0, 0);
    m_text->setText(text);
    place();
    show();
    raise();
}

void BusyNote::setProgress(qint64 done, qint64 total)
{
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    // In thousandths: a bar's range is an int, the work may not fit in one.
    m_bar->setRange(0, 1000);
    m_bar->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
}

QString BusyNote::text() const
{
    return m_text->text();
}

void BusyNote::place()
{
    const QWidget* list = parentWidget();
    const int h = sizeHint().height();
    setGeometry(0, qMax(0, list->height() - h), list->width(), h);
}

bool BusyNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace tbx
