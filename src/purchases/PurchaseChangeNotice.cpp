/*
 * Keeps the count of purchase changes in GLO, while one shared object, made at first use, sends
 * the signal.
 */
#include "PurchaseChangeNotice.h"

#include "dictionary/Globals.h"

namespace tbx {

PurchaseChangeNotice& PurchaseChangeNotice::instance()
{
    static PurchaseChangeNotice notice;
    return notice;
}

void PurchaseChangeNotice::bump()
{
    ++GLO.PurchaseChangeCount;
    emit instance().changed(GLO.PurchaseChangeCount);
}

int PurchaseChangeNotice::count()
{
    return GLO.PurchaseChangeCount;
}

} // namespace tbx
