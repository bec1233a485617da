/*
 * Turns a report's records into pages on a sink. step() reads one record and hands it to the
 * record handler, or prints band 0 when there is none; printBand() opens and closes pages as the
 * body fills. run() repeats step() until the records end, an error is set or the progress cancels,
 * and finish() then closes the last page and the sink. The first error stays in m_error and stops
 * further bands. Font, pen and gathered glyphs are remembered between elements, so code that sets
 * the painter's pen directly has to call forgetPen().
 */
#include "ReportRenderer.h"
#include "PdfPageSink.h"
#include "RecordedPageSink.h"
#include "ReportProgress.h"
#include "ReportSource.h"
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>

namespace tbx {

using Kind = ReportElement::Kind;

namespace {

// An element without a valid colour prints in black.
QColor inkOr(const QColor& color)
{
    return color.isValid() ? color : QColor(Qt::black);
}

QPen penFor(const ReportElement& element)
{
    // Qt draws a pen of width 0 as a line one pixel wide, so an element without a line width needs
    // NoPen to stay invisible.
    if (element.lineWidth() <= 0)
        return Qt::NoPen;
    QPen pen(inkOr(element.color()), element.lineWidth());
    // A square cap runs half the pen's width past each end, which fills the corner where two rules
    // meet: a rule 20 wide from 100 to 500 covers 90 to 510.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Pictures pad to their width; blanks at the aligned edge would shift right or centred text.
QString trimmedFor(const QString& text, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return text.trimmed();
    // Right alignment drops the trailing blanks only, so "  12 " becomes "  12"; text of blanks
    // alone becomes empty and drawText() then skips it.
    if (alignment & Qt::AlignRight) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        return text.left(end);
    }
    return text;
}

} // namespace

ReportRenderer::ReportRenderer(const Report& report, ReportSource& source, ReportPageSink& sink)
    : m_report(report), m_source(source), m_sink(sink)
{}

// A renderer dropped before finish() counts as cancelled: the open page and the sink are still
// closed, but the end handler does not run. The sink must therefore outlive the renderer.
ReportRenderer::~ReportRenderer()
{
    if (!m_finished)
        finish(false);
}

// Once this has returned false, calling it again reads nothing more. A record counts as soon as it
// is read, so one whose page could not be opened is included in m_records.
bool ReportRenderer::step()
{
    if (m_exhausted || m_finished || !m_error.isEmpty())
        return false;
    if (!m_source.next()) {
        m_exhausted = true;
        // A reading that failed must not pass for the end of the records.
        const QString failure = m_source.errorText();
        if (!failure.isEmpty())
            m_error = QStringLiteral("The records could not be read: %1").arg(failure);
        return false;
    }
    ++m_records;
    if (const auto& handler = m_report.recordHandler())
        handler(*this);
    else if (m_report.bandCount() > 0)
        printBand(0);
    return m_error.isEmpty();
}

// Works once; later calls, the destructor's among them, do nothing. The end handler runs before
// closePage() so that its bands can still go on the last page, and it is skipped for a cancelled
// or failed run and for one without records.
void ReportRenderer::finish(bool completed)
{
    if (m_finished)
        return;
    m_cancelled = !completed;
    if (completed && m_records > 0 && m_error.isEmpty())
        if (const auto& handler = m_report.endHandler())
            handler(*this);
    closePage();
    m_sink.finish();
    m_finished = true;
}

RenderResult ReportRenderer::run(ReportProgress* progress)
{
    bool cancelled = false;
    while (step()) {
        if (progress) {
            // Cancel is looked at after the record has printed, so a cancelled run still ends on a
            // whole record.
            progress->setProgress(m_source.progress(), m_records);
            if (progress->isCancelled()) {
                cancelled = true;
                break;
            }
        }
    }
    finish(!cancelled && m_error.isEmpty());
    return result();
}

RenderResult ReportRenderer::result() const
{
    RenderResult result;
    result.pageCount = m_pageCount;
    result.recordCount = m_records;
    result.errorText = m_error;
    // A run without records reports Cancelled, as does a result asked for before finish().
    const bool completed = m_finished && !m_cancelled && m_error.isEmpty() && m_records > 0;
    result.response = completed ? ReportResponse::Completed : ReportResponse::Cancelled;
    return result;
}

// An index outside the report's bands is ignored, and so is every call after an error, so handlers
// need no checks of their own.
void ReportRenderer::printBand(int index)
{
    if (index < 0 || index >= m_report.bandCount() || !m_error.isEmpty())
        return;
    const ReportBand& band = m_report.band(index);
    const QRect body = m_report.bodyArea();
    // With a body from 1000 to 10000 and m_y at 9800, a band 200 high ends exactly at the bottom
    // and stays, while one 201 high opens a new page. The test that m_y is below the body's top
    // keeps an oversized band on a fresh page from leaving an empty page behind it.
    if (!m_painter) {
        openPage();
    } else if (m_y + band.height() > body.y() + body.height() && m_y > body.y()) {
        // A band taller than the whole body still prints, alone on its page.
        closePage();
        openPage();
    }
    if (!m_painter)
        return;
    drawBand(*m_painter, band, QPoint(body.x() + band.geometry().x(), m_y));
    // After an oversized band m_y lies past the body's bottom, which sends the next band of any
    // height to a new page.
    m_y += band.height();
}

void ReportRenderer::printBand(const QString& name)
{
    printBand(m_report.bandIndex(name));
}

// Negative after a band taller than the body, since m_y has then passed the bottom.
int ReportRenderer::roomLeft() const
{
    const QRect body = m_report.bodyArea();
    return m_painter ? body.y() + body.height() - m_y : body.height();
}

// Only closes the page; the next printBand() opens one. Two breaks in a row therefore give no
// blank page, and a break before the first band does nothing.
void ReportRenderer::breakPage()
{
    closePage();
}

void ReportRenderer::openPage()
{
    m_painter = m_sink.beginPage();
    if (!m_painter) {
        m_error = m_sink.errorText();
        if (m_error.isEmpty())
            m_error = QStringLiteral("The report pages could not be written.");
        return;
    }
    // Counted before the form and header are drawn, because page number elements print
    // m_pageCount.
    ++m_pageCount;
    m_painterFont = nullptr; // a new page starts from the painter's own font and pen
    forgetPen();
    // Ready glyph runs are used on PDF pages alone; with other paint engines one-line texts go
    // through QPainter's drawText.
    m_glyphRuns = m_painter->paintEngine() && m_painter->paintEngine()->type() == QPaintEngine::Pdf;
    m_painter->fillRect(QRect(QPoint(0, 0), m_report.pageSize()), Qt::white);
    for (const ReportBand* band : {&m_report.pageForm(), &m_report.pageHeader()})
        drawBand(*m_painter, *band, band->geometry().topLeft());
    m_y = m_report.bodyArea().y();
}

// The footer is drawn while m_pageCount still names this page. A null m_painter afterwards is the
// sign that no page is open, which printBand() and roomLeft() test.
void ReportRenderer::closePage()
{
    if (!m_painter)
        return;
    drawBand(*m_painter, m_report.pageFooter(), m_report.pageFooter().geometry().topLeft());
    m_glyphs.flush(*m_painter);
    m_sink.endPage();
    m_painter = nullptr;
}

// Draws the elements in order at an offset, joining neighbouring lines of equal width and colour
// into one call. Any other element between two lines ends the run, so the stacking order stays.
void ReportRenderer::drawBand(QPainter& painter, const ReportBand& band, const QPoint& origin)
{
    const auto& elements = band.elements();
    const auto sameRule = [](const ReportElement& a, const ReportElement& b) {
        return b.kind() == Kind::Line && b.lineWidth() == a.lineWidth() && b.color() == a.color();
    };
    for (size_t i = 0; i < elements.size();) {
        const ReportElement& element = elements[i];
        if (element.kind() != Kind::Line || element.lineWidth() <= 0) {
            // Gathered glyphs stay behind what comes after them, as drawn one by one.
            const bool text = element.kind() == Kind::Text || element.kind() == Kind::Field ||
                              element.kind() == Kind::PageNumber;
            if (!text)
                m_glyphs.flush(painter);
            drawElement(painter, element, origin);
            ++i;
            continue;
        }
        m_glyphs.flush(painter);
        // A band's rules (a ruled row's column lines) go out as one path with one pen.
        QVarLengthArray<QLineF, 16> rules;
        // The first pass compares the line with itself, so i moves on by at least one and the
        // outer loop cannot stall.
        for (; i < elements.size() && sameRule(element, elements[i]); ++i) {
            const QRect r = elements[i].rect().translated(origin);
            // QRect's right() is x + width - 1, so the end is computed instead: x 100 and width 50
            // end at 150, not 149.
            rules.append(QLineF(QPointF(r.topLeft()), QPointF(r.x() + r.width(), r.y() + r.height())));
        }
        useRulePen(painter, element);
        painter.drawLines(rules.constData(), int(rules.size()));
    }
    m_glyphs.flush(painter);
}

// Runs with an underline, overline or strike-out are drawn at once instead of gathered, after a
// flush that keeps the earlier glyphs beneath them.
void ReportRenderer::addGlyphs(QPainter& painter, const QGlyphRun& run, const QPointF& at)
{
    if (run.underline() || run.overline() || run.strikeOut()) {
        m_glyphs.flush(painter);
        painter.drawGlyphRun(at, run);
        return;
    }
    m_glyphs.add(painter, run, at);
}

// The state is compared as well as the colour, because a rule's pen of the same colour has another
// width and cap.
void ReportRenderer::useInk(QPainter& painter, const QColor& color)
{
    if (m_pen == PenState::Ink && m_penColor == color)
        return;
    m_glyphs.flush(painter); // gathered glyphs keep the ink they were given
    painter.setPen(color);
    m_pen = PenState::Ink;
    m_penColor = color;
}

// Does not flush, so gathered glyphs must already be out, as drawBand() sees to; otherwise they
// would be drawn with the rule's pen.
void ReportRenderer::useRulePen(QPainter& painter, const ReportElement& rule)
{
    const QColor color = inkOr(rule.color());
    if (m_pen == PenState::Rule && m_penColor == color && m_penWidth == rule.lineWidth())
        return;
    painter.setPen(penFor(rule));
    m_pen = PenState::Rule;
    m_penColor = color;
    m_penWidth = rule.lineWidth();
}

void ReportRenderer::drawElement(QPainter& painter, const ReportElement& element, const QPoint& origin)
{
    const QRect rect = element.rect().translated(origin);
    switch (element.kind()) {
    case Kind::Text:
    case Kind::Field:
    case Kind::PageNumber:
        drawText(painter, element, rect, element.displayText(m_pageCount));
        break;
    case Kind::Box: {
        forgetPen();
        painter.setPen(penFor(element));
        // The painter keeps its brush from one element to the next, so a box without fill must set
        // NoBrush or it would take the previous fill.
        painter.setBrush(element.fill().isValid() ? QBrush(element.fill()) : QBrush(Qt::NoBrush));
        if (element.isRounded()) {
            // A quarter of the shorter side, at most 120: a 400 by 200 box gets 50, a 1000 by 800
            // box gets 120 instead of 200.
            const qreal radius = qMin(120.0, qMin(rect.width(), rect.height()) / 4.0);
            painter.drawRoundedRect(QRectF(rect.topLeft(), QSizeF(rect.size())), radius, radius);
        } else {
            painter.drawRect(QRectF(rect.topLeft(), QSizeF(rect.size())));
        }
        break;
    }
    case Kind::FilledRect:
        painter.fillRect(QRectF(rect.topLeft(), QSizeF(rect.size())),
                         inkOr(element.fill().isValid() ? element.fill() : element.color()));
        break;
    case Kind::Line:
        forgetPen();
        painter.setPen(penFor(element));
        painter.drawLine(QPointF(rect.topLeft()), QPointF(rect.x() + rect.width(), rect.y() + rect.height()));
        break;
    case Kind::Image:
        drawImage(painter, element.text(), rect);
        break;
    case Kind::GroupFrame:
        drawGroupFrame(painter, element, rect);
        break;
    }
}

// Entries are held by pointer so that their addresses survive growth of m_fonts; the returned
// reference and the comparison in useFont() rely on that.
ReportRenderer::FontEntry& ReportRenderer::fontOf(const ReportElement& element)
{
    const ReportFont spec = element.font().value_or(m_report.defaultFont());
    for (const auto& entry : m_fonts)
        if (entry->spec == spec)
            return *entry;
    const QFont font = spec.toQFont();
    m_fonts.push_back(std::make_unique<FontEntry>(spec, font));
    return *m_fonts.back();
}

qreal ReportRenderer::FontEntry::advance(const QString& text)
{
    if (const auto it = advances.constFind(text); it != advances.constEnd())
        return *it;
    if (advances.size() > 4096)
        advances.clear(); // a bound for reports of ever new texts
    const qreal width = metrics.horizontalAdvance(text);
    advances.insert(text, width);
    return width;
}

// Returns null the first time a text is seen, lays it out the second time and reuses the runs from
// the third, so a text printed once never pays for a layout. The result points into the table, so
// use it before the next call, which may insert or clear.
const QList<QGlyphRun>* ReportRenderer::FontEntry::glyphRuns(const QString& text, QPaintDevice* device)
{
    auto it = shaped.find(text);
    if (it == shaped.end()) {
        if (shaped.size() > 8192)
            shaped.clear(); // a bound for reports of ever new texts
        shaped.insert(text, Shaped());
        return nullptr;
    }
    if (!it->laidOut) {
        // Laid out as the painter's own one-line drawText would: the same shaping, the baseline at
        // the line's ascent below the top.
        QTextLayout layout(text, font, device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        it->runs = layout.glyphRuns();
        it->laidOut = true;
    }
    return &it->runs;
}

void ReportRenderer::useFont(QPainter& painter, const FontEntry& entry)
{
    // QPainter marks its font changed on every setFont, and a PDF page then writes it again.
    if (m_painterFont == &entry)
        return;
    painter.setFont(entry.font);
    m_painterFont = &entry;
}

// Chooses the cheapest way that gives the right result: wrapped text and text that overflows a
// clipping box go through a clipped drawText, a single line is placed by hand, and several lines
// without a clip are left to QPainter.
void ReportRenderer::drawText(QPainter& painter, const ReportElement& element, const QRect& rect, const QString& raw)
{
    const QString text = trimmedFor(raw, element.alignment());
    if (text.isEmpty())
        return;
    FontEntry& font = fontOf(element);
    useFont(painter, font);
    useInk(painter, inkOr(element.color()));

    Qt::Alignment align = element.alignment();
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignTop;
    const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;

    // A text without width grows from its x (left), towards it (right) or around it (centred).
    QRectF box(rect.topLeft(), QSizeF(rect.size()));
    // For x 3000 the box runs from 3000 to 23000 for left, -17000 to 3000 for right and -7000 to
    // 13000 for centred text, so the alignment code below needs no special case.
    constexpr qreal unbounded = 20000;
    if (rect.width() <= 0) {
        if (horizontal & Qt::AlignRight)
            box.setLeft(rect.x() - unbounded), box.setRight(rect.x());
        else if (horizontal & Qt::AlignHCenter)
            box.setLeft(rect.x() - unbounded / 2), box.setRight(rect.x() + unbounded / 2);
        else
            box.setWidth(unbounded);
    }
    const bool oneLine = !text.contains(u'\n');
    // One line without a height gets exactly the font's height, so top, centre and bottom
    // alignment all start it at the element's y. Wrapping text gets a hundred times the room, as
    // its line count is not known yet.
    if (rect.height() <= 0)
        box.setHeight(font.height * (text.count(u'\n') + 1) * (element.wraps() ? 100 : 1));

    int flags = int(align);
    if (element.wraps()) {
        flags |= Qt::TextWordWrap;
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, flags, text);
        painter.restore();
    } else if (element.clips() && rect.width() > 0 &&
               !(oneLine && font.height <= box.height() + 0.5 && font.advance(text) <= box.width())) {
        // Only a text that does not fit needs the clip (most fit: their field is as wide as
        // their picture), and a clip costs a saved state and a clip path on the page.
        painter.save();
        // Text with a line break always comes here when the element clips, since only a single
        // line is measured. The pen and font set above are the same after restore(), so the
        // remembered ones stay true.
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, flags | Qt::TextDontClip, text);
        painter.restore();
    } else if (oneLine) {
        // One line needs no line breaking: place its baseline as the box's alignment would and draw
        // it there, without a text layout per text.
        qreal x = box.left();
        // In a box from 1000 to 2000, a text 300 wide starts at 1700 when right-aligned and at
        // 1350 when centred.
        if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
            const qreal advance = font.advance(text);
            x = (horizontal & Qt::AlignRight) ? box.right() - advance : box.center().x() - advance / 2;
        }
        qreal y = box.top();
        if (align & Qt::AlignBottom)
            y = box.bottom() - font.height;
        else if (align & Qt::AlignVCenter)
            y = box.center().y() - font.height / 2;
        // Glyph runs are placed by the top of the line, since their layout already includes the
        // ascent; drawText at a point takes the baseline, hence the added ascent below.
        if (const QList<QGlyphRun>* runs = m_glyphRuns ? font.glyphRuns(text, painter.device()) : nullptr) {
            for (const QGlyphRun& run : *runs)
                addGlyphs(painter, run, QPointF(x, y));
        } else {
            m_glyphs.flush(painter);
            painter.drawText(QPointF(x, y + font.ascent), text);
        }
    } else {
        painter.drawText(box, flags | Qt::TextDontClip, text);
    }
}

