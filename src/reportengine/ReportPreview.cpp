/*
 * Shows a stored report page by page with a tool bar for turning, zooming, printing and saving,
 * and remembers placement and zoom under the procedure name. Changes of page or page count go
 * through updatePage(), which loads the picture, refreshes label and buttons and ends in
 * applyZoom(). Printing and saving from the tool bar run a ReportPageWriter beside a progress
 * window, one job at a time, and both finish in endJob(). printTo() and saveAsPdf() write on the
 * calling thread instead. Placement is applied to the frame, an MDI sub-window if there is one,
 * else the preview itself.
 */
#include "ReportPreview.h"
#include "PdfPageSink.h"
#include "RecordedPageSink.h"
#include "Report.h"
#include "ReportPageStore.h"
#include "ReportPageView.h"
#include "ReportPageWriter.h"
#include "ReportProgressWindow.h"
#include "SharedPrinter.h"
#include "dictionary/ErrorManager.h"
#include "runtime/IniManager.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QStyleOption>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace tbx {

namespace {

struct ZoomChoice
{
    ReportPreview::Zoom zoom;
    const char* key; // as kept in the INI file
    const char* label; // as shown in the zoom box
    int percent; // 0 for the fitted zooms
};

// The rows must stay in the order of the Zoom values: the box is filled from this table, its index
// is set with int(zoom), and a picked index is looked up here again. A row out of place would show
// one zoom and apply another.
constexpr ZoomChoice kZooms[] = {
    {ReportPreview::Zoom::FitPage, "FitPage", "Fit Page", 0},
    {ReportPreview::Zoom::FitWidth, "FitWidth", "Fit Width", 0},
    {ReportPreview::Zoom::Percent50, "50", "50%", 50},
    {ReportPreview::Zoom::Percent75, "75", "75%", 75},
    {ReportPreview::Zoom::Percent100, "100", "100%", 100},
    {ReportPreview::Zoom::Percent150, "150", "150%", 150},
    {ReportPreview::Zoom::Percent200, "200", "200%", 200},
};

const ZoomChoice& choiceOf(ReportPreview::Zoom zoom)
{
    for (const ZoomChoice& c : kZooms)
        if (c.zoom == zoom)
            return c;
    return kZooms[0];
}

QToolButton* makeButton(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

constexpr int kPageMargin = 12; // pixels of grey around the sheet in the fitted zooms

} // namespace

ReportPreview::ReportPreview(std::vector<QPicture> pages, const QString& title, const QString& procedure,
                             QWidget* owner)
    : ReportPreview(ReportPageStore::fromPages(std::move(pages)), title, procedure, owner)
{}

ReportPreview::ReportPreview(std::shared_ptr<ReportPageStore> pages, const QString& title, const QString& procedure,
                             QWidget* owner)
    : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags()), m_store(std::move(pages)), m_title(title),
      m_procedure(procedure)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Print Preview") : QStringLiteral("Print Preview - %1").arg(title));
    buildUi();
    if (IniManager* ini = IniManager::global(); ini && !m_procedure.isEmpty())
        m_zoom = zoomFromKey(ini->fetch(m_procedure, QStringLiteral("Zoom")), Zoom::FitPage);
    // Setting the index in code does not emit activated(), so setZoom() is not called from here;
    // the zoom takes effect through updatePage() below.
    m_zoomBox->setCurrentIndex(int(m_zoom));
    // -1 stands for no page yet; pagesChanged() moves to the first page once there is one.
    m_current = pageCount() > 0 ? 0 : -1;
    resize(720, 860);
    updatePage();
}

