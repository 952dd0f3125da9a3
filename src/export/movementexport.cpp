#include "movementexport.h"

#include "movementrows.h"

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
    for (int i = 0; i < source.columnCount(); ++i)
        options.numberFormats << movementNumberFormat(source.columnName(i));
    return writeRowsXlsx(source, path, options);
}

} // namespace norva::exporting
