#pragma once

// A synthetic landscape report in the shape of the traceability movement
// report: 18 columns, groups by family, chamber and product (kept together),
// sums and balance variables in every footer, a logo in the page header;
// and the rows it runs over, computed from their number.

#include "report.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace norva::bench {

// Movement rows, sorted by family, chamber and product. Products have 20 to
// 160 rows; a chamber holds 12 products, a family 4 chambers. Each row is
// one movement (production, entry or exit); the other kinds' figures are 0.
class SyntheticMovements : public engine::DataSource
{
public:
    explicit SyntheticMovements(qint64 rows);

    static QStringList columnNames();
    qint64 rowCount() const { return m_rows; }

    int columnIndex(const QString& name) const override;
    bool seek(qint64 row) override;
    QVariant value(int column) const override;

    // The same rows in memory, as a query would hold them.
    std::unique_ptr<engine::TableDataSource> toTable();

private:
    qint64 m_rows;
    qint64 m_current = -1;
    int m_product = 0;
    std::vector<qint64> m_productStart;
    std::vector<QString> m_productNames;
    std::vector<QString> m_familyNames;
    std::vector<QString> m_chamberNames;
    QStringList m_columns;
};

// The report; `source` is not owned.
std::unique_ptr<engine::Report> movementReport(engine::DataSource* source);

} // namespace norva::bench
