/*
 * Records what a QPainter draws as a compact byte stream and plays it back on another painter.
 * While recording, the engine appends a command code and its operands for each state change or
 * drawing call; the finished bytes are taken once painting has ended. Playing reads the commands
 * back in the same order, so the writing and reading sides must agree on codes, operand order and
 * stream version. Fonts are numbered per page, while a player keeps its shaped texts across the
 * pages it plays. Glyphs gathered for PDF output are flushed before anything else is drawn, which
 * keeps the recorded stacking order.
 */
#include "PageRecording.h"
#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPixmap>
#include <QRawFont>
#include <QRegion>
#include <QTextLayout>

namespace tbx {

namespace {

// The commands of a recorded page; each is followed by its operands.
enum class PageOp : quint8 {
    // The values are written into the page as single bytes, so they are part of its format: Pen is
    // 1, Brush 2, and so on to Text at 24. A command inserted in the middle would renumber those
    // after it, and pages recorded before would be misread.
    Pen = 1,
    Brush,
    BrushOrigin,
    Background,
    BackgroundMode,
    Transform,
    ClipEnabled,
    ClipRegion,
    ClipPath,
    Hints,
    Composition,
    Opacity,
    RectsI,
    RectsF,
    LinesI,
    LinesF,
    EllipseF,
    Path,
    PointsF,
    PolygonF,
    Image,
    TiledImage,
    Font, // a font of the page, numbered from 0 in the order they come
    Text, // baseline, font number, text
};

constexpr quint32 kPageMagic = 0x54425850; // "TBXP"
constexpr quint8 kPageVersion = 1;
// Fixed for both writing and reading, so that pens, fonts, images and paths are encoded the same
// way whatever the default of the Qt in use.
constexpr QDataStream::Version kPageStream = QDataStream::Qt_6_4;

// The device's resolution: that of a QPicture, so that anything sized in points (an SVG's text)
// comes out the size it has on a page recorded as a picture.
int recordingDpi(bool x)
{
    // Read from a temporary QPicture on the first call and kept, as metric() may be asked for it
    // many times.
    static const int dpiX = QPicture().logicalDpiX();
    static const int dpiY = QPicture().logicalDpiY();
    return x ? dpiX : dpiY;
}

} // namespace

class PageRecordingEngine : public QPaintEngine
{
public:
    // With all features claimed, the painter passes its work down instead of emulating it:
    // coordinates arrive untransformed, and the transform arrives through updateState().
    PageRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // Starts a new page: the bytes and the font numbers of the last one are dropped, so every page
    // carries the fonts it uses. The header takes five bytes, four for the magic and one for the
    // version.
    bool begin(QPaintDevice*) override
    {
        m_data.clear();
        m_buffer.setBuffer(&m_data);
        m_buffer.open(QIODevice::WriteOnly);
        m_out.setDevice(&m_buffer);
        m_out.setVersion(kPageStream);
        m_out << kPageMagic << kPageVersion;
        m_fonts.clear();
        return true;
    }
    // The stream lets go of the buffer before it closes. The bytes stay in m_data for take().
    bool end() override
    {
        m_out.setDevice(nullptr);
        m_buffer.close();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // Writes just the parts of the state marked dirty, so a page holds changes and not whole
    // states. Each operand written here is read in the same order by the matching case of
    // PagePlayer::run().
    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            op(PageOp::Pen) << state.pen();
        if (flags & DirtyBrush)
            op(PageOp::Brush) << state.brush();
        if (flags & DirtyBrushOrigin)
            op(PageOp::BrushOrigin) << state.brushOrigin();
        if (flags & DirtyBackground)
            op(PageOp::Background) << state.backgroundBrush();
        if (flags & DirtyBackgroundMode)
            op(PageOp::BackgroundMode) << qint32(state.backgroundMode());
        // The transform before the clip: a clip is given in the coordinates of its own transform.
        if (flags & DirtyTransform)
            op(PageOp::Transform) << state.transform();
        if (flags & DirtyClipEnabled)
            op(PageOp::ClipEnabled) << state.isClipEnabled();
        if (flags & DirtyClipRegion)
            op(PageOp::ClipRegion) << qint32(state.clipOperation()) << state.clipRegion();
        if (flags & DirtyClipPath)
            op(PageOp::ClipPath) << qint32(state.clipOperation()) << state.clipPath();
        if (flags & DirtyHints)
            op(PageOp::Hints) << qint32(state.renderHints());
        if (flags & DirtyCompositionMode)
            op(PageOp::Composition) << qint32(state.compositionMode());
        if (flags & DirtyOpacity)
            op(PageOp::Opacity) << double(state.opacity());
    }