ReportPreview::~ReportPreview()
{
    delete m_job; // cancels a job still running and waits for its page to end
    delete m_jobProgress;
    // closed() is sent once: here if the preview is destroyed without having been closed, else by
    // closeEvent().
    if (!m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}

void ReportPreview::buildUi()
{
    m_first = makeButton(this, QStringLiteral("firstButton"), QStringLiteral("|<"), QStringLiteral("First page"));
    m_previous = makeButton(this, QStringLiteral("previousButton"), QStringLiteral("<"),
                            QStringLiteral("Previous page"));
    m_next = makeButton(this, QStringLiteral("nextButton"), QStringLiteral(">"), QStringLiteral("Next page"));
    m_last = makeButton(this, QStringLiteral("lastButton"), QStringLiteral(">|"), QStringLiteral("Last page"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    for (const ZoomChoice& c : kZooms)
        m_zoomBox->addItem(QString::fromLatin1(c.label));
    m_print = makeButton(this, QStringLiteral("printButton"), QStringLiteral("&Print..."),
                         QStringLiteral("Print the report"));
    m_save = makeButton(this, QStringLiteral("saveButton"), QStringLiteral("&Save as PDF..."),
                        QStringLiteral("Save the report as a PDF file"));
    m_close = makeButton(this, QStringLiteral("closeButton"), QStringLiteral("&Close"),
                         QStringLiteral("Close the preview"));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w :
         {static_cast<QWidget*>(m_first), static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_pageLabel),
          static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_last)})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    bar->addWidget(m_zoomBox);
    bar->addStretch();
    bar->addWidget(m_print);
    bar->addWidget(m_save);
    bar->addWidget(m_close);

    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_view);
    // The viewport's size, not the window's, decides the fitted zooms, since scroll bars take room
    // from it too. The loop below installs the same filter on it again, which Qt counts once.
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar has to stay item 0 of this layout: fitPageLabel() and wholePageSize() fetch it by
    // that index.
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { setCurrentPage(1); });
    connect(m_previous, &QToolButton::clicked, this, [this] { setCurrentPage(currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setCurrentPage(currentPage() + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setCurrentPage(pageCount()); });
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { setZoom(kZooms[index].zoom); });
    connect(m_print, &QToolButton::clicked, this, &ReportPreview::startPrint);
    connect(m_save, &QToolButton::clicked, this, &ReportPreview::startSave);
    connect(m_close, &QToolButton::clicked, this, &ReportPreview::requestClose);

    // The page keys turn the page wherever the focus is in the preview (see eventFilter()).
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

int ReportPreview::pageCount() const
{
    return m_store->count();
}

bool ReportPreview::isLaidOut() const
{
    return m_store->isFinished();
}

void ReportPreview::pagesChanged()
{
    if (m_current < 0 && pageCount() > 0)
        m_current = 0;
    updatePage();
}

void ReportPreview::requestClose()
{
    frameWindow()->close();
}

void ReportPreview::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    // page is 1-based and clamped: of 10 pages, 0 gives index 0 and 11 gives index 9. The early
    // return above keeps the upper bound from being -1.
    const int index = qBound(0, page - 1, pageCount() - 1);
    if (index == m_current)
        return;
    m_current = index;
    updatePage();
    m_scroll->verticalScrollBar()->setValue(0);
    emit currentPageChanged(currentPage());
}

// Brings picture, label, buttons and zoom in line with m_current, the store and m_job, so it is
// called after a change to any of them. The count is read once, as a layout on another thread may
// add pages meanwhile.
void ReportPreview::updatePage()
{
    const int count = pageCount();
    const bool any = count > 0 && m_current >= 0;
    // Only the page shown is held here; the store keeps the few around it.
    if (any) {
        // The view keeps only a pointer, so the picture has to live in a member; a local would be
        // gone before the next paint.
        m_shown = m_store->page(m_current);
        m_view->setPage(&m_shown);
    } else {
        m_view->setPage(nullptr);
    }
    // While the layout goes on the count is what is laid out so far.
    const QString more = isLaidOut() ? QString() : QStringLiteral("...");
    m_pageLabel->setText(QStringLiteral("Page %1 of %2%3").arg(currentPage()).arg(count).arg(more));
    fitPageLabel(count);
    const bool idle = m_job == nullptr;
    m_first->setEnabled(any && m_current > 0);
    m_previous->setEnabled(any && m_current > 0);
    m_next->setEnabled(any && m_current < count - 1);
    m_last->setEnabled(any && m_current < count - 1);
    m_print->setEnabled(any && idle);
    m_save->setEnabled(any && idle);
    applyZoom();
}

