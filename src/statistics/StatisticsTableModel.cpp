/*
 * Serves a StatisticsTable to a view, with the label in column 0 and value n in column n + 1.
 * setTable compares headers and row labels with those held to choose between a change notice and a
 * reset; the other methods read the copy it keeps.
 */
#include "StatisticsTableModel.h"
#include "StatisticsChart.h"

namespace tbx {

void StatisticsTableModel::setTable(const StatisticsTable& table)
{
    // Row counts are compared first, so at(r) stays in range in both tables. Order matters: labels
    // A, B after B, A mean a reset.
    bool sameShape = table.headers == m_table.headers && table.rows.size() == m_table.rows.size();
    for (qsizetype r = 0; sameShape && r < table.rows.size(); ++r)
        sameShape = table.rows.at(r).label == m_table.rows.at(r).label;
    // An empty table takes the reset, since index(0, 0) is invalid without rows.
    if (sameShape && !table.rows.isEmpty()) {
        // The same rows read again: only the figures may differ, the view keeps its layout.
        m_table = table;
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
        return;
    }
    beginResetModel();
    m_table = table;
    endResetModel();
}

int StatisticsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int StatisticsTableModel::columnCount(const QModelIndex& parent) const
{
    // Without rows there are no columns either, so no headers stand over an empty table.
    return parent.isValid() || m_table.rows.isEmpty() ? 0 : int(m_table.headers.size());
}

QVariant StatisticsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rows.size() || index.column() >= m_table.headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? m_table.rows.at(index.row()).label
                                   : StatisticsChart::formatValue(m_table, index.row(), index.column() - 1);
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant StatisticsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_table.headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tbx
