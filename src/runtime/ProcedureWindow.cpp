#include "ProcedureWindow.h"
#include "HelpKey.h"
#include "WindowPlacement.h"

#include "dictionary/ErrorManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace tbx {

ProcedureWindow::ProcedureWindow(const QString& procedure, QWidget* parent)
    : QWidget(parent), m_procedure(procedure), m_placementSection(procedure)
{
    setObjectName(procedure);
    setHelpContext(QLatin1Char('~') + procedure);
    HelpKey::install();
    connect(qApp, &QApplication::focusChanged, this, &ProcedureWindow::onFocusChanged);
}

ProcedureWindow::~ProcedureWindow()
{
    // The focus moves while the children are taken down, after this part of the window is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &ProcedureWindow::onFocusChanged);
    // Torn down without closing (its parent went first): at least leave the registry straight.
    if (m_open)
        errors().unregisterProcedure(m_procedure);
}

void ProcedureWindow::setHelpContext(const QString& context)
{
    m_helpContext = context;
    HelpKey::setContext(this, context);
}

QWidget* ProcedureWindow::host() const
{
    return m_subWindow ? static_cast<QWidget*>(m_subWindow.data()) : const_cast<ProcedureWindow*>(this);
}

QList<ProcedureWindow*> ProcedureWindow::openChildren() const
{
    QList<ProcedureWindow*> list;
    for (const QPointer<ProcedureWindow>& c : m_children)
        if (c)
            list.append(c);
    return list;
}

bool ProcedureWindow::start(Request request)
{
    m_request = request;
    m_response = RequestCancelled;
    m_unshownResponse = RequestCancelled;
    m_open = true;
    errors().registerProcedure(m_procedure);
    if (init())
        return true;
    refuse();
    return false;
}

void ProcedureWindow::refuse()
{
    m_open = false;
    errors().unregisterProcedure(m_procedure);
    hide();
    // The caller learns it the same way as any other ending, on the next turn of the loop.
    m_response = m_unshownResponse;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit finished(m_response);
            deleteLater();
        },
        Qt::QueuedConnection);
}

bool ProcedureWindow::openInArea(QMdiArea* area, Request request)
{
    if (!area)
        return openTopLevel(nullptr, Qt::NonModal, request);
    if (!start(request))
        return false;
    m_subWindow = area->addSubWindow(this);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_subWindow->setWindowIcon(windowIcon());
    m_subWindow->installEventFilter(this);
    m_subWindow->adjustSize();
    // A window that asks for more room than the area has opens as large as the area.
    if (m_resizable)
        m_subWindow->resize(
            m_subWindow->size().boundedTo(area->viewport()->size()).expandedTo(m_subWindow->minimumSizeHint()));
    if (!m_resizable) {
        m_subWindow->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        m_subWindow->setFixedSize(m_subWindow->sizeHint());
    }
    WindowPlacement::restore(m_subWindow, m_placementSection, m_resizable);
    m_subWindow->show();
    area->setActiveSubWindow(m_subWindow);
    if (!focusWidget())
        focusNextChild();
    return true;
}

bool ProcedureWindow::openTopLevel(QWidget* over, Qt::WindowModality modality, Request request)
{
    if (!start(request))
        return false;
    Qt::WindowFlags flags = windowFlags();
    if ((flags & Qt::WindowType_Mask) == Qt::Widget)
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setParent(over ? over->window() : nullptr, flags);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(modality);
    adjustSize();
    if (!m_resizable)
        setFixedSize(size());
    // As designed: centred over the window it belongs to, or on the screen.
    const QRect around = over ? over->window()->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    move(around.center() - rect().center());
    WindowPlacement::restore(this, m_placementSection, m_resizable);
    show();
    raise();
    activateWindow();
    if (!focusWidget())
        focusNextChild();
    return true;
}

bool ProcedureWindow::closeWindow()
{
    if (!m_open)
        return true;
    QWidget* h = host();
    h->close();
    return !m_open;
}

