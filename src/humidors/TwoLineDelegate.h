#pragma once
#include <QStyledItemDelegate>
#include <functional>

namespace tbx {

class BrowseModel;

// Draws the rows of a list that shows each record on two lines: every column's value on the first
// line, and under the first column a second value (the contents list's ranking) right-aligned in a
// box of its own width. Set on each column of the list; the list's rows must be two lines high.
class TwoLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using SecondLine = std::function<QString(int row)>;

    TwoLineDelegate(BrowseModel* model, QObject* parent = nullptr);

    // The second line's text of a row, drawn under the column `column`, width and indent in dialog units.
    void setSecondLine(int column, SecondLine text, int width, int indent);
    // The height of one row for the font: two lines of text.
    static int rowHeight(const QFontMetrics& fm) { return 2 * fm.height() + 4; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    BrowseModel* m_model;
    int m_column = 0;
    SecondLine m_second;
    int m_width = 0;
    int m_indent = 0;
};

} // namespace tbx
