#pragma once
#include "GlyphBatch.h"
#include "Report.h"
#include "ReportPrinter.h"
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPicture>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QSvgRenderer;

namespace tbx {

class ReportPageSink;
class ReportProgress;
class ReportSource;

// What a run came to.
struct RenderResult
{
    int response = ReportResponse::Completed;
    int pageCount = 0;
    qint64 recordCount = 0;
    QString errorText; // set when the output device failed
    bool noRecords() const { return recordCount == 0; }
};

// Lays a report out page by page as its records stream in. It holds the page being drawn and
// nothing of earlier records or pages: finished pages belong to the sink. step() reads one record,
// so a caller can render in slices between events.
class ReportRenderer : public ReportPrinter
{
public:
    ReportRenderer(const Report& report, ReportSource& source, ReportPageSink& sink);
    ~ReportRenderer() override;

    // Reads the next record and prints its bands; false when the source is exhausted or the
    // device failed (see errorText()).
    bool step();
    // Ends the run: with completed true the end handler prints first; the last page closes.
    void finish(bool completed);
    // Steps to the end (or until the progress reports a cancel) and finishes.
    RenderResult run(ReportProgress* progress = nullptr);

    RenderResult result() const;
    int pageCount() const { return m_pageCount; }
    qint64 recordCount() const { return m_records; }
    QString errorText() const { return m_error; }

    // ReportPrinter
    void printBand(int index) override;
    void printBand(const QString& name) override;
    void breakPage() override;
    int pageNumber() const override { return m_pageCount; }
    int roomLeft() const override;

    // Draws one band with its top left at origin (page units).
    void drawBand(QPainter& painter, const ReportBand& band, const QPoint& origin);

private:
    void openPage();
    void closePage();
    void drawElement(QPainter& painter, const ReportElement& element, const QPoint& origin);
    void drawText(QPainter& painter, const ReportElement& element, const QRect& rect, const QString& text);
    void drawGroupFrame(QPainter& painter, const ReportElement& element, const QRect& rect);
    void drawImage(QPainter& painter, const QString& path, const QRect& rect);
    struct FontEntry
    {
        FontEntry(const ReportFont& spec, const QFont& font)
            : spec(spec), font(font), metrics(font), height(metrics.height()), ascent(metrics.ascent())
        {}
        ReportFont spec;
        QFont font;
        QFontMetricsF metrics;
        qreal height;
        qreal ascent;
        // Widths of texts met before: brands, names and headings come again on every page.
        QHash<QString, qreal> advances;
        qreal advance(const QString& text);
        // Texts that come again shaped once: on a PDF page their glyphs go out as they are,
        // without shaping the text again for every row. A text is laid out for keeps the second
        // time it comes (laying out costs a few shapings; most texts of a report come again).
        struct Shaped
        {
            bool laidOut = false;
            QList<QGlyphRun> runs;
        };
        QHash<QString, Shaped> shaped;
        // nullptr the first time a text comes: it is then drawn as a text.
        const QList<QGlyphRun>* glyphRuns(const QString& text, QPaintDevice* device);
    };
    // The font of an element, made once per run, and set on the painter only when it changes.
    FontEntry& fontOf(const ReportElement& element);
    void useFont(QPainter& painter, const FontEntry& entry);
    // The pen set only when it changes: a text's ink, or a rule's pen (a QPen made per text or
    // rule was a good share of a row). Anything else that sets the pen forgets it.
    void useInk(QPainter& painter, const QColor& color);
    void useRulePen(QPainter& painter, const ReportElement& rule);
    void forgetPen() { m_pen = PenState::Unknown; }
    // Glyph runs of one font and ink are gathered into one run and drawn together, when something
    // else is to be drawn or the band ends: a PDF page then starts a text object per band and
    // font, not per text.
    void addGlyphs(QPainter& painter, const QGlyphRun& run, const QPointF& at);

    const Report& m_report;
    ReportSource& m_source;
    ReportPageSink& m_sink;
    QPainter* m_painter = nullptr;
    int m_pageCount = 0;
    int m_y = 0;
    qint64 m_records = 0;
    bool m_exhausted = false;
    bool m_finished = false;
    bool m_cancelled = false;
    QString m_error;
    // Images are read once per run, not once per page.
    QHash<QString, QImage> m_images;
    QHash<QString, std::shared_ptr<QSvgRenderer>> m_svgs;
    // A layout names a handful of fonts; making a QFont and finding its face per text was most
    // of the time spent on a page.
    std::vector<std::unique_ptr<FontEntry>> m_fonts;
    const FontEntry* m_painterFont = nullptr;
    // Whether the page is drawn straight into a PDF (or a printer's PDF engine), where glyph runs
    // keep their text; a recorded page keeps texts as texts.
    bool m_glyphRuns = false;
    GlyphBatch m_glyphs;
    enum class PenState { Unknown, Ink, Rule };
    PenState m_pen = PenState::Unknown;
    QColor m_penColor;
    int m_penWidth = 0;
};

// Renders a whole report straight into a PDF file; no page is kept. With no records no file is
// written and the result says noRecords().
RenderResult renderToPdf(const Report& report, ReportSource& source, const QString& fileName,
                         ReportProgress* progress = nullptr);
// Renders a whole report into pages for the preview.
RenderResult renderPages(const Report& report, ReportSource& source, std::vector<QPicture>& pages,
                         ReportProgress* progress = nullptr);

} // namespace tbx
