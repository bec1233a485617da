#include "ReportProcedure.h"

#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"

#include <QMdiSubWindow>
#include <QPointer>

namespace tbx {

ReportProcedure::ReportProcedure(const QString& procedure, Prepare prepare)
    : ProcedureWindow(procedure), m_prepare(std::move(prepare))
{
    // The progress window and the preview keep their own placements in the procedure's section.
    setPlacementSection(QString());
}

void ReportProcedure::setVisible(bool visible)
{
    Q_UNUSED(visible);
    QWidget::setVisible(false);
}

bool ReportProcedure::init()
{
    // After the opening has finished, so that the window knows what it was opened over and how.
    QMetaObject::invokeMethod(this, &ReportProcedure::startRun, Qt::QueuedConnection);
    return true;
}

void ReportProcedure::startRun()
{
    if (!isOpen())
        return;
    // A report opened as a module window has no face: its empty frame is not shown (this runs
    // before the frame is first painted).
    if (QMdiSubWindow* frame = subWindow())
        frame->hide();
    const Qt::WindowModality modality = windowModality() == Qt::ApplicationModal ? Qt::ApplicationModal : Qt::NonModal;
    QPointer<ReportProcedure> self = this;
    m_runner = runReport(
        m_prepare(), parentWidget(),
        [self](int response) {
            if (self && !self->m_killing)
                self->closeWindow(response == ReportResponse::Completed ? RequestCompleted : RequestCancelled);
        },
        modality);
}

void ReportProcedure::kill()
{
    m_killing = true;
    if (!m_runner)
        return;
    if (ReportPreview* preview = m_runner->preview())
        preview->requestClose();
    else
        m_runner->cancel();
}

} // namespace tbx
