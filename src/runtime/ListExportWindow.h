#pragma once
#include "dictionary/CsvExporter.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tbx {

class BrowseView;

// "Export": writes the rows a list shows now (its filter, range and order) to a CSV file, with the
// list's columns in their shown order or with every field of the record. The rows are read from the
// store a page at a time by the list's own keyset seeks, a slice of pages per turn of the event
// loop, so the window and the list stay live, Cancel stops at once and memory stays flat whatever
// the number of rows. Every list has it on its right-click menu (BrowseView::addListActions).
class ListExportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ListExportWindow(BrowseView* list, QWidget* parent = nullptr);
    ~ListExportWindow() override;

    // Opens the window over the list's window, as a window of its own (no nested event loop).
    static ListExportWindow* openFor(BrowseView* list);

    QLineEdit* fileEdit() const { return m_file; }
    QRadioButton* listColumnsButton() const { return m_listColumns; }
    QRadioButton* allFieldsButton() const { return m_allFields; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* statusLabel() const { return m_status; }
    bool isRunning() const;
    const CsvExporter* exporter() const { return m_exporter.get(); }

    // The columns of the list's export: shown columns in their shown order, headed as shown.
    static std::vector<CsvExporter::Column> listColumns(BrowseView* list);

signals:
    void finished(bool written);

protected:
    void reject() override;

private:
    void chooseFile();
    void start();
    void runSlice();
    void finish();

    QPointer<BrowseView> m_list;
    QRadioButton* m_listColumns = nullptr;
    QRadioButton* m_allFields = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_slice = nullptr;
    std::unique_ptr<CsvExporter> m_exporter;
    qint64 m_expected = -1;
};

} // namespace tbx
