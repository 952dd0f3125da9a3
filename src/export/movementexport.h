#pragma once

// The movement report's rows written to a spreadsheet, as the batch program
// and the report window's "Exportar" both write them: the typed export in
// the report's look (bold frozen header, fitted widths), weights as
// "#,##0.000" and quantities as whole numbers.

#include "xlsxexport.h"

#include <functional>

#include "movementrows.h"

#include <vector>

namespace norva::exporting {

// The report's rows as the spreadsheet writer reads them.
class MovementRowSource : public RowSource
{
public:
    explicit MovementRowSource(report::MovementRows& rows) : m_rows(rows) {}
    int columnCount() const override;
    QString columnName(int column) const override;
    bool next() override;
    QVariant value(int column) const override;
    QString text(int column) const override;
    bool cells(RowCell* cells) override;

private:
    report::MovementRows& m_rows;
    std::vector<report::MovementCell> m_cells;
};

// The number format of a movement column by its name: weights (PESO_*,
// SDF_PESO_*) "#,##0.000", quantities (QTDE_*, SDF_QUANTIDADE*) "#,##0",
// anything else General (empty).
QString movementNumberFormat(const QString& columnName);

// Writes the rows from the cursor's position to the end to `path` (replaced
// only when complete). `progress` is called now and then with the rows
// written and may raise to stop. Raises what writeRowsXlsx raises.
XlsxSummary writeMovementXlsx(report::MovementRows& rows, const QString& path,
                              const std::function<void(qint64 rows)>& progress = {});

} // namespace norva::exporting