    void drawRects(const QRect* rects, int count) override { list(PageOp::RectsI, rects, count); }
    void drawRects(const QRectF* rects, int count) override { list(PageOp::RectsF, rects, count); }
    void drawLines(const QLine* lines, int count) override { list(PageOp::LinesI, lines, count); }
    void drawLines(const QLineF* lines, int count) override { list(PageOp::LinesF, lines, count); }
    void drawEllipse(const QRectF& r) override { op(PageOp::EllipseF) << r; }
    // Widened to floating point, so that one ellipse command serves both overloads.
    void drawEllipse(const QRect& r) override { op(PageOp::EllipseF) << QRectF(r); }
    void drawPath(const QPainterPath& path) override { op(PageOp::Path) << path; }
    void drawPoints(const QPointF* points, int count) override { list(PageOp::PointsF, points, count); }
    void drawPoints(const QPoint* points, int count) override
    {
        // A negative count is written as 0 and the loop then writes no points, so the count and
        // the items that follow agree.
        op(PageOp::PointsF) << quint32(qMax(0, count));
        for (int i = 0; i < count; ++i)
            m_out << QPointF(points[i]);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        op(PageOp::PolygonF) << qint32(mode) << quint32(qMax(0, count));
        for (int i = 0; i < count; ++i)
            m_out << points[i];
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        op(PageOp::PolygonF) << qint32(mode) << quint32(qMax(0, count));
        for (int i = 0; i < count; ++i)
            m_out << QPointF(points[i]);
    }
    // Pixmaps are kept as images: a page may be played on a thread where pixmaps cannot be made.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        // The Image command has a flags operand that a pixmap call does not supply; the default
        // conversion is written to keep the layout the same as drawImage()'s.
        op(PageOp::Image) << r << pm.toImage() << sr << qint32(Qt::AutoColor);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& s) override
    {
        op(PageOp::TiledImage) << r << pixmap.toImage() << s;
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override
    {
        op(PageOp::Image) << r << image << sr << qint32(flags);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        if (text.isEmpty()) {
            QPaintEngine::drawTextItem(p, item); // glyphs without their text: drawn as a path
            return;
        }
        // The painter draws underline, overline and strike-out as lines of their own.
        QFont font = item.font();
        font.setUnderline(false);
        font.setOverline(false);
        font.setStrikeOut(false);
        // Compared after the decorations are removed, so a font and its underlined form share a
        // number. The first font of a page gets 0, the next different one 1.
        qsizetype index = m_fonts.indexOf(font);
        if (index < 0) {
            index = m_fonts.size();
            m_fonts.append(font);
            // Written just before the first text that uses it, so the player has met the font by
            // the time its number comes up.
            op(PageOp::Font) << font;
        }
        op(PageOp::Text) << p << quint16(index) << text;
    }

    // Hands over the page and leaves the engine empty. To be called after end(), while the buffer
    // no longer writes into m_data, and before the next begin(), which clears it.
    QByteArray take()
    {
        QByteArray data = m_data;
        m_data.clear();
        return data;
    }

private:
    // Writes the code and returns the stream, so that the caller appends the operands to it
    // directly.
    QDataStream& op(PageOp code)
    {
        m_out << quint8(code);
        return m_out;
    }
    // Writes the item count ahead of the items; the player sizes its array from that count before
    // reading them.
    template<typename T> void list(PageOp code, const T* items, int count)
    {
        op(code) << quint32(qMax(0, count));
        for (int i = 0; i < count; ++i)
            m_out << items[i];
    }

    QByteArray m_data;
    QBuffer m_buffer;
    QDataStream m_out;
    QList<QFont> m_fonts;
};

PageRecording::PageRecording() : m_engine(std::make_unique<PageRecordingEngine>())
{}

// Defined here, where PageRecordingEngine is a complete type, as deleting the engine requires.
PageRecording::~PageRecording() = default;

QPaintEngine* PageRecording::paintEngine() const
{
    return m_engine.get();
}

QByteArray PageRecording::takeData()
{
    return m_engine->take();
}

// The page size works out at about 1000 units to the inch (8500 over 216 mm) and does not depend
// on the resolution, which is recordingDpi()'s.
int PageRecording::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return 8500;
    case PdmHeight:
        return 11000;
    case PdmWidthMM:
        return 216;
    case PdmHeightMM:
        return 279;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return recordingDpi(true);
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return recordingDpi(false);
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // This metric is the pixel ratio as a scaled integer, so a ratio of 1 is the scale itself.
        return int(devicePixelRatioFScale());
    }
    return 0;
}

