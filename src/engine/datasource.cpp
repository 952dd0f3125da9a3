/*
 * Holds an in-memory table as one flat row-major vector of cells, with seek choosing the current
 * row. Row lets a handler read the current row of any data source, by column name or by index.
 */
#include "datasource.h"

#include <stdexcept>

namespace norva::engine {

DataSource::~DataSource() = default;

// The default lets nothing go, so every row stays reachable by seek.
void DataSource::release(qint64) {}

TableDataSource::TableDataSource(const QStringList& columns) : m_columns(columns) {}

void TableDataSource::appendRow(const QVariantList& values)
{
    const qsizetype n = m_columns.size();
    for (qsizetype i = 0; i < n; ++i)
        m_cells.push_back(i < values.size() ? values[i] : QVariant());
    ++m_rows;
}

void TableDataSource::reserve(qsizetype rows)
{
    m_cells.reserve(size_t(rows * m_columns.size()));
}

int TableDataSource::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool TableDataSource::seek(qint64 row)
{
    if (row < 0 || row >= m_rows) {
        // A failed seek leaves no current row, so value returns NULL until a later seek succeeds.
        m_current = -1;
        return false;
    }
    m_current = row;
    return true;
}

QVariant TableDataSource::value(int column) const
{
    if (m_current < 0 || column < 0 || column >= m_columns.size())
        return {};
    // Cells are row-major: with 3 columns, row 2 column 1 is cell 2*3+1 = 7.
    return m_cells[size_t(m_current * m_columns.size() + column)];
}

QVariant Row::value(const QString& column) const
{
    if (!m_source)
        return {};
    const int index = m_source->columnIndex(column);
    // The column name is checked before the row, so an unknown column raises even when there is no
    // row.
    if (index < 0)
        throw std::invalid_argument("Campo desconhecido no relatório: " + column.toStdString());
    // The value comes from the source's current row; the stored index only decides whether there
    // is a row.
    return isValid() ? m_source->value(index) : QVariant();
}

QVariant Row::value(int column) const
{
    return isValid() ? m_source->value(column) : QVariant();
}

double Row::number(const QString& column) const
{
    // A NULL or non-numeric value gives 0.
    return value(column).toDouble();
}

QString Row::text(const QString& column) const
{
    return value(column).toString();
}

} // namespace norva::engine
