#pragma once
#include "runtime/ProcedureWindow.h"

class QTimer;

namespace tbx {

// The splash window shown when the frame opens. It closes on its 5-second timer, a click or double
// click on it, losing the focus, or the frame asking; closing sets GLO.SplashClosed, on which the
// frame opens the start-up windows.
class TBXSplash : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit TBXSplash(QWidget* parent = nullptr);

    static constexpr int DisplayMs = 5000;
    // Closes on the next turn of the event loop, however asked.
    void requestClose();

protected:
    bool init() override;
    void kill() override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QTimer* m_timer = nullptr;
    bool m_wasActive = false;
    bool m_closeRequested = false;
};

} // namespace tbx
