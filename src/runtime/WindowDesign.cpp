#include "WindowDesign.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <QTabBar>
#include <QToolButton>

namespace tbx::WindowDesign {

namespace {

const QColor kTextOnWood(255, 250, 240);
const QColor kDisabledTextOnWood(196, 180, 156);
// The wood a shade darker than the picture, so that the light texts read on its lightest grain.
constexpr int kWoodShade = 36; // of 255

// Controls with faces of their own (fields, lists, tabs) draw their arrows and marks in the window
// text colour: on a window with light texts they keep the usual dark one. Done when the window is
// first polished, when its controls are there; editors made later inside a list take the list's.
class DarkFaces : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto* window = qobject_cast<QWidget*>(watched))
                darken(window);
        return QObject::eventFilter(watched, event);
    }

private:
    static void darken(QWidget* window)
    {
        const QPalette usual = QApplication::palette();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QAbstractItemView*>(w) &&
                !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QTabBar*>(w) &&
                !qobject_cast<QPushButton*>(w))
                continue;
            QPalette pal = w->palette();
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                pal.setColor(g, QPalette::WindowText, usual.color(g, QPalette::WindowText));
            w->setPalette(pal);
        }
    }
};

} // namespace

void setWallpaper(QWidget* window, const QString& image)
{
    QPixmap wood(image);
    if (!wood.isNull()) {
        QPainter p(&wood);
        p.fillRect(wood.rect(), QColor(0, 0, 0, kWoodShade));
    }
    QPalette pal = window->palette();
    pal.setBrush(QPalette::Window, QBrush(wood));
    // Texts straight on the wood (prompts, check boxes, group titles) are light, to read on its
    // darkest and lightest grain; fields and buttons keep their own light faces and dark texts.
    pal.setColor(QPalette::Active, QPalette::WindowText, kTextOnWood);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, kTextOnWood);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledTextOnWood);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->installEventFilter(new DarkFaces(window));
}

QToolButton* flatIconButton(QWidget* parent, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setIcon(QIcon(QStringLiteral(":/images/") + icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

namespace {

// A narrow button (the layouts give some only 30 dialog units) keeps its whole text: the ball
// shrinks to the room left beside it, and goes when even a small one would push the text out.
class BallButton : public QPushButton
{
public:
    BallButton(const QString& text, QWidget* parent)
        : QPushButton(QIcon(QStringLiteral(":/images/GreenBall.gif")), text, parent)
    {}

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QPushButton::resizeEvent(e);
        fitBall();
    }
    void changeEvent(QEvent* e) override
    {
        QPushButton::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            fitBall();
    }

private:
    void fitBall()
    {
        constexpr int kFull = 16, kSmallest = 10, kGap = 4;
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
        const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, this);
        QString shown = text();
        shown.remove(u'&');
        const int room = width() - 2 * (frame + margin) - fontMetrics().horizontalAdvance(shown) - kGap;
        const int side = std::min(kFull, room);
        const QSize size = side >= kSmallest ? QSize(side, side) : QSize(0, 0);
        if (size != iconSize())
            setIconSize(size);
    }
};

} // namespace

QPushButton* ballButton(QWidget* parent, const QString& text, const QFont& font)
{
    auto* b = new BallButton(text, parent);
    b->setFont(font);
    b->setAutoDefault(false);
    return b;
}

} // namespace tbx::WindowDesign
