#pragma once
#include <QPicture>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace tbx {

class ReportPageView;

// The print preview: the rendered pages one at a time, with page navigation, zoom, print, save as
// PDF and close. Works as a window of its own or inside an MDI area. Its zoom and placement are
// kept in the INI section of the report's procedure (keys Zoom, Maximize, XPos, YPos, Width, Height).
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Zoom { FitPage, FitWidth, Percent50, Percent75, Percent100, Percent150, Percent200 };
    Q_ENUM(Zoom)

    ReportPreview(std::vector<QPicture> pages, const QString& title, const QString& procedure = {},
                  QWidget* owner = nullptr);
    ~ReportPreview() override;

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current + 1; } // 1-based; 0 when there are no pages
    const std::vector<QPicture>& pages() const { return m_pages; }
    QString title() const { return m_title; }
    Zoom zoom() const { return m_zoom; }
    // Screen pixels per thousandth of an inch at the current zoom.
    double scale() const;

    void setCurrentPage(int page);
    void setZoom(Zoom zoom);

    // Prints every page (or the range the printer was given) to a printer set up by the caller.
    bool printTo(QPrinter& printer);
    // Writes the same pages to a PDF file; false (with errorText()) when the file cannot be written.
    bool saveAsPdf(const QString& fileName);
    QString errorText() const { return m_error; }

    // Restores zoom and placement from the INI file and shows the window.
    void showWithSavedPlacement();
    // Applies the saved placement to the window that frames the preview (itself or its MDI frame).
    void restorePlacement();
    void savePlacement();

    // The buttons, for windows that add to the tool bar and for tests.
    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }
    QToolButton* printButton() const { return m_print; }
    QToolButton* saveButton() const { return m_save; }
    QToolButton* closeButton() const { return m_close; }
    QComboBox* zoomBox() const { return m_zoomBox; }
    QLabel* pageLabel() const { return m_pageLabel; }

    static QString zoomKey(Zoom zoom);
    static Zoom zoomFromKey(const QString& key, Zoom fallback = Zoom::FitPage);

signals:
    void currentPageChanged(int page);
    // The preview is closing (its Close button, its frame, or its owner).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void updatePage();
    void applyZoom();
    void startPrint();
    void startSave();
    QWidget* frameWindow();

    std::vector<QPicture> m_pages;
    QString m_title;
    QString m_procedure;
    int m_current = -1;
    Zoom m_zoom = Zoom::FitPage;
    QString m_error;
    bool m_closedSent = false;
    std::unique_ptr<QPrinter> m_printer;

    QScrollArea* m_scroll = nullptr;
    ReportPageView* m_view = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_close = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLabel* m_pageLabel = nullptr;
};

} // namespace tbx
