#pragma once
#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tbx {

// The bar a list shows along its foot while it waits for work on another thread ("Sorting by
// Name..."): what it does, a moving bar and Cancel. The list stays usable above it; Esc in the
// list reaches Cancel through the owner (see ColumnSorter).
class BusyNote : public QFrame
{
    Q_OBJECT
public:
    explicit BusyNote(QWidget* list);

    // Shows the note with a moving bar (how long is not known).
    void showText(const QString& text);
    // How far the work is: done of total; a total of 0 or less shows the moving bar again.
    void setProgress(qint64 done, qint64 total);
    QString text() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tbx
