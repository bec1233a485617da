/*
 * Puts the shared splash design in a window that can end in two ways, chosen once by the display
 * mode. A nonzero mode adds the exit button; zero starts a timer and lets a mouse press close the
 * window.
 */
#include "TBXAbout.h"
#include "SplashDesign.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tbx {

TBXAbout::TBXAbout(int displayMode, QWidget* parent)
    : ProcedureWindow(QStringLiteral("TBXAbout"), parent), m_displayMode(displayMode)
{
    setPlacementSection(QString());
    setHelpContext(QStringLiteral("~About"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new SplashDesign(this));

    // Without display mode it behaves as a splash: no button row, gone on a click or after 5 seconds.
    if (m_displayMode) {
        m_exit = new QPushButton(QIcon(QStringLiteral(":/images/Exit.gif")), QStringLiteral("E&xit"), this);
        m_exit->setObjectName(QStringLiteral("exitButton"));
        connect(m_exit, &QPushButton::clicked, this, [this] { closeWindow(RequestCompleted); });
        setDefaultButton(m_exit);
        setCancelButton(m_exit);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_exit);
        row->addStretch(1);
        layout->addLayout(row);
    } else {
        // Passing this as the context drops the timer's call if the window is destroyed before the
        // 5 seconds are up.
        QTimer::singleShot(5000, this, [this] { closeWindow(RequestCompleted); });
    }
}

void TBXAbout::mousePressEvent(QMouseEvent* e)
{
    // The close is queued and not made here, so the base class can finish handling the press
    // first.
    if (!m_displayMode)
        QMetaObject::invokeMethod(
            this, [this] { closeWindow(RequestCompleted); }, Qt::QueuedConnection);
    ProcedureWindow::mousePressEvent(e);
}

} // namespace tbx
