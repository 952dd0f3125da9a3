#pragma once

// The movement rows as the layouts read them. This adapter is the layouts'
// only contact with the row source: Q_Relatorio, read once, forward only.

#include "datasource.h"

#include <QVariant>
#include <deque>
#include <vector>

namespace norva::db {
class Query;
}

namespace norva::report {

// Reads an open query from its current row to the end, once, and keeps only
// the rows the paginator may still go back to (those of groups that may yet
// move to the next page): every row before the one released is let go. The
// query should be uni-directional so that it holds only its current row.
class QueryRows : public engine::DataSource
{
public:
    explicit QueryRows(db::Query& query);
    ~QueryRows() override;

    int columnIndex(const QString& name) const override;
    bool seek(qint64 row) override;
    QVariant value(int column) const override;
    void release(qint64 row) override;

    // Rows read from the query so far.
    qint64 rowsRead() const { return m_first + qint64(m_rows.size()); }
    // The most rows held at once.
    qint64 maxRowsHeld() const { return m_maxHeld; }

private:
    bool readRow();

    db::Query& m_query;
    int m_columns = 0;
    std::deque<std::vector<QVariant>> m_rows; // from row m_first on
    std::vector<std::vector<QVariant>> m_spare;
    qint64 m_first = 0;
    const std::vector<QVariant>* m_current = nullptr;
    qint64 m_maxHeld = 0;
};

} // namespace norva::report
