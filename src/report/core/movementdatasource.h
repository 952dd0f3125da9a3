#pragma once

// The rows of a movement report run as the report engine's data source.

#include "datasource.h"
#include "movementrows.h"

namespace norva::report {

// Reads a run's rows for the paginator: forward row by row, and back to any
// row already read (each seek costs the rows of its balance partition).
class MovementDataSource : public engine::DataSource
{
public:
    explicit MovementDataSource(MovementRows rows) : m_rows(std::move(rows)) {}

    int columnIndex(const QString& name) const override { return m_rows.columnIndex(name); }
    bool seek(qint64 row) override { return m_rows.seek(row); }
    QVariant value(int column) const override { return m_rows.value(column); }

    MovementRows& rows() { return m_rows; }

private:
    MovementRows m_rows;
};

} // namespace norva::report
