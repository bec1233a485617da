#pragma once
#include <QPicture>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPagedPaintDevice;
class QPrintDialog;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace tbx {

class ReportPageStore;
class ReportPageView;
class ReportPageWriter;
class ReportProgressWindow;

// The print preview: the rendered pages one at a time, with page navigation, zoom, print, save as
// PDF and close. Works as a window of its own or inside an MDI area; closing it (its button, Esc,
// the frame's close box) closes the window that holds it. Its zoom and placement are kept in the
// INI section of the report's procedure (keys Zoom, Maximize, XPos, YPos, Width, Height); the
// first time it opens tall enough to show a whole page at the height of the screen (or the MDI
// area that holds it).
//
// The pages come from a page store that may still be filling while the preview shows: the page
// count follows as the layout goes on (see pagesChanged()). Printing and saving run on a thread
// of their own with a progress window and Cancel; they wait for pages not yet laid out.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Zoom { FitPage, FitWidth, Percent50, Percent75, Percent100, Percent150, Percent200 };
    Q_ENUM(Zoom)

    ReportPreview(std::shared_ptr<ReportPageStore> pages, const QString& title, const QString& procedure = {},
                  QWidget* owner = nullptr);
    ReportPreview(std::vector<QPicture> pages, const QString& title, const QString& procedure = {},
                  QWidget* owner = nullptr);
    ~ReportPreview() override;

    // Pages laid out so far.
    int pageCount() const;
    // Whether the layout has ended, so that pageCount() is the report's page count.
    bool isLaidOut() const;
    int currentPage() const { return m_current + 1; } // 1-based; 0 when there are no pages
    std::shared_ptr<ReportPageStore> store() const { return m_store; }
    QString title() const { return m_title; }
    Zoom zoom() const { return m_zoom; }
    // Screen pixels per thousandth of an inch at the current zoom.
    double scale() const;

    void setCurrentPage(int page);
    void setZoom(Zoom zoom);

    // Prints every page (or the range the printer was given) to a printer set up by the caller,
    // here and now: for tests and batch callers (the Print button works in the background).
    bool printTo(QPrinter& printer);
    // Writes the same pages to a PDF file here and now; false (with errorText()) when the file
    // cannot be written.
    bool saveAsPdf(const QString& fileName);
    QString errorText() const { return m_error; }

    // Starts printing on the printer chosen in Print Setup (after the print dialog) or saving to
    // a PDF file, in the background with a progress window.
    void startPrintJob(const QString& title, int from, int to);
    void startPdfJob(const QString& fileName);
    // The background job, while one runs (and its progress window); for tests.
    ReportPageWriter* job() const { return m_job; }
    ReportProgressWindow* jobProgress() const { return m_jobProgress; }

    // The store has more pages, or the layout has ended.
    void pagesChanged();
    // Closes the window that holds the preview (its MDI frame, or itself).
    void requestClose();
    // The size at which a whole page shows at the height of `room`, clamped to it.
    QSize wholePageSize(const QSize& room) const;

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
    // A background print or save has ended.
    void jobFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void updatePage();
    void fitPageLabel(int count);
    // PgUp, PgDn, Ctrl+Home, Ctrl+End; whether the key was one of them.
    bool turnPage(const QKeyEvent& event);
    void applyZoom();
    void startPrint();
    void startSave();
    void endJob(bool ok, bool cancelled, const QString& error, const QString& what);
    QWidget* frameWindow();
    QSize roomForFrame();

    std::shared_ptr<ReportPageStore> m_store;
    QPicture m_shown;
    QString m_title;
    QString m_procedure;
    int m_current = -1;
    Zoom m_zoom = Zoom::FitPage;
    QString m_error;
    bool m_closedSent = false;
    ReportPageWriter* m_job = nullptr;
    ReportProgressWindow* m_jobProgress = nullptr;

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
