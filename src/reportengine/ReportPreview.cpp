#include "ReportPreview.h"
#include "RecordedPageSink.h"
#include "Report.h"
#include "ReportPageView.h"
#include "dictionary/ErrorManager.h"
#include "runtime/IniManager.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tbx {

namespace {

struct ZoomChoice
{
    ReportPreview::Zoom zoom;
    const char* key; // as kept in the INI file
    const char* label; // as shown in the zoom box
    int percent; // 0 for the fitted zooms
};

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
    : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags()), m_pages(std::move(pages)), m_title(title),
      m_procedure(procedure)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Print Preview") : QStringLiteral("Print Preview - %1").arg(title));
    buildUi();
    if (IniManager* ini = IniManager::global(); ini && !m_procedure.isEmpty())
        m_zoom = zoomFromKey(ini->fetch(m_procedure, QStringLiteral("Zoom")), Zoom::FitPage);
    m_zoomBox->setCurrentIndex(int(m_zoom));
    m_current = m_pages.empty() ? -1 : 0;
    updatePage();
    resize(720, 860);
}

ReportPreview::~ReportPreview()
{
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
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { setCurrentPage(1); });
    connect(m_previous, &QToolButton::clicked, this, [this] { setCurrentPage(currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setCurrentPage(currentPage() + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setCurrentPage(pageCount()); });
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { setZoom(kZooms[index].zoom); });
    connect(m_print, &QToolButton::clicked, this, &ReportPreview::startPrint);
    connect(m_save, &QToolButton::clicked, this, &ReportPreview::startSave);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
}

void ReportPreview::setCurrentPage(int page)
{
    if (m_pages.empty())
        return;
    const int index = qBound(0, page - 1, pageCount() - 1);
    if (index == m_current)
        return;
    m_current = index;
    updatePage();
    m_scroll->verticalScrollBar()->setValue(0);
    emit currentPageChanged(currentPage());
}

void ReportPreview::updatePage()
{
    const bool any = !m_pages.empty();
    m_view->setPage(any ? &m_pages[size_t(m_current)] : nullptr);
    m_pageLabel->setText(QStringLiteral("Page %1 of %2").arg(currentPage()).arg(pageCount()));
    m_first->setEnabled(any && m_current > 0);
    m_previous->setEnabled(any && m_current > 0);
    m_next->setEnabled(any && m_current < pageCount() - 1);
    m_last->setEnabled(any && m_current < pageCount() - 1);
    m_print->setEnabled(any);
    m_save->setEnabled(any);
    applyZoom();
}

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
        return qMax(1, room.width() - (m_scroll->verticalScrollBar()->isVisible() ? 0 : bar)) /
               double(Report::PageWidth);
    }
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

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && choiceOf(m_zoom).percent == 0)
        applyZoom();
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(currentPage() + 1);
        return;
    case Qt::Key_PageUp:
        setCurrentPage(currentPage() - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            setCurrentPage(1);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            setCurrentPage(pageCount());
            return;
        }
        break;
    case Qt::Key_Escape:
        close();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool ReportPreview::printTo(QPrinter& printer)
{
    printer.setDocName(m_title);
    printer.setFullPage(true);
    std::vector<QPicture> chosen;
    const std::vector<QPicture>* pages = &m_pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const int from = qBound(1, printer.fromPage(), pageCount());
        const int to = qBound(from, printer.toPage() > 0 ? printer.toPage() : pageCount(), pageCount());
        chosen.assign(m_pages.begin() + (from - 1), m_pages.begin() + to);
        pages = &chosen;
    }
    m_error = RecordedPageSink::writePages(*pages, printer);
    return m_error.isEmpty();
}

bool ReportPreview::saveAsPdf(const QString& fileName)
{
    QPdfWriter writer(fileName);
    writer.setTitle(m_title);
    writer.setCreator(QStringLiteral("Tabacora"));
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_error = RecordedPageSink::writePages(m_pages, writer);
    if (!m_error.isEmpty())
        m_error = QStringLiteral("The file %1 could not be written.").arg(fileName);
    return m_error.isEmpty();
}

void ReportPreview::startPrint()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setDocName(m_title);
    m_printer->setFromTo(0, 0);
    auto* dialog = new QPrintDialog(m_printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, pageCount());
    connect(dialog, &QDialog::accepted, this, [this] {
        if (!printTo(*m_printer))
            errors().show(Level::Notify, QStringLiteral("Print"), m_error);
    });
    dialog->open();
}

void ReportPreview::startSave()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Save as PDF"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    if (!m_title.isEmpty())
        dialog->selectFile(m_title + QStringLiteral(".pdf"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!saveAsPdf(file))
            errors().show(Level::Notify, QStringLiteral("Save as PDF"), m_error);
    });
    dialog->open();
}

QWidget* ReportPreview::frameWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return this;
}

void ReportPreview::restorePlacement()
{
    IniManager* ini = IniManager::global();
    if (!ini || m_procedure.isEmpty() || !ini->has(m_procedure, QStringLiteral("XPos")))
        return;
    QWidget* frame = frameWindow();
    const int w = ini->fetchInt(m_procedure, QStringLiteral("Width"), frame->width());
    const int h = ini->fetchInt(m_procedure, QStringLiteral("Height"), frame->height());
    frame->move(ini->fetchInt(m_procedure, QStringLiteral("XPos"), frame->x()),
                ini->fetchInt(m_procedure, QStringLiteral("YPos"), frame->y()));
    if (w > 100 && h > 100)
        frame->resize(w, h);
    if (ini->fetchInt(m_procedure, QStringLiteral("Maximize"), 0))
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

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
    applyZoom();
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    savePlacement();
    event->accept();
    if (!m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}

QString ReportPreview::zoomKey(Zoom zoom)
{
    return QString::fromLatin1(choiceOf(zoom).key);
}

ReportPreview::Zoom ReportPreview::zoomFromKey(const QString& key, Zoom fallback)
{
    for (const ZoomChoice& c : kZooms)
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return c.zoom;
    return fallback;
}

} // namespace tbx
