/*
 * Presents the movement report's rows to the generic spreadsheet writer. Most calls pass straight
 * through to the MovementRows cursor, while cells() turns its typed cells into RowCells so the
 * writer can skip converting each value. writeMovementXlsx picks a number format for each column
 * from its name and writes in report style.
 */
#include "movementexport.h"

#include "movementrows.h"

#include <cmath>

namespace norva::exporting {

int MovementRowSource::columnCount() const
{
    return m_rows.columnCount();
}

QString MovementRowSource::columnName(int column) const
{
    return m_rows.columnName(column);
}

bool MovementRowSource::next()
{
    return m_rows.next();
}

QVariant MovementRowSource::value(int column) const
{
    return m_rows.value(column);
}

QString MovementRowSource::text(int column) const
{
    return m_rows.text(column);
}

bool MovementRowSource::cells(RowCell* cells)
{
    const int n = m_rows.columnCount();
    // One buffer is reused for every row, sized to the current column count before the cursor
    // fills it.
    m_cells.resize(size_t(n));
    m_rows.cells(m_cells.data());
    for (int i = 0; i < n; ++i) {
        const report::MovementCell& from = m_cells[size_t(i)];
        RowCell& to = cells[i];
        // A cell left as Value sends the writer back to value() and text() for that column.
        // Non-finite numbers, dates excelSerial rejects and texts over kMaxCellText all take that
        // path.
        to.kind = RowCell::Value;
        switch (from.kind) {
        case report::MovementCell::Null:
            to.kind = RowCell::Null;
            break;
        case report::MovementCell::Number:
            if (std::isfinite(from.number)) {
                to.kind = RowCell::Number;
                to.number = from.number;
            }
            break;
        case report::MovementCell::Date: {
            const db::DateTimeParts& d = from.date;
            if (excelSerial(d.year, d.month, d.day, d.hour, d.minute, d.second, &to.number)) {
                to.kind = RowCell::Date;
                // Midnight, such as 15/01/2024 00:00:00, counts as a plain date and gets the
                // dd/mm/yyyy format.
                to.withTime = d.hour != 0 || d.minute != 0 || d.second != 0;
            }
            break;
        }
        case report::MovementCell::Text:
            // A text longer than a cell holds is cut by the writer.
            if (from.textLength <= kMaxCellText) {
                to.kind = RowCell::Text;
                to.text = from.text;
                to.textLength = from.textLength;
            }
            break;
        }
    }
    return true;
}

QString movementNumberFormat(const QString& name)
{
    if (name.startsWith(QLatin1String("PESO_")) || name.startsWith(QLatin1String("SDF_PESO_")))
        return QStringLiteral("#,##0.000");
    if (name.startsWith(QLatin1String("QTDE_")) || name.startsWith(QLatin1String("SDF_QUANTIDADE")))
        return QStringLiteral("#,##0");
    return {};
}

XlsxSummary writeMovementXlsx(report::MovementRows& rows, const QString& path,
                              const std::function<void(qint64 rows)>& progress)
{
    MovementRowSource source(rows);
    XlsxOptions options;
    options.progress = progress;
    options.reportStyle = true;
    // There is one entry per column, by index; an empty entry keeps General.
    for (int i = 0; i < source.columnCount(); ++i)
        options.numberFormats << movementNumberFormat(source.columnName(i));
    return writeRowsXlsx(source, path, options);
}

} // namespace norva::exporting
