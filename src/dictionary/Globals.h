#pragma once
#include <QEvent>
#include <QString>

class QObject;

namespace tbx {

// Request and response codes passed between a caller and the window it starts.
enum Request { NoRequest = 0, InsertRecord = 1, ChangeRecord = 2, DeleteRecord = 3, SelectRecord = 4 };
enum Response { NoResponse = 0, RequestCompleted = 1, RequestCancelled = 2 };

// The process-wide values shared by every window; cleared when the program starts.
struct Globals
{
    QString Version;
    QString AppTitle;
    qint32 DefaultRank = 0;
    qint32 DefaultGauge = 0;
    double DefaultLength = 0;
    quint8 ShowPriceInfo = 0;
    quint8 OpenCigarWindowAtStartup = 0;
    quint8 OpenHumidorWindowAtStartup = 0;
    quint8 OpenPurchaseWindowAtStartup = 0;
    quint8 OpenContactsWindowAtStartup = 0;
    int PurchaseChangeCount = 0;
    bool SplashClosed = false;
};

extern Globals GLO;

// The private event that tells the frame to refresh its caption from GLO.AppTitle.
constexpr QEvent::Type CaptionEvent = QEvent::Type(3000);

// The object that receives the caption event (the frame). Until there is one, the event waits.
void setCaptionReceiver(QObject* receiver);
bool takePendingCaption();

// Reads the configuration record into the globals and posts the caption event; ends the program
// when the record cannot be read.
void LoadConfiguration();

} // namespace tbx
