#pragma once
#include "runtime/ProcedureWindow.h"

class QPushButton;
class QTimer;

namespace tbx {

// The about box: the splash's design with an "E&xit" button. The frame always opens it in display
// mode (1): it then stays until the user closes it. Its placement is not saved.
class TBXAbout : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit TBXAbout(int displayMode = 1, QWidget* parent = nullptr);

    QPushButton* exitButton() const { return m_exit; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_displayMode;
    QPushButton* m_exit = nullptr;
};

} // namespace tbx
