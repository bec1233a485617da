#pragma once
#include "ReportProgress.h"
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tbx {

// The small window shown while a report reads its records: its title, a user text, a progress bar
// with the percentage and a "Cancel" button. Its position is kept in the INI section of the
// report's procedure.
class ReportProgressWindow : public QWidget, public ReportProgress
{
    Q_OBJECT
public:
    explicit ReportProgressWindow(const QString& title, const QString& procedure = {}, QWidget* owner = nullptr);
    ~ReportProgressWindow() override;

    void setUserText(const QString& text);
    void setProgress(double fraction, qint64 records) override;
    bool isCancelled() const override { return m_cancelled; }

    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_bar; }

    // Shows the window where it stood last time.
    void showAtSavedPosition();
    // Saves the position; called when the run ends.
    void savePosition();

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void requestCancel();

    QString m_procedure;
    QLabel* m_userText = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
    bool m_positionSaved = false;
};

} // namespace tbx
