#pragma once
#include "LivePointer.h"
#include "dictionary/Globals.h"

#include <QAbstractButton>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>
#include <functional>

class QMdiArea;

namespace tbx {

// The base of every window of the program that is a procedure: module windows (browses started by
// the frame), the forms, pick-lists and reports they start, and the windows the frame runs modally.
// By construction each one
//   - registers its procedure name with the error manager while it is open,
//   - restores its placement from the INI section named after it when it opens and saves it when
//     it closes ("Maximize", "XPos", "YPos", and "Width"/"Height" when resizable),
//   - names its help context ("~" + procedure name unless set), which F1 opens,
//   - takes a request when it starts and hands back a response when it ends (finished()).
//
// A window is declared as a subclass:
//
//     class BrowseCigars : public ProcedureWindow {
//     public:
//         BrowseCigars() : ProcedureWindow(QStringLiteral("BrowseCigars")) { setResizable(true); ...build widgets... }
//     protected:
//         bool init() override;   // open files, fill the list; false refuses (the window closes)
//         void kill() override;   // close files
//     };
//
// and registered by name so that the frame can start it (see WindowRegistry).
//
// Starting a blocking child: the child blocks its caller only, never the frame or other windows,
// and the caller continues in a callback; there is no nested event loop:
//
//     runChild(new UpdateCigars, ChangeRecord, [this](Response r) {
//         if (r == RequestCompleted) refreshList();
//     });
//
// The child opens in the caller's MDI area (or as a top-level window when the caller has none), the
// caller is disabled until it closes, and the callback gets the child's response. A child ends with
// closeWindow(RequestCompleted) or closeWindow(RequestCancelled); closing it any other way (its close
// box, the frame closing) answers RequestCancelled unless the window set another response.
class ProcedureWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProcedureWindow(const QString& procedure, QWidget* parent = nullptr);
    ~ProcedureWindow() override;

    QString procedure() const { return m_procedure; }
    QString helpContext() const { return m_helpContext; }
    void setHelpContext(const QString& context);
    // The INI section of the placement; empty for a window that does not save it.
    QString placementSection() const { return m_placementSection; }
    void setPlacementSection(const QString& section) { m_placementSection = section; }
    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable) { m_resizable = resizable; }

    Request request() const { return m_request; }
    Response response() const { return m_response; }
    void setResponse(Response response) { m_response = response; }

    // Opening; each returns false when init() refused, in which case the window is gone and
    // finished(RequestCancelled) arrives on the next turn of the event loop.
    // An independent child of the frame's MDI area (module windows).
    bool openInArea(QMdiArea* area, Request request = NoRequest);
    // A top-level window: Qt::ApplicationModal for what the frame runs and waits for (options,
    // about, the frame's reports), Qt::NonModal for independent windows (the splash).
    bool openTopLevel(QWidget* over, Qt::WindowModality modality, Request request = NoRequest);

    // Closes the window (through its MDI frame when it has one); false when it refused.
    bool closeWindow();
    bool closeWindow(Response response);

    // Starts a child that blocks this window only; done runs with the child's response when the
    // child has closed. The window takes ownership of child.
    void runChild(ProcedureWindow* child, Request request, std::function<void(Response)> done = {});
    bool isBlocked() const { return !m_children.isEmpty(); }
    QList<ProcedureWindow*> openChildren() const;

    bool isOpen() const { return m_open; }
    QMdiSubWindow* subWindow() const { return m_subWindow; }
    // The widget that carries the placement: the MDI frame, or the window itself.
    QWidget* host() const;

signals:
    void finished(tbx::Response response);

protected:
    // Runs when the window opens, after the request has been taken and the procedure registered;
    // return false to refuse (having shown why), and the window closes without showing.
    virtual bool init() { return true; }
    // Runs when the window closes, before its placement is saved and its procedure unregistered.
    // Not called for a window that init() refused or ended.
    virtual void kill() {}
    // From init(): the window has done its work without showing itself (a form asked only to delete
    // a record) and ends with `response`; init() then returns false, the window closes unseen and
    // the caller hears `response` the way it hears a refusal.
    void endWithoutShowing(Response response) { m_unshownResponse = response; }
    // A window may refuse to close (an edit not yet saved); children close before their caller.
    virtual bool okToClose() { return true; }

    // Enter (where the focused control does not use it) clicks the default button, Escape the cancel button.
    void setDefaultButton(QAbstractButton* button) { m_defaultButton = button; }
    void setCancelButton(QAbstractButton* button) { m_cancelButton = button; }
    // A top-level window with a status bar of its own shows its status messages there (zone 1);
    // others show them in the frame's.
    void setOwnStatusBar(QStatusBar* bar) { m_statusBar = bar; }
    QStatusBar* ownStatusBar() const { return m_statusBar; }

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool start(Request request);
    void refuse();
    void finish();
    void block();
    void unblock();
    void onFocusChanged(QWidget* old, QWidget* now);

    QString m_procedure;
    QString m_helpContext;
    QString m_placementSection;
    bool m_resizable = false;
    Request m_request = NoRequest;
    Response m_response = RequestCancelled;
    Response m_unshownResponse = RequestCancelled;
    bool m_open = false;
    bool m_hostClosing = false;
    LivePointer<QMdiSubWindow> m_subWindow;
    QList<QPointer<ProcedureWindow>> m_children;
    QPointer<QWidget> m_focusBeforeBlock;
    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QAbstractButton> m_cancelButton;
    QPointer<QStatusBar> m_statusBar;
    QMetaObject::Connection m_focusConnection;
};

} // namespace tbx