bool ProcedureWindow::closeWindow(Response response)
{
    m_response = response;
    return closeWindow();
}

void ProcedureWindow::runChild(ProcedureWindow* child, Request request, std::function<void(Response)> done)
{
    if (!child)
        return;
    if (!m_open) {
        // A caller that is closing starts nothing; its callback still hears the answer.
        child->deleteLater();
        if (done)
            QMetaObject::invokeMethod(
                this, [done] { done(RequestCancelled); }, Qt::QueuedConnection);
        return;
    }
    QPointer<ProcedureWindow> guard(child);
    m_children.append(guard);
    connect(child, &ProcedureWindow::finished, this, [this, guard, done](Response r) {
        m_children.removeAll(guard);
        m_children.removeAll(nullptr);
        if (m_children.isEmpty())
            unblock();
        if (done)
            done(r);
    });
    block();
    if (m_subWindow && m_subWindow->mdiArea())
        child->openInArea(m_subWindow->mdiArea(), request);
    else
        child->openTopLevel(nullptr, Qt::NonModal, request);
}

void ProcedureWindow::block()
{
    if (!m_focusBeforeBlock)
        m_focusBeforeBlock = focusWidget();
    host()->setEnabled(false);
}

void ProcedureWindow::unblock()
{
    QWidget* h = host();
    h->setEnabled(true);
    if (!m_open)
        return;
    if (m_subWindow && m_subWindow->mdiArea())
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
    else
        activateWindow();
    if (m_focusBeforeBlock)
        m_focusBeforeBlock->setFocus();
    m_focusBeforeBlock = nullptr;
}

void ProcedureWindow::finish()
{
    m_open = false;
    kill();
    // Its controls' messages go with it; the window that takes the focus next shows its own.
    QStatusTipEvent noTip{QString()};
    QCoreApplication::sendEvent(this, &noTip);
    WindowPlacement::save(host(), m_placementSection, m_resizable);
    errors().unregisterProcedure(m_procedure);
    emit finished(m_response);
}

void ProcedureWindow::closeEvent(QCloseEvent* e)
{
    if (!m_open) {
        e->accept();
        return;
    }
    if (!okToClose()) {
        m_hostClosing = false;
        e->ignore();
        return;
    }
    // The newest child first, the way they were stacked.
    const QList<ProcedureWindow*> children = openChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->closeWindow()) {
            m_hostClosing = false;
            e->ignore();
            return;
        }
    }
    finish();
    e->accept();
    // Closed directly rather than through its MDI frame: take the frame along.
    if (m_subWindow && !m_hostClosing)
        QMetaObject::invokeMethod(m_subWindow.data(), &QWidget::close, Qt::QueuedConnection);
}

bool ProcedureWindow::eventFilter(QObject* watched, QEvent* e)
{
    // The type first: while the MDI frame is being destroyed it still sends events here (a child
    // removed), and reading the guarded pointer then would take a half-destroyed frame for a whole one.
    if (e->type() == QEvent::Close && watched == m_subWindow)
        m_hostClosing = true;
    return QWidget::eventFilter(watched, e);
}

bool ProcedureWindow::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip && m_statusBar) {
        m_statusBar->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QWidget::event(e);
}

void ProcedureWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        QAbstractButton* button = nullptr;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            button = m_defaultButton;
        else if (e->key() == Qt::Key_Escape)
            button = m_cancelButton;
        if (button && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void ProcedureWindow::onFocusChanged(QWidget*, QWidget* now)
{
    if (!m_open || !now || !isAncestorOf(now))
        return;
    // The window with the focus is the one whose name the error manager's messages carry.
    if (errors().procedure() != m_procedure) {
        errors().unregisterProcedure(m_procedure);
        errors().registerProcedure(m_procedure);
    }
    // A control's status message shows while it has the focus.
    if (!now->statusTip().isEmpty()) {
        QStatusTipEvent tip(now->statusTip());
        QCoreApplication::sendEvent(now, &tip);
    }
}

} // namespace tbx
