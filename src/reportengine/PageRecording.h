#pragma once
#include "GlyphBatch.h"
#include <QByteArray>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace tbx {

class PageRecordingEngine;

// A page drawn in page units (thousandths of an inch) and kept as a compact list of drawing
// commands of its own making, for the page store. Unlike a QPicture, which keeps every text with
// its whole font and plays it back through a text layout of its own (a saved state, a font change
// and a line layout per text), a recorded page names each font once and keeps a text as its
// string and baseline, so that a player can draw the texts a report repeats from glyphs it shaped
// once. Only the painter's own drawing calls are recorded, so any drawing plays back alike.
class PageRecording : public QPaintDevice
{
public:
    PageRecording();
    ~PageRecording() override;
    PageRecording(const PageRecording&) = delete;
    PageRecording& operator=(const PageRecording&) = delete;

    QPaintEngine* paintEngine() const override;
    // The commands drawn since the painter began; the recording starts afresh.
    QByteArray takeData();

    // Draws a recorded page in the painter's current coordinates (page units).
    static void play(QPainter& painter, const QByteArray& data);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<PageRecordingEngine> m_engine;
};

// Plays recorded pages onto one paged device (a PDF writer or a printer) page after page. On a
// PDF engine a text that comes again is drawn from glyphs shaped once for the whole job, and the
// texts of one font that follow each other go out as one glyph run, as the straight PDF path
// draws them.
class PagePlayer
{
public:
    PagePlayer();
    ~PagePlayer();
    PagePlayer(const PagePlayer&) = delete;
    PagePlayer& operator=(const PagePlayer&) = delete;

    void play(QPainter& painter, const QByteArray& data);

private:
    friend class PageRecording;
    struct FontGlyphs;
    void run(QPainter& painter, const QByteArray& data, bool glyphs);
    FontGlyphs& glyphsOf(const QFont& font);
    void drawText(QPainter& painter, FontGlyphs& font, const QPointF& baseline, const QString& text);

    std::vector<std::unique_ptr<FontGlyphs>> m_fonts;
    GlyphBatch m_batch;
};

} // namespace tbx