void ReportPreview::fitPageLabel(int count)
{
    // Wide enough for the last page's number in the widest digits, so that the label neither clips
    // nor jumps as the pages go by; it only grows, as the count does while the layout goes on.
    const QFontMetrics metrics = m_pageLabel->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    // With 120 pages and 8 as the widest digit this is 888, and the text measured is Page 888 of
    // 888..., dots included so that their going at the end of the layout does not matter.
    const QString number(QString::number(qMax(count, 1)).size(), widest);
    const QString text = QStringLiteral("Page %1 of %1...").arg(number);
    const int labelWidth = metrics.horizontalAdvance(text) + 2 * m_pageLabel->margin() +
                           m_pageLabel->contentsMargins().left() + m_pageLabel->contentsMargins().right() + 4;
    if (labelWidth <= m_pageLabel->minimumWidth())
        return;
    m_pageLabel->setMinimumWidth(labelWidth);

    // Narrower than its tool bar, the buttons would run into each other; a window made narrow
    // before the label grew is widened to fit it.
    QLayoutItem* bar = layout()->itemAt(0);
    // The layout caches its size hint, which must be worked out anew with the label's new minimum.
    bar->invalidate();
    const int needed = qMax(360, bar->sizeHint().width());
    QWidget* frame = frameWindow();
    // An MDI frame has a border of the same width either side.
    const int frameExtra = frame == this ? 0 : 2 * mapTo(frame, QPoint(0, 0)).x();
    // The minimum width is raised but not lowered. Qt itself widens a preview narrower than its
    // new minimum, while an MDI frame around it is resized below.
    setMinimumSize(qMax(needed, minimumWidth()), 320);
    if (frame != this && frame->width() < minimumWidth() + frameExtra)
        frame->resize(minimumWidth() + frameExtra, frame->height());
}

// A fixed zoom depends on the screen's dpi alone: 150% at 96 dpi is 1.5 * 96 / 1000 = 0.144 pixels
// per unit. The fitted zooms depend on the viewport, so eventFilter() has them worked out again
// when it changes size.
double ReportPreview::scale() const
{
    const ZoomChoice& c = choiceOf(m_zoom);
    if (c.percent > 0)
        return c.percent / 100.0 * logicalDpiX() / 1000.0;
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    const double byWidth = qMax(1, room.width()) / double(Report::PageWidth);
    if (m_zoom == Zoom::FitWidth) {
        // Leave room for the vertical scroll bar that this zoom brings.
        const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
        // A visible bar has already taken its width from the viewport, so it is subtracted only
        // while hidden. The scale thus stays about the same as the bar comes and goes, and the
        // page does not flip between two sizes.
        return qMax(1, room.width() - (m_scroll->verticalScrollBar()->isVisible() ? 0 : bar)) /
               double(Report::PageWidth);
    }
    // The tighter side wins: for a page of 8500 by 11000 units and room of 850 by 880 pixels,
    // width gives 0.1 and height 0.08, so 0.08. qMax() keeps the scale above zero in a tiny
    // window.
    return qMin(byWidth, qMax(1, room.height()) / double(Report::PageHeight));
}

void ReportPreview::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    if (m_zoomBox->currentIndex() != int(zoom))
        m_zoomBox->setCurrentIndex(int(zoom));
    applyZoom();
}

void ReportPreview::applyZoom()
{
    const double s = scale();
    if (!qFuzzyCompare(s, m_view->scale()))
        m_view->setScale(s);
}

// Sees the children's events before they do. A viewport resize rescales the fitted zooms and is
// then passed on; a page key is swallowed once turnPage() has used it. Keys of a widget in another
// window are left alone.
bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && choiceOf(m_zoom).percent == 0)
        applyZoom();
    // The scroll area and the zoom box would take these keys for themselves.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window() && turnPage(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Returns whether the key was used. Page Up and Page Down count as used even on the first or last
