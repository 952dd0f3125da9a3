/*
 * Buffers the rows of a forward-only query so a paginator can seek back to any row it has not yet
 * released. seek pulls rows through readRow until the index is held, value reads the current row,
 * and release drops rows from the front, keeping up to 64 vectors as spares.
 */
#include "queryrows.h"

#include "query.h"

#include <stdexcept>

namespace norva::report {

QueryRows::QueryRows(db::Query& query) : m_query(query), m_columns(query.fieldCount()) {}

QueryRows::~QueryRows() = default;

int QueryRows::columnIndex(const QString& name) const
{
    return m_query.fieldIndex(name);
}

bool QueryRows::readRow()
{
    if (!m_query.isActive() || m_query.eof())
        return false;
    std::vector<QVariant> row;
    if (!m_spare.empty()) {
        row = std::move(m_spare.back());
        m_spare.pop_back();
    }
    row.resize(size_t(m_columns));
    for (int i = 0; i < m_columns; ++i)
        row[size_t(i)] = m_query.field(i).value();
    m_rows.push_back(std::move(row));
    m_maxHeld = std::max(m_maxHeld, qint64(m_rows.size()));
    m_query.next();
    return true;
}

bool QueryRows::seek(qint64 row)
{
    if (row < m_first)
        throw std::logic_error("Linha do relatório já descartada.");
    while (row >= rowsRead()) {
        if (!readRow())
            return false;
    }
    // The deque index is relative to m_first: with m_first 10, row 12 is m_rows[2].
    m_current = &m_rows[size_t(row - m_first)];
    return true;
}

QVariant QueryRows::value(int column) const
{
    if (!m_current || column < 0 || column >= m_columns)
        return {};
    return (*m_current)[size_t(column)];
}

void QueryRows::release(qint64 row)
{
    while (m_first < row && !m_rows.empty()) {
        // Releasing the current row clears m_current, so value() returns an empty QVariant instead
        // of reading a vector that was moved away.
        if (m_current == &m_rows.front())
            m_current = nullptr;
        if (m_spare.size() < 64)
            m_spare.push_back(std::move(m_rows.front()));
        m_rows.pop_front();
        ++m_first;
    }
}

} // namespace norva::report
