#include "Main.h"

#include "dictionary/Globals.h"

#include <QEvent>

namespace tbx {

Main::Main(QWidget* parent) : QMainWindow(parent) { resize(900, 600); }

Main::~Main() { setCaptionReceiver(nullptr); }

void Main::open()
{
    setWindowTitle(GLO.AppTitle);
    setCaptionReceiver(this);
    show();
}

bool Main::event(QEvent* e)
{
    if (e->type() == CaptionEvent) {
        setWindowTitle(GLO.AppTitle);
        update();
        return true;
    }
    return QMainWindow::event(e);
}

} // namespace tbx