// page, so they do not scroll there instead; with other modifiers, and for Home or End without
// Ctrl, the key is left to the widget that has the focus.
bool ReportPreview::turnPage(const QKeyEvent& event)
{
    // Keys from the numeric pad carry an extra modifier that would make the comparisons below
    // fail.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (modifiers != Qt::NoModifier)
            return false;
        setCurrentPage(currentPage() + (event.key() == Qt::Key_PageDown ? 1 : -1));
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (modifiers != Qt::ControlModifier)
            return false;
        setCurrentPage(event.key() == Qt::Key_Home ? 1 : pageCount());
        return true;
    default:
        return false;
    }
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    if (turnPage(*event))
        return;
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Prints on the calling thread and returns when done, waiting for pages still being laid out. A
// range of 2 to 4 is passed on as it is; without a range, or with one that has no first page, 1
// and 0 are passed, which means up to the last page.
bool ReportPreview::printTo(QPrinter& printer)
{
    printer.setDocName(m_title);
    printer.setFullPage(true);
    const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
    m_error = ReportPageWriter::write(*m_store, printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
    return m_error.isEmpty();
}

bool ReportPreview::saveAsPdf(const QString& fileName)
{
    {
        // The enclosing block ends the device's life before the file is removed; an open file
        // cannot be deleted on some platforms.
        const auto device = ReportPageWriter::pdfDevice(fileName, m_title);
        m_error = ReportPageWriter::write(*m_store, *device, 1, 0);
    }
    if (!m_error.isEmpty()) {
        QFile::remove(fileName);
        m_error = QStringLiteral("The file %1 could not be written.").arg(fileName);
    }
    return m_error.isEmpty();
}

void ReportPreview::startPrint()
{
    if (m_job)
        return;
    QPrinter& printer = SharedPrinter::printer();
    printer.setDocName(m_title);
    // The printer is shared, so a range picked for an earlier report is cleared first.
    printer.setFromTo(0, 0);
    printer.setPrintRange(QPrinter::AllPages);
    auto* dialog = new QPrintDialog(&printer, this);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The upper limit is the count at this moment. Choosing all pages passes 0 as the last page,
    // so pages laid out later are printed too.
    dialog->setMinMax(1, qMax(1, pageCount()));
    connect(dialog, &QDialog::accepted, this, [this] {
        QPrinter& chosen = SharedPrinter::printer();
        const bool range = chosen.printRange() == QPrinter::PageRange && chosen.fromPage() > 0;
        startPrintJob(m_title, range ? chosen.fromPage() : 1, range ? chosen.toPage() : 0);
    });
    dialog->open();
}

void ReportPreview::startSave()
{
    if (m_job)
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("Save as PDF"));
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    if (!m_title.isEmpty())
        dialog->selectFile(m_title + QStringLiteral(".pdf"));
    connect(dialog, &QFileDialog::fileSelected, this, &ReportPreview::startPdfJob);
    dialog->open();
}

// m_job keeps this preview to one job, and the busy mark keeps the shared printer to one report
// across previews. The mark is set before the writer starts and cleared when the writer reports
// its end, whether done, cancelled or failed.
void ReportPreview::startPrintJob(const QString& title, int from, int to)
{
    if (m_job || SharedPrinter::isBusy()) {
        errors().show(Level::Notify, QStringLiteral("Print"),
                      QStringLiteral("The printer is still busy with a report."));
        return;
    }
    SharedPrinter::setBusy(true);
    m_job = new ReportPageWriter(m_store, this);
    m_jobProgress = new ReportProgressWindow(QStringLiteral("Printing %1").arg(m_title), m_procedure, window());
    connect(m_job, &ReportPageWriter::finished, this, [this](bool ok, bool cancelled, const QString& error) {
        // The printer is released first, so that a slot on jobFinished() can print again.
        SharedPrinter::setBusy(false);
        endJob(ok, cancelled, error, QStringLiteral("Print"));
    });
    // The signals connected after the start are not missed: the writer posts them to this thread,
    // which handles them only after returning to its event loop.
    m_job->startPrinter(&SharedPrinter::printer(), title, from, to);
    const int last = to > 0 ? to : -1;
    connect(m_job, &ReportPageWriter::progress, m_jobProgress, [this, from, last](int written, int total) {
        // Pages 3 to 5 make 5 - 3 + 1 = 3, so the first page written gives a third. An open range
        // uses the writer's total, and while that is 0 the fraction passed is -1.
        const int pages = last > 0 ? last - from + 1 : total;
        m_jobProgress->setProgress(pages > 0 ? double(written) / pages : -1, written);
    });
    connect(m_jobProgress, &ReportProgressWindow::cancelRequested, m_job, &ReportPageWriter::cancel);
    m_jobProgress->showAtSavedPosition();
    updatePage();
}

