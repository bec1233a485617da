#pragma once
#include <QObject>
#include <QString>

class QWidget;

namespace tbx {

// F1 anywhere in the program opens the help context of the window that has the focus: the nearest
// widget, from the focused one outwards, that names a context (ProcedureWindow and the frame do).
class HelpKey : public QObject
{
    Q_OBJECT
public:
    // Installs the key handler on the application once; every window calls it, later calls do nothing.
    static void install();

    static void setContext(QWidget* widget, const QString& context);
    // The context that F1 opens for a widget; empty when no window around it names one.
    static QString contextFor(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace tbx
