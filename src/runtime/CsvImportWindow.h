#pragma once
#include "dictionary/CsvImporter.h"

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace tbx {

class FileManager;

// What a window's import knows beyond the table: the fields whose values come from pick-lists, the
// list's column headers (matched like field names) and what a new record starts with.
struct CsvImportSetup
{
    std::vector<CsvImporter::Lookup> lookups;
    QHash<int, QString> columnHeaders;
    std::function<void(Record&)> defaults;
};

// "Import": reads a CSV file into one table. The user picks the file (and its encoding when it is
// not recognised), sees how its columns are matched to the fields and may change that, and sees the
// first rows as they will be stored with the reason any would be refused. Import first looks for
// reference values the pick-lists lack and lists them, ticked: the ticked ones are added (Add all /
// Add none, or one by one), the rows of the others are refused. Then every row is checked and stored
// in one transaction, all or nothing or only the accepted rows, a slice per turn of the event loop;
// Cancel stores nothing. Refused rows are listed with their line and reason and written beside the
// file.
class CsvImportWindow : public QDialog
{
    Q_OBJECT
public:
    CsvImportWindow(FileManager& file, const CsvImportSetup& setup, QWidget* parent = nullptr);
    ~CsvImportWindow() override;

    // Loads the file (also what choosing it in the file dialog does).
    bool loadFile(const QString& path);

    QLineEdit* fileEdit() const { return m_file; }
    QComboBox* encodingBox() const { return m_encoding; }
    QTableWidget* mappingTable() const { return m_mapping; }
    QComboBox* mappingBox(int column) const;
    QTableWidget* previewTable() const { return m_preview; }
    QListWidget* missingList() const { return m_missing; }
    QRadioButton* allOrNothingButton() const { return m_allOrNothing; }
    QRadioButton* acceptedOnlyButton() const { return m_acceptedOnly; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }
    QListWidget* refusedList() const { return m_refused; }
    QLabel* statusLabel() const { return m_status; }
    const CsvImporter& importer() const { return *m_importer; }
    bool isRunning() const;

signals:
    // The import ended; stored is the number of records stored (0 when nothing was).
    void imported(qint64 stored);

protected:
    void reject() override;

private:
    void chooseFile();
    void fillMapping();
    void applyMapping();
    void fillPreview();
    void startImport();
    void runSlice();
    void scanDone();
    void importDone();
    void setMissingChecked(bool checked);
    void setRunning(bool running);

    FileManager& m_fileManager;
    CsvImportSetup m_setup;
    std::unique_ptr<CsvImporter> m_importer;
    bool m_scanned = false;
    bool m_scanning = false;

    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_encoding = nullptr;
    QTableWidget* m_mapping = nullptr;
    QTableWidget* m_preview = nullptr;
    QListWidget* m_missing = nullptr;
    QPushButton* m_addAll = nullptr;
    QPushButton* m_addNone = nullptr;
    QRadioButton* m_allOrNothing = nullptr;
    QRadioButton* m_acceptedOnly = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_refused = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_slice = nullptr;
};

} // namespace tbx
