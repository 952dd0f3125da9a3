#pragma once

// A read-only table model over a trace table (summary or detail), shown as
// the query grid model shows query rows: numbers right-aligned in their
// shortest form, weights with three decimals, dates dd/MM/yyyy, NULL empty.

#include "traceoutput.h"

#include <QAbstractTableModel>

namespace norva::trace {

class TraceTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TraceTableModel(QObject* parent = nullptr);

    void setTable(TraceTable table);
    const TraceTable& table() const { return m_table; }
    // Column titles in place of the column names (same order; fewer keep
    // the names).
    void setTitles(const QStringList& titles);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    TraceTable m_table;
    QStringList m_titles;
};

} // namespace norva::trace