// Plays one page with a player of its own and draws texts through the painter, without shaped
// glyphs; nothing is kept for the next page.
void PageRecording::play(QPainter& painter, const QByteArray& data)
{
    PagePlayer player;
    player.run(painter, data, false);
}

// What a player keeps of one font for the job: the texts met, and those met again shaped.
struct PagePlayer::FontGlyphs
{
    explicit FontGlyphs(const QFont& f) : font(f) {}
    QFont font;
    struct Shaped
    {
        // False while the text has been met once: its entry then just marks it as seen, and the
        // ascent and runs are still unset.
        bool laidOut = false;
        qreal ascent = 0;
        QList<QGlyphRun> runs;
    };
    QHash<QString, Shaped> shaped;
};

PagePlayer::PagePlayer() = default;
PagePlayer::~PagePlayer() = default;

void PagePlayer::play(QPainter& painter, const QByteArray& data)
{
    // Glyph runs are used for a PDF engine; any other engine, or a painter without one, gets
    // ordinary text calls.
    const QPaintEngine* engine = painter.paintEngine();
    run(painter, data, engine && engine->type() == QPaintEngine::Pdf);
}

// Finds or adds the entry of a font. Entries are held by pointer, so the reference stays valid
// when m_fonts grows; run() relies on this, as it keeps their addresses for the whole page.
PagePlayer::FontGlyphs& PagePlayer::glyphsOf(const QFont& font)
{
    for (const auto& entry : m_fonts)
        if (entry->font == font)
            return *entry;
    m_fonts.push_back(std::make_unique<FontGlyphs>(font));
    return *m_fonts.back();
}

// Draws a text in one of three ways: the first time through the painter, the second time by laying
// it out and keeping its glyph runs, and from then on from the kept runs.
void PagePlayer::drawText(QPainter& painter, FontGlyphs& font, const QPointF& baseline, const QString& text)
{
    auto it = font.shaped.find(text);
    if (it == font.shaped.end()) {
        // Most texts of a report come again; one that comes once is not worth its layout.
        if (font.shaped.size() > 8192)
            font.shaped.clear(); // a bound for reports of ever new texts
        // The size is tested before inserting, so the table reaches 8193 entries before the next
        // new text empties it. Texts known until then count as new again.
        font.shaped.insert(text, FontGlyphs::Shaped());
        // run() does not flush before a Text command, so glyphs gathered earlier have to be drawn
        // here, before this text.
        m_batch.flush(painter);
        painter.drawText(baseline, text);
        return;
    }
    if (!it->laidOut) {
        // Laid out as the painter's own one-line drawText would: the same shaping.
        QTextLayout layout(text, font.font, painter.device());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        it->ascent = line.ascent();
        it->runs = layout.glyphRuns();
        it->laidOut = true;
    }
    // The runs are placed from the top of the line, while the page records the baseline: with a
    // baseline at y 100 and an ascent of 12, they are drawn from y 88.
    const QPointF at(baseline.x(), baseline.y() - it->ascent);
    for (const QGlyphRun& run : std::as_const(it->runs))
        m_batch.add(painter, run, at);
}