// Draws a frame whose top edge is broken by the caption. The pen is set directly here, so it is
// forgotten first and the next text or rule sets its own.
void ReportRenderer::drawGroupFrame(QPainter& painter, const ReportElement& element, const QRect& rect)
{
    forgetPen();
    const QRectF r(rect.topLeft(), QSizeF(rect.size()));
    painter.setPen(penFor(element));
    painter.setBrush(element.fill().isValid() ? QBrush(element.fill()) : QBrush(Qt::NoBrush));
    const QString caption = element.text();
    if (caption.isEmpty()) {
        painter.drawRect(r);
        return;
    }
    // The outline with a caption is an open path, so the fill is painted separately over the whole
    // rectangle.
    if (element.fill().isValid())
        painter.fillRect(r, element.fill());
    FontEntry& entry = fontOf(element);
    const QFontMetricsF& metrics = entry.metrics;
    constexpr qreal indent = 80, gap = 30;
    const qreal captionLeft = r.left() + indent;
    // With the frame's left at 1000 and a caption 500 wide, the text spans 1080 to 1580 and the
    // edge is open from 1050 to 1610. The limit keeps the edge from ending past the right corner
    // when the caption is too long.
    const qreal captionRight = qMin(r.right() - gap, captionLeft + metrics.horizontalAdvance(caption));
    QPainterPath outline;
    outline.moveTo(captionLeft - gap, r.top());
    outline.lineTo(r.topLeft());
    outline.lineTo(r.bottomLeft());
    outline.lineTo(r.bottomRight());
    outline.lineTo(r.topRight());
    outline.lineTo(captionRight + gap, r.top());
    // drawPath would fill the open path as if it were closed, laying a second coat over the fill.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    useFont(painter, entry);
    painter.setPen(inkOr(element.color()));
    const qreal height = metrics.height();
    // Centred on the top edge, so the upper half of the caption stands above the element's
    // rectangle; bands need room for it.
    painter.drawText(QRectF(captionLeft, r.top() - height / 2, captionRight - captionLeft, height),
                     int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextDontClip, caption);
}