void ReportPreview::startPdfJob(const QString& fileName)
{
    if (m_job)
        return;
    m_job = new ReportPageWriter(m_store, this);
    m_jobProgress = new ReportProgressWindow(QStringLiteral("Saving %1").arg(m_title), m_procedure, window());
    m_jobProgress->setUserText(QDir::toNativeSeparators(fileName));
    connect(m_job, &ReportPageWriter::finished, this, [this, fileName](bool ok, bool cancelled, const QString&) {
        endJob(ok, cancelled, QStringLiteral("The file %1 could not be written.").arg(fileName),
               QStringLiteral("Save as PDF"));
    });
    connect(m_job, &ReportPageWriter::progress, m_jobProgress, [this](int written, int total) {
        m_jobProgress->setProgress(total > 0 ? double(written) / total : -1, written);
    });
    connect(m_jobProgress, &ReportProgressWindow::cancelRequested, m_job, &ReportPageWriter::cancel);
    m_job->startPdf(fileName, m_title);
    m_jobProgress->showAtSavedPosition();
    updatePage();
}

void ReportPreview::endJob(bool ok, bool cancelled, const QString& error, const QString& what)
{
    if (m_jobProgress) {
        m_jobProgress->savePosition();
        m_jobProgress->hide();
        m_jobProgress->deleteLater();
        m_jobProgress = nullptr;
    }
    if (m_job) {
        // This runs inside a signal of m_job, so deleting it directly would destroy the sender
        // during its own call.
        m_job->deleteLater();
        m_job = nullptr;
    }
    // A cancel is the user's own choice and is not shown as an error, though jobFinished() still
    // carries false.
    m_error = ok || cancelled ? QString() : error;
    updatePage();
    if (!m_error.isEmpty())
        errors().show(Level::Notify, what, m_error);
    emit jobFinished(ok);
}

QWidget* ReportPreview::frameWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return this;
}

QSize ReportPreview::roomForFrame()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->mdiArea())
        return sub->mdiArea()->viewport()->size();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

QSize ReportPreview::wholePageSize(const QSize& room) const
{
    // Around the page: the tool bar above it, the grey margin, and the frame's own edges.
    const QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    const int titleBar = frame == this ? 0 : style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame);
    const int edge = frame == this ? 0 : style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int scrollFrame = 2 * m_scroll->frameWidth();
    const int toolBar = layout()->itemAt(0)->sizeHint().height();
    const int chromeHeight = titleBar + edge + toolBar + scrollFrame + 2 * kPageMargin;
    // A top-level window's title bar and edges belong to the window manager: leave room for them.
    const int outside = frame == this ? 48 : 0;
    // For a top-level window with 1000 pixels of room, a 30 pixel tool bar and a scroll frame 1
    // pixel wide, the parts around the page take 30 + 2 + 24 = 56, which leaves 1000 - 48 - 56 =
    // 896 for its height. At 8500 by 11000 units the width is then 693.
    const int pageHeight = qMax(200, room.height() - outside - chromeHeight - edge);
    const int pageWidth = qCeil(pageHeight * double(Report::PageWidth) / Report::PageHeight);
    // Rounding up and the 2 extra pixels keep the width from becoming the tighter side, so the
    // height rules in Fit Page. The figures above give a window of 721 by 952.
    QSize size(pageWidth + 2 * kPageMargin + scrollFrame + 2 * edge + 2, room.height() - outside);
    size = size.expandedTo(QSize(layout()->itemAt(0)->sizeHint().width() + 2 * edge, minimumHeight()));
    return size.boundedTo(room);
}

