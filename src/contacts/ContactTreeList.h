#pragma once
#include <QListView>

namespace tbx {

class ContactTreeDelegate;

// The list that shows the contact tree's rows. A click on a row's expand box, or Ctrl+Right and
// Ctrl+Left on the current row, asks for that row to be expanded or contracted; the window decides.
class ContactTreeList : public QListView
{
    Q_OBJECT
public:
    explicit ContactTreeList(QWidget* parent = nullptr);

    ContactTreeDelegate* treeDelegate() const { return m_delegate; }
    // Where a row's expand box is, in viewport coordinates (an empty rectangle when it has none).
    QRect expandBoxRect(int row) const;
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void selectRow(int row);

signals:
    void expandRequested(int row);
    void contractRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onExpandBox(const QPoint& pos, int* row, int* box) const;

    ContactTreeDelegate* m_delegate = nullptr;
};

} // namespace tbx
