#pragma once
#include "ReportBand.h"
#include "ReportFont.h"
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <deque>

namespace tbx {

class ReportPrinter;

// The response a report run leaves: completed, or cancelled (Cancel pressed, no records, an error).
struct ReportResponse
{
    static constexpr int Completed = 1;
    static constexpr int Cancelled = 2;
};

// A report layout: a letter portrait page in thousandths of an inch (8500 x 11000) with a page
// form drawn behind everything, a page header and footer on every page, and flowing bands stacked
// down the body area. By default every record prints the first flowing band (the detail); a record
// handler can print any bands instead (group headings, several details, nothing).
//
// Field callbacks read the caller's record buffer: it must outlive every run of the report.
class Report
{
public:
    using RecordHandler = std::function<void(ReportPrinter&)>;

    static constexpr int PageWidth = 8500;
    static constexpr int PageHeight = 11000;

    explicit Report(const QString& procedure = {});

    // The procedure that prints it: names the INI section of its progress window and preview.
    QString procedure() const { return m_procedure; }
    void setProcedure(const QString& procedure) { m_procedure = procedure; }
    // Shown by the preview and given to the print job and the PDF.
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    // Caption of the progress window.
    QString progressTitle() const { return m_progressTitle; }
    void setProgressTitle(const QString& title) { m_progressTitle = title; }

    QSize pageSize() const { return QSize(PageWidth, PageHeight); }
    // Where flowing bands go: the whole page less the margins unless set.
    QRect bodyArea() const { return m_body; }
    void setBodyArea(const QRect& body) { m_body = body; }
    // The font of every text that names none.
    ReportFont defaultFont() const { return m_font; }
    void setDefaultFont(const ReportFont& font) { m_font = font; }

    ReportBand& pageForm() { return m_form; }
    ReportBand& pageHeader() { return m_header; }
    ReportBand& pageFooter() { return m_footer; }
    const ReportBand& pageForm() const { return m_form; }
    const ReportBand& pageHeader() const { return m_header; }
    const ReportBand& pageFooter() const { return m_footer; }

    // Flowing bands: the first one added is the detail. x is the offset into the body area.
    ReportBand& addBand(const QString& name, int height, int x = 0);
    ReportBand& band(int index) { return m_bands.at(size_t(index)); }
    const ReportBand& band(int index) const { return m_bands.at(size_t(index)); }
    int bandCount() const { return int(m_bands.size()); }
    int bandIndex(const QString& name) const; // -1 when there is none
    ReportBand& detail() { return band(0); }

    // Called with each record current; when unset the detail band prints once per record.
    void setRecordHandler(RecordHandler handler) { m_onRecord = std::move(handler); }
    const RecordHandler& recordHandler() const { return m_onRecord; }
    // Called once after the last record, before the last page closes (report totals).
    void setEndHandler(RecordHandler handler) { m_onEnd = std::move(handler); }
    const RecordHandler& endHandler() const { return m_onEnd; }
    // Whether the field callbacks and handlers read nothing but the record buffers the source fills
    // (no file, no window, no setting): a run whose source reads on a connection of its own may then
    // lay its pages out on a thread of its own.
    void setLaidOutOffThread(bool offThread = true) { m_offThread = offThread; }
    bool laidOutOffThread() const { return m_offThread; }

private:
    QString m_procedure;
    QString m_title;
    QString m_progressTitle = QStringLiteral("Progress...");
    QRect m_body{500, 500, 7500, 10000};
    ReportFont m_font;
    ReportBand m_form{QStringLiteral("form"), QRect(0, 0, PageWidth, PageHeight)};
    ReportBand m_header{QStringLiteral("header")};
    ReportBand m_footer{QStringLiteral("footer")};
    std::deque<ReportBand> m_bands;
    RecordHandler m_onRecord;
    RecordHandler m_onEnd;
    bool m_offThread = false;
};

} // namespace tbx
