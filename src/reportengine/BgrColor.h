#pragma once
#include <QColor>

namespace tbx {

// Colours in the report layouts and the configuration are 32-bit numbers in blue, green, red byte
// order (0xFF0000 is blue, 0x0000FF red) with -1 meaning "the default colour". An invalid QColor
// stands for that default throughout the report engine.
QColor colorFromBgr(qint64 value);
qint64 bgrFromColor(const QColor& color);

} // namespace tbx
