#pragma once
#include <QRect>
#include <vector>

class QFontMetrics;

namespace tbx {

class DialogUnits;

// How a list shows each record on two lines. Every column of the model is either a section of the
// list (drawn on the first line of its own cell, under its own header) or a slot on the second
// line of another column's section (drawn under it, with its header under that section's header).
// A section's second line holds its slots left to right, each with its own width; the slot's
// picture, alignment, indent and colours are those of its model column.
//
//     TwoLineLayout lines;
//     lines.addSecondLine(ColName, ColContact, 80);    // Contact under Name
//     lines.addSecondLine(ColCity, ColSt, 20);         // ST then Zip under City
//     lines.addSecondLine(ColCity, ColZip, 44);
//     view->setTwoLineLayout(lines);                    // BrowseView hides the slots' own sections
//
// A slot wider than what is left of its section runs on into the next section to the right when that
// one has nothing on its second line (a long Internet address under Country, beside the code); it is
// cut at the edge otherwise. Widths are in dialog units; 0 means "to the end of the cell".
class TwoLineLayout
{
public:
    struct Slot
    {
        int column = -1;
        int width = 0;
    };

    // Puts the model column `column` on the second line of the section `section`, after the slots
    // put there before.
    void addSecondLine(int section, int column, int width);

    bool isEmpty() const { return m_slots.empty(); }
    bool isOnSecondLine(int column) const;
    // The section a column is drawn in: its own, or the one whose second line holds it.
    int sectionOf(int column) const;
    // The slots under a section, left to right.
    std::vector<Slot> secondLine(int section) const;
    bool hasSecondLine(int section) const;
    // Every column placed on a second line.
    std::vector<int> secondLineColumns() const;

    // Parts of a section's cell (or header section): the first line, the second line.
    static QRect firstLine(const QRect& cell);
    static QRect secondLine(const QRect& cell);
    // Where a column's value stands in its section's cell: the first line for the section's own
    // column, its slot on the second line otherwise (which may reach past the cell's right edge).
    // An empty rect when the column is not drawn in that section.
    QRect place(int column, int section, const QRect& cell, const DialogUnits& du) const;
    // The column drawn at a point of a section's cell: a slot on the second line, else the section's
    // own column.
    int columnAt(int section, const QRect& cell, const QPoint& pos, const DialogUnits& du) const;

    // The height of one row (or of the header) for the font: two lines of text.
    static int rowHeight(const QFontMetrics& fm);

private:
    struct Placed
    {
        int section;
        Slot slot;
    };
    std::vector<Placed> m_slots;
};

} // namespace tbx
