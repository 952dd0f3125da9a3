#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace norva::engine {

// The rows a report runs over. Rows are numbered from 0 and made current with
// seek(); the number of rows need not be known beforehand: seeking past the
// last row returns false. A run goes forward row by row, looks one row ahead
// to find group breaks, and goes back to an earlier row when it moves a group
// that is kept together to the next page, so seek() must reach any row that
// was already read and not released (see release()).
class DataSource
{
public:
    virtual ~DataSource();

    // Index of a column by name, without regard to case; -1 when unknown.
    virtual int columnIndex(const QString& name) const = 0;
    // Makes the row current; false when there is no such row.
    virtual bool seek(qint64 row) = 0;
    // A value of the current row; a null QVariant is a NULL.
    virtual QVariant value(int column) const = 0;
    // The run will not make rows before `row` current again: a source that
    // reads forward only may let them go. The default keeps every row.
    virtual void release(qint64 row);
};

// Rows held in memory: the data source of tests and benchmarks.
class TableDataSource : public DataSource
{
public:
    explicit TableDataSource(const QStringList& columns);

    // Appends a row; missing trailing values are NULL, extra ones are dropped.
    void appendRow(const QVariantList& values);
    void reserve(qsizetype rows);
    qsizetype rowCount() const { return m_rows; }
    const QStringList& columns() const { return m_columns; }

    int columnIndex(const QString& name) const override;
    bool seek(qint64 row) override;
    QVariant value(int column) const override;

private:
    QStringList m_columns;
    std::vector<QVariant> m_cells;
    qsizetype m_rows = 0;
    qint64 m_current = -1;
};

// The current row as a before-print handler sees it.
class Row
{
public:
    Row(const DataSource* source, qint64 index) : m_source(source), m_index(index) {}

    // False when the data set is empty (a page header of an empty report).
    bool isValid() const { return m_source && m_index >= 0; }
    // Number of the row, from 0; -1 when there is none.
    qint64 index() const { return m_index; }
    // The column's value; NULL when there is no row. An unknown column raises
    // std::invalid_argument.
    QVariant value(const QString& column) const;
    QVariant value(int column) const;
    double number(const QString& column) const;
    QString text(const QString& column) const;

private:
    const DataSource* m_source;
    qint64 m_index;
};

} // namespace norva::engine
