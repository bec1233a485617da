#pragma once
#include "ReportPageSink.h"
#include <QPainter>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPdfWriter;

namespace tbx {

// Pages written straight to a PDF file (or any paged device, such as a QPrinter) as they are
// drawn; nothing of a finished page is kept. The file is only created when the first page starts.
class PdfPageSink : public ReportPageSink
{
public:
    PdfPageSink(const QString& fileName, const QString& title);
    // Draws onto a device the caller owns and has set up (a QPrinter from the print dialog).
    explicit PdfPageSink(QPagedPaintDevice* device);
    ~PdfPageSink() override;

    QPainter* beginPage() override;
    void endPage() override;
    void finish() override;

    int pageCount() const { return m_pages; }
    QString errorText() const override { return m_error; }

    // Maps a painter on a paged device to thousandths of an inch from the paper's top left.
    static void mapToThousandths(QPainter& painter, const QPagedPaintDevice& device);

private:
    std::unique_ptr<QPdfWriter> m_writer;
    QPagedPaintDevice* m_device = nullptr;
    QString m_fileName;
    QPainter m_painter;
    int m_pages = 0;
    QString m_error;
};

} // namespace tbx