// Plays a page on the painter as it stands. Data with another magic or version, or too short for a
// header, returns before anything on the painter is touched; otherwise its state is restored at
// the end.
void PagePlayer::run(QPainter& painter, const QByteArray& data, bool glyphs)
{
    QDataStream in(data);
    in.setVersion(kPageStream);
    quint32 magic = 0;
    quint8 version = 0;
    in >> magic >> version;
    if (magic != kPageMagic || version != kPageVersion)
        return;
    painter.save();
    const QTransform base = painter.worldTransform();
    std::vector<FontGlyphs*> fonts; // the page's font numbers
    int current = -1; // the font set on the painter
    QVarLengthArray<QRectF, 32> rectsF;
    QVarLengthArray<QRect, 32> rectsI;
    QVarLengthArray<QLineF, 32> linesF;
    QVarLengthArray<QLine, 32> linesI;
    QVarLengthArray<QPointF, 32> points;
    // A count the page cannot hold marks a damaged page: nothing is drawn from there on.
    const auto readCount = [&in, &data] {
        quint32 n = 0;
        in >> n;
        if (in.status() != QDataStream::Ok)
            return 0u;
        // Every item takes at least one byte, so a count above the page's size cannot be true:
        // 1000000 items in a page of 100 bytes is refused before an array is sized for them.
        if (n > quint32(data.size())) {
            in.setStatus(QDataStream::ReadCorruptData);
            return 0u;
        }
        return n;
    };
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        quint8 code = 0;
        in >> code;
        const auto command = PageOp(code);
        // Texts are left out so that a row of them in one font can gather into one batch; a change
        // of font or a text drawn plainly flushes by itself.
        if (command != PageOp::Text)
            m_batch.flush(painter); // gathered glyphs stay behind what comes after them
        switch (command) {
        case PageOp::Pen: {
            QPen pen;
            in >> pen;
            painter.setPen(pen);
            break;
        }
        case PageOp::Brush: {
            QBrush brush;
            in >> brush;
            painter.setBrush(brush);
            break;
        }
        case PageOp::BrushOrigin: {
            QPointF origin;
            in >> origin;
            painter.setBrushOrigin(origin);
            break;
        }
        case PageOp::Background: {
            QBrush brush;
            in >> brush;
            painter.setBackground(brush);
            break;
        }
        case PageOp::BackgroundMode: {
            qint32 mode = 0;
            in >> mode;
            painter.setBackgroundMode(Qt::BGMode(mode));
            break;
        }
        case PageOp::Transform: {
            QTransform transform;
            in >> transform;
            // The recorded transform applies first, then the one the painter came with: under a
            // base scale of 2, a page moved by 10 starts at 20. It replaces the previous one and
            // does not add to it, since each recorded transform is complete.
            painter.setWorldTransform(transform * base);
            break;
        }
        case PageOp::ClipEnabled: {
            bool enabled = false;
            in >> enabled;
            painter.setClipping(enabled);
            break;
        }
        case PageOp::ClipRegion: {
            qint32 operation = 0;
            QRegion region;
            in >> operation >> region;
            painter.setClipRegion(region, Qt::ClipOperation(operation));
            break;
        }
        case PageOp::ClipPath: {
            qint32 operation = 0;
            QPainterPath path;
            in >> operation >> path;
            painter.setClipPath(path, Qt::ClipOperation(operation));
            break;
        }
        case PageOp::Hints: {
            qint32 hints = 0;
            in >> hints;
            // Setting hints on leaves the others as they are, so all are turned off first;
            // otherwise a hint the page was recorded without would remain from before.
            painter.setRenderHints(QPainter::RenderHints(~0), false);
            painter.setRenderHints(QPainter::RenderHints(hints), true);
            break;
        }
        case PageOp::Composition: {
            qint32 mode = 0;
            in >> mode;
            painter.setCompositionMode(QPainter::CompositionMode(mode));
            break;
        }
        case PageOp::Opacity: {
            double opacity = 1;
            in >> opacity;
            painter.setOpacity(opacity);
            break;
        }
        case PageOp::RectsI: {
            rectsI.resize(readCount());
            for (QRect& r : rectsI)
                in >> r;
            painter.drawRects(rectsI.constData(), int(rectsI.size()));
            break;
        }
        case PageOp::RectsF: {
            rectsF.resize(readCount());
            for (QRectF& r : rectsF)
                in >> r;
            painter.drawRects(rectsF.constData(), int(rectsF.size()));
            break;
        }
        case PageOp::LinesI: {
            linesI.resize(readCount());
            for (QLine& l : linesI)
                in >> l;
            painter.drawLines(linesI.constData(), int(linesI.size()));
            break;
        }
        case PageOp::LinesF: {
            linesF.resize(readCount());
            for (QLineF& l : linesF)
                in >> l;
            painter.drawLines(linesF.constData(), int(linesF.size()));
            break;
        }
        case PageOp::EllipseF: {
            QRectF r;
            in >> r;
            painter.drawEllipse(r);
            break;
        }
        case PageOp::Path: {
            QPainterPath path;
            in >> path;
            painter.drawPath(path);
            break;
        }
        case PageOp::PointsF: {
            points.resize(readCount());
            for (QPointF& p : points)
                in >> p;
            painter.drawPoints(points.constData(), int(points.size()));
            break;
        }
        case PageOp::PolygonF: {
            qint32 mode = 0;
            in >> mode;
            points.resize(readCount());
            for (QPointF& p : points)
                in >> p;
            const int n = int(points.size());
            // The mode carries the fill rule; polylines are not filled. The default covers
            // odd-even polygons.
            switch (QPaintEngine::PolygonDrawMode(mode)) {
            case QPaintEngine::PolylineMode:
                painter.drawPolyline(points.constData(), n);
                break;
            case QPaintEngine::ConvexMode:
                painter.drawConvexPolygon(points.constData(), n);
                break;
            case QPaintEngine::WindingMode:
                painter.drawPolygon(points.constData(), n, Qt::WindingFill);
                break;
            default:
                painter.drawPolygon(points.constData(), n, Qt::OddEvenFill);
                break;
            }
            break;
        }
        case PageOp::Image: {
            QRectF r, sr;
            QImage image;
            qint32 flags = 0;
            in >> r >> image >> sr >> flags;
            painter.drawImage(r, image, sr, Qt::ImageConversionFlags(flags));
            break;
        }
        case PageOp::TiledImage: {
            QRectF r;
            QImage image;
            QPointF offset;
            in >> r >> image >> offset;
            // A brush tiles the image without a pixmap.
            painter.save();
            // The offset is the point of the image that falls on the rectangle's top left corner:
            // for a rectangle at (100, 50) and an offset of (10, 5), tiling starts at (90, 45).
            painter.setBrushOrigin(r.topLeft() - offset);
            painter.fillRect(r, QBrush(image));
            painter.restore();
            break;
        }
        case PageOp::Font: {
            QFont font;
            in >> font;
            // The position in this list is the font's number on the page. The painter's font is
            // left alone until a text needs it.
            fonts.push_back(&glyphsOf(font));
            break;
        }
        case PageOp::Text: {
            QPointF baseline;
            quint16 index = 0;
            QString text;
            in >> baseline >> index >> text;
            // A number without a font skips the text, and playing goes on with the next command; a
            // failed read ends the loop.
            if (in.status() != QDataStream::Ok || index >= fonts.size())
                break;
            if (current != index) {
                // Gathered glyphs are drawn before the painter's font changes under them.
                m_batch.flush(painter);
                painter.setFont(fonts[index]->font);
                current = index;
            }
            if (glyphs)
                drawText(painter, *fonts[index], baseline, text);
            else
                painter.drawText(baseline, text);
            break;
        }
        default:
            // The length of an unknown command's operands is not known, so there is no way to step
            // over it to the next one. What was drawn before it remains.
            in.setStatus(QDataStream::ReadCorruptData); // not a page of this version: stop here
            break;
        }
    }
    // A page may end in texts; their glyphs must be drawn while the page's transform, clip and pen
    // are still set, before restore() takes them away.
    m_batch.flush(painter);
    painter.restore();
}

} // namespace tbx
