#pragma once
#include "EditInPlaceConfig.h"

#include <QPixmap>
#include <QVariant>
#include <QWidget>
#include <vector>

class QTableView;

namespace tbx {

class BrowseModel;
class TwoLineLayout;

// The row being edited, laid over a list: one entry per editable column at that column's place,
// the other columns drawn as the list draws them. Over an existing row it covers that row; for a
// new record it stands just below the column headers, where the list has made room for one row.
class EditInPlaceRow : public QWidget
{
    Q_OBJECT
public:
    EditInPlaceRow(QTableView* table, BrowseModel* model, const std::vector<EditInPlaceColumn>& columns,
                   QObject* keyFilter);
    ~EditInPlaceRow() override;

    int editorCount() const { return int(m_editors.size()); }
    QWidget* editor(int index) const { return m_editors.at(index); }
    // The editor index of a model column, -1 when the column is not editable.
    int indexOfColumn(int column) const;
    int columnOf(int index) const { return m_columns.at(index).column; }
    int indexOf(const QWidget* w) const; // the editor holding w, -1 when none

    QVariant value(int index) const;
    void setValue(int index, const QVariant& v);
    // Values of the other columns drawn in the row (empty for a new record).
    void setShownTexts(const QStringList& texts)
    {
        m_texts = texts;
        update();
    }
    // The column headers drawn above a new row, as they looked before the list made room.
    void setHeaderImage(const QPixmap& image)
    {
        m_header = image;
        update();
    }

    // For a two-line list: the editors and texts stand on the line and in the slot of their column.
    void setTwoLineLayout(const TwoLineLayout* layout)
    {
        m_lines = layout;
        relayout();
    }

    // Puts the row at y (in the table's coordinates, the header image above it) and the editors
    // under their columns.
    void place(int y, int rowHeight);
    void relayout();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QWidget* makeEditor(const EditInPlaceColumn& c);
    // Where a column's value stands in the row whose cells span top..top+height.
    QRect placeOf(int column, int top, int height) const;

    QTableView* m_table;
    BrowseModel* m_model;
    std::vector<EditInPlaceColumn> m_columns;
    std::vector<QWidget*> m_editors;
    QObject* m_keyFilter = nullptr;
    QStringList m_texts;
    QPixmap m_header;
    int m_rowHeight = 0;
    const TwoLineLayout* m_lines = nullptr;
};

} // namespace tbx
