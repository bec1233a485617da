/*
 * Paints the background and the product name by hand and leaves the picture and the version row to
 * child widgets. The two parts meet at kTitleHeight: the constructor reserves that many pixels as
 * the layout's top margin, and paintEvent() draws the name inside them. A change to the title's
 * size has to keep both in step.
 */
#include "SplashDesign.h"

#include "dictionary/Globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tbx {

namespace {
constexpr int kTitleHeight = 78;
constexpr int kShadowOffset = 2;
} // namespace

SplashDesign::SplashDesign(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, kTitleHeight, 12, 10);
    layout->setSpacing(8);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("splashImage"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/aladin2.gif")));
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::Box);
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Version:"), this);
    label->setObjectName(QStringLiteral("versionLabel"));
    auto* version = new QLabel(GLO.Version, this);
    version->setObjectName(QStringLiteral("versionText"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    // The version again, in a small field that holds its first 5 characters.
    auto* field = new QLineEdit(GLO.Version.left(5), this);
    field->setObjectName(QStringLiteral("versionField"));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setMaxLength(5);
    // Measured from five zeros in the field's own font, so the width follows the font; the 14
    // pixels leave room for the frame and inner margins.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    auto* badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("badgeImage"));
    badge->setPixmap(QPixmap(QStringLiteral(":/images/Y2k.gif")));
    row->addWidget(label);
    row->addWidget(version);
    row->addWidget(field);
    row->addStretch(1);
    row->addWidget(badge);
    layout->addLayout(row);
}

QSize SplashDesign::sizeHint() const
{
    // The painted title is no child widget, so the layout knows nothing of its width. Only the
    // width gets a floor: a hint of 280 x 300 becomes 340 x 300.
    return QWidget::sizeHint().expandedTo(QSize(340, 0));
}

QFont SplashDesign::titleFont() const
{
    QFont f = font();
    // A chancery or old-style serif where the machine has one; any serif italic otherwise.
    f.setFamilies({QStringLiteral("Z003"), QStringLiteral("URW Chancery L"), QStringLiteral("URW Bookman"),
                   QStringLiteral("P052"), QStringLiteral("DejaVu Serif")});
    f.setStyleHint(QFont::Serif);
    f.setItalic(true);
    f.setBold(true);
    // Set in pixels and not points, because the title band has a fixed pixel height that a larger
    // screen resolution would not stretch.
    f.setPixelSize(56);
    return f;
}

void SplashDesign::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0, QColor(0xf4, 0xe8, 0xcc));
    back.setColorAt(1, QColor(0xdc, 0xc4, 0x96));
    p.fillRect(rect(), back);
    p.setPen(QColor(0x5a, 0x3a, 0x1e));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the
    // -1 the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    p.setFont(titleFont());
    // The box starts at 6 and is 78 - 8 = 70 high, so it ends at 76; the shadow, shifted by 2,
    // ends at 78, just where the children begin.
    const QRect title(0, 6, width(), kTitleHeight - 8);
    // The name twice: the shadow first, a little down and to the right, then the name over it.
    p.setPen(QColor(0x3b, 0x24, 0x12, 170));
    p.drawText(title.translated(kShadowOffset, kShadowOffset), Qt::AlignCenter, productName());
    p.setPen(QColor(0xa8, 0x5a, 0x1c));
    p.drawText(title, Qt::AlignCenter, productName());
}

} // namespace tbx