void ReportPreview::restorePlacement()
{
    QWidget* frame = frameWindow();
    const QSize room = roomForFrame();
    IniManager* ini = IniManager::global();
    const bool saved = ini && !m_procedure.isEmpty() && ini->has(m_procedure, QStringLiteral("XPos"));
    const int w = saved ? ini->fetchInt(m_procedure, QStringLiteral("Width"), 0) : 0;
    const int h = saved ? ini->fetchInt(m_procedure, QStringLiteral("Height"), 0) : 0;
    // A saved size too small to show a page (or none yet) gives way to the whole page.
    const QSize least = frame->minimumSizeHint().expandedTo(minimumSize());
    if (!saved || w < least.width() || h < least.height()) {
        frame->resize(wholePageSize(room));
        if (frame != this) {
            frame->move(qMax(0, (room.width() - frame->width()) / 2), 0);
        } else if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            frame->move(area.x() + qMax(0, (area.width() - frame->width()) / 2), area.y());
        }
        return;
    }
    frame->move(ini->fetchInt(m_procedure, QStringLiteral("XPos"), frame->x()),
                ini->fetchInt(m_procedure, QStringLiteral("YPos"), frame->y()));
    // A size saved in a larger room is cut to this one, but not below the least size: 1600 by 1200
    // in a room of 1280 by 1000 becomes 1280 by 1000.
    frame->resize(QSize(w, h).boundedTo(room.expandedTo(least)));
    // Maximising comes after move and resize, so that restoring the window returns to the saved
    // placement.
    if (ini->fetchInt(m_procedure, QStringLiteral("Maximize"), 0))
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

// Without an INI manager or a procedure name there is nowhere to keep the values, and nothing is
// saved. The zoom is written only here, not in setZoom(), so a new zoom is remembered when the
// preview closes.
void ReportPreview::savePlacement()
{
    IniManager* ini = IniManager::global();
    if (!ini || m_procedure.isEmpty())
        return;
    QWidget* frame = frameWindow();
    const bool maximized = frame->isMaximized();
    const IniManager::Batch batch(ini); // one write of the file for the whole placement
    ini->update(m_procedure, QStringLiteral("Zoom"), zoomKey(m_zoom));
    ini->update(m_procedure, QStringLiteral("Maximize"), maximized ? 1 : 0);
    // A maximised window keeps the placement it had before, for when it is restored.
    const QRect r = maximized ? frame->normalGeometry() : frame->geometry();
    if (r.isValid()) {
        ini->update(m_procedure, QStringLiteral("XPos"), r.x());
        ini->update(m_procedure, QStringLiteral("YPos"), r.y());
        ini->update(m_procedure, QStringLiteral("Width"), r.width());
        ini->update(m_procedure, QStringLiteral("Height"), r.height());
    }
}

void ReportPreview::showWithSavedPlacement()
{
    restorePlacement();
    if (frameWindow() == this && (windowState() & Qt::WindowMaximized))
        showMaximized();
    else
        show();
    // Only a shown window has its real viewport size, on which the fitted zooms depend.
    applyZoom();
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    if (m_job) {
        // A print or save still running ends with the preview.
        m_job->cancel();
    }
    savePlacement();
    event->accept();
    if (!m_closedSent) {
        // Set before the signal, so that a slot deleting the preview does not make the destructor
        // send it again.
        m_closedSent = true;
        emit closed();
    }
}

QString ReportPreview::zoomKey(Zoom zoom)
{
    return QString::fromLatin1(choiceOf(zoom).key);
}

// Case does not matter, so fitwidth gives Fit Width. A key that matches no row, an empty one
// included, gives the fallback.
ReportPreview::Zoom ReportPreview::zoomFromKey(const QString& key, Zoom fallback)
{
    for (const ZoomChoice& c : kZooms)
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return c.zoom;
    return fallback;
}

} // namespace tbx
