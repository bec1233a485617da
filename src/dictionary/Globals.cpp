/*
 * Loads the configuration record into GLO and tells the receiver that the caption has changed. If
 * the receiver or the application object does not exist yet, g_pending remembers the event.
 * setCaptionReceiver then posts it once, or takePendingCaption hands it over and clears it.
 * GLO.Version has to be filled in before the load, because the title is built from it.
 */
#include "Globals.h"
#include "ErrorManager.h"
#include "RelationManager.h"

#include <QCoreApplication>
#include <QPointer>

namespace tbx {

Globals GLO;

namespace {
// A QPointer turns null when the receiver is destroyed, so a later load falls back to g_pending.
QPointer<QObject> g_receiver;
bool g_pending = false;

} // namespace

void setCaptionReceiver(QObject* receiver)
{
    g_receiver = receiver;
    if (receiver && g_pending) {
        g_pending = false;
        QCoreApplication::postEvent(receiver, new QEvent(CaptionEvent));
    }
}

bool takePendingCaption()
{
    const bool p = g_pending;
    g_pending = false;
    return p;
}

void LoadConfiguration()
{
    RelationManager& rm = DataManagers::relations(T_Config);
    FileManager& fm = rm.file();
    rm.open();
    ConfigRecord CFG;
    const int level = fm.first(-1, CFG);
    if (level != 0) {
        fm.close();
        errors().throwMessage(Msg::ConfigurationError);
        errors().halt();
        return;
    }
    GLO.AppTitle = QStringLiteral("Tabacora v") + rightTrimmed(GLO.Version);
    GLO.DefaultRank = CFG.DEFAULTRANK;
    GLO.DefaultGauge = CFG.DEFAULTGAUGE;
    // Rounds to three decimals: 6.12549 becomes 6125, then 6.125.
    GLO.DefaultLength = double(qRound64(CFG.DEFAULTLENGTH * 1000)) / 1000.0;
    GLO.ShowPriceInfo = CFG.SHOWPRICEINFO;
    GLO.OpenCigarWindowAtStartup = CFG.OPENCIGARWINDOWATSTARTUP;
    GLO.OpenHumidorWindowAtStartup = CFG.OPENHUMIDORWINOWATSTARTUP;
    GLO.OpenPurchaseWindowAtStartup = CFG.OPENPURCHASEWINDOWATSTARTUP;
    GLO.OpenContactsWindowAtStartup = CFG.OPENCONTACTSWINDOWATSTARTUP;
    fm.close();
    if (g_receiver && QCoreApplication::instance())
        QCoreApplication::postEvent(g_receiver, new QEvent(CaptionEvent));
    else
        g_pending = true;
}

} // namespace tbx
