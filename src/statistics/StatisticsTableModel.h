#pragma once
#include "StatisticsTable.h"

#include <QAbstractTableModel>

namespace tbx {

// The table beside a chart: the statistics table's rows as they are, each figure with its column's
// places. A new table replaces the old one in a single reset, so the view lays itself out once; the
// same rows read again only change their figures, and the view keeps its layout.
class StatisticsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(const StatisticsTable& table);
    const StatisticsTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    StatisticsTable m_table;
};

} // namespace tbx
