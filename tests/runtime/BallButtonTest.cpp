// The green-ball push buttons keep their whole text in the narrow places some layouts give them.
#include "runtime/WindowDesign.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

namespace tbx::test {
namespace {

TEST(BallButton, TheBallMakesRoomForTheTextAndComesBackWhenThereIsRoom)
{
    QWidget window;
    QPushButton* button = WindowDesign::ballButton(&window, QStringLiteral("&Change"), QApplication::font());
    window.show();
    const int text = button->fontMetrics().horizontalAdvance(QStringLiteral("Change"));
    QStyleOptionButton opt;
    opt.initFrom(button);
    const int chrome = 2 * (button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, button) +
                            button->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, button));
    const struct
    {
        int width;
        int minBall, maxBall;
    } cases[] = {
        {chrome + text + 4 + 40, 16, 16}, // room to spare: the full ball
        {chrome + text + 4 + 12, 12, 12}, // a smaller ball beside the whole text
        {chrome + text + 2, 0, 0}, // no room: the text alone
        {chrome + text + 4 + 40, 16, 16}, // widened again: the ball is back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        button->resize(c.width, 28);
        EXPECT_GE(button->iconSize().width(), c.minBall);
        EXPECT_LE(button->iconSize().width(), c.maxBall);
        EXPECT_LE(chrome + text + (button->iconSize().isEmpty() ? 0 : button->iconSize().width() + 4), c.width);
    }
}

} // namespace
} // namespace tbx::test
