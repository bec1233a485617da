#pragma once
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPointF>

namespace tbx {

// Glyphs of one font, gathered from runs drawn one after another and drawn as one glyph run: a PDF
// engine writes each run it is given as a text object of its own, which costs more than the glyphs.
class GlyphBatch
{
public:
    // Adds the run's glyphs, placed at `at`; those gathered before go out first when its font is
    // another.
    void add(QPainter& painter, const QGlyphRun& run, const QPointF& at)
    {
        if (!m_glyphs.isEmpty() && !(m_run.rawFont() == run.rawFont()))
            flush(painter);
        if (m_glyphs.isEmpty())
            m_run.setRawFont(run.rawFont());
        m_glyphs += run.glyphIndexes();
        for (const QPointF& p : run.positions())
            m_positions.append(p + at);
    }
    void flush(QPainter& painter)
    {
        if (m_glyphs.isEmpty())
            return;
        m_run.setGlyphIndexes(m_glyphs);
        m_run.setPositions(m_positions);
        painter.drawGlyphRun(QPointF(0, 0), m_run);
        m_glyphs.clear();
        m_positions.clear();
    }

private:
    QGlyphRun m_run;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

} // namespace tbx
