/*
 * Packs and unpacks colours by bytes, red lowest; any negative number gives an invalid QColor,
 * which goes back as -1.
 */
#include "BgrColor.h"

namespace tbx {

QColor colorFromBgr(qint64 value)
{
    if (value < 0)
        return {};
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 bgrFromColor(const QColor& color)
{
    if (!color.isValid())
        return -1;
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}

} // namespace tbx
