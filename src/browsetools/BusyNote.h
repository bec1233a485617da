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

    void showText(const QString& text);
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
