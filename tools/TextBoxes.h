/*
 * Finds where a window's texts are drawn by asking Qt's style and font metrics, without painting
 * anything. textsOnPicture walks the widget tree, lets onPicture pick the widgets and works out
 * the area for text in each kind. letterBox narrows that area to the letters, and put moves the
 * result to screen coordinates. Hidden widgets are skipped, so the window must be shown first.
 */
#pragma once
// The texts standing on a window's picture background (the wood): labels, check boxes, radio
// buttons and group titles, each with the box its letters take on the screen, for measuring their
// contrast (ContrastMeter.h) in the screenshots and the tests.
#include "runtime/ProcedureWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <vector>

namespace tbx {

struct TextBox
{
    QRect box; // on the screen
    QString text;
};

// The nearest match going up from w itself decides: a widget inside an item view is refused even
// when the window behind is textured.
inline bool onPicture(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p))
            return false;
        if (qobject_cast<const ProcedureWindow*>(p))
            return p->palette().brush(QPalette::Window).style() == Qt::TexturePattern;
    }
    return false;
}

// Measures text with its mnemonic mark hidden, then clips: left-aligned text 120 wide in an area
// 100 wide gives a box 100 wide.
inline QRect letterBox(const QWidget* w, const QString& text, const QRect& inside, Qt::Alignment alignment)
{
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, alignment, w->fontMetrics().size(Qt::TextShowMnemonic, text),
                                        inside);
    return r.intersected(inside);
}

// Every visible, enabled text on a picture background in root and below it.
inline std::vector<TextBox> textsOnPicture(QWidget* root)
{
    std::vector<TextBox> out;
    auto put = [&out](const QWidget* w, const QRect& r, QString text) {
        if (text.trimmed().isEmpty() || r.isEmpty())
            return;
        // Done after measuring, for the reported text only: "&Open\nfile" becomes "Open file".
        text.remove(QLatin1Char('&')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out.push_back({r.translated(w->mapToGlobal(QPoint(0, 0))), text.trimmed()});
    };
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren returns descendants only, so root is added by hand.
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible() || !w->isEnabled() || !onPicture(w))
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->pixmap().isNull())
                put(l, letterBox(l, l->text(), l->contentsRect(), l->alignment()), l->text());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            const QStyle* st = b->style();
            const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
            // The text starts after the indicator and its gap: 16 and 6 pixels would move the left
            // edge in by 22.
            const int indicator =
                st->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                st->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr,
                                b);
            put(b, letterBox(b, b->text(), b->rect().adjusted(indicator, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter),
                b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // QGroupBox keeps initStyleOption protected, so the option that places the title is
            // filled here.
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            opt.features = g->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
            opt.lineWidth = 1;
            const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            put(g, letterBox(g, g->title(), label, Qt::AlignCenter), g->title());
        }
    }
    return out;
}

} // namespace tbx