// Each path is loaded once per renderer and a failed load is kept too, so a missing picture is not
// tried again for every record. The picture is stretched to the rectangle, whatever its
// proportions.
void ReportRenderer::drawImage(QPainter& painter, const QString& path, const QRect& rect)
{
    if (path.isEmpty())
        return;
    const QRectF target(rect.topLeft(), QSizeF(rect.size()));
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        auto it = m_svgs.find(path);
        if (it == m_svgs.end())
            it = m_svgs.insert(path, std::make_shared<QSvgRenderer>(path));
        if ((*it)->isValid())
            (*it)->render(&painter, target);
        // The SVG renderer works with the painter's own pen, so the remembered one can no longer
        // be relied on.
        forgetPen();
        return;
    }
    auto it = m_images.find(path);
    if (it == m_images.end())
        it = m_images.insert(path, QImage(path));
    if (!it->isNull())
        painter.drawImage(target, *it);
}

RenderResult renderToPdf(const Report& report, ReportSource& source, const QString& fileName, ReportProgress* progress)
{
    RenderResult result;
    source.readAhead();
    {
        // The inner block destroys the renderer and then the sink before the file may be removed;
        // some platforms refuse to delete a file that is still open.
        PdfPageSink sink(fileName, report.title());
        ReportRenderer renderer(report, source, sink);
        result = renderer.run(progress);
    }
    // A run that printed nothing never created the file; a cancelled or failed one leaves no half file.
    if (result.pageCount > 0 && result.response != ReportResponse::Completed)
        QFile::remove(fileName);
    return result;
}

RenderResult renderPages(const Report& report, ReportSource& source, std::vector<QPicture>& pages,
                         ReportProgress* progress)
{
    RecordedPageSink sink;
    ReportRenderer renderer(report, source, sink);
    const RenderResult result = renderer.run(progress);
    // Pages are handed over after a cancel or an error as well, replacing what the caller had, so
    // the response tells whether they are the whole report.
    pages = sink.takePages();
    return result;
}

} // namespace tbx
