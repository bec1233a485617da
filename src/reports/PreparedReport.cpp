#include "PreparedReport.h"

#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace tbx {

namespace {

QMdiSubWindow* mdiFrameOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

} // namespace

ReportRunner* runReport(PreparedReport job, QWidget* caller, std::function<void(int)> done, Qt::WindowModality modality)
{
    if (job.level != 0 || !job.source) {
        if (done)
            done(ReportResponse::Cancelled);
        return nullptr;
    }
    QMdiSubWindow* frame = modality == Qt::ApplicationModal ? nullptr : mdiFrameOf(caller);
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    // Reports the frame runs show their preview in the frame too: one kind of preview for all.
    if (!area && caller)
        area = caller->window()->findChild<QMdiArea*>();
    QWidget* owner = caller ? caller->window() : nullptr;

    auto* runner = new ReportRunner(job.report, std::move(job.source), owner);
    if (modality == Qt::ApplicationModal)
        runner->setWindowModality(Qt::ApplicationModal);
    else if (!area && caller)
        runner->setWindowModality(Qt::WindowModal);

    QPointer<QWidget> blocked = frame;
    if (area) {
        // A module window's report: the preview is one more child of the frame, so the frame and
        // the other module windows stay usable while the caller waits for it.
        QPointer<QMdiArea> areaGuard = area;
        runner->setPreviewHost([areaGuard](ReportPreview* preview) {
            if (!areaGuard) {
                preview->showWithSavedPlacement();
                return;
            }
            QMdiSubWindow* sub = areaGuard->addSubWindow(preview);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            // The preview's Close closes the preview itself: its frame in the area goes with it.
            QObject::connect(preview, &ReportPreview::closed, sub, &QWidget::close, Qt::QueuedConnection);
            // Until the user has placed it: a page-shaped window as tall as the area, at its top left.
            const QSize room = areaGuard->viewport()->size();
            const int height = qMax(300, room.height() - 8);
            sub->setGeometry(QRect(QPoint(0, 0), QSize(qMin(room.width(), height * 4 / 5 + 60), height)));
            preview->restorePlacement();
            sub->show();
            areaGuard->setActiveSubWindow(sub);
            preview->setFocus();
        });
        if (blocked)
            blocked->setEnabled(false);
    }
    QObject::connect(runner, &ReportRunner::finished, runner, [blocked, done](int response) {
        if (blocked)
            blocked->setEnabled(true);
        if (done)
            done(response);
    });
    runner->start();
    return runner;
}

} // namespace tbx
