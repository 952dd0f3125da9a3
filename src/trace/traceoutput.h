#pragma once

// A trace as tables of typed values: the detail (one row per box reached)
// and the summary, for CSV, spreadsheets, grids and the printed layout.

#include "trace.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

class QIODevice;

namespace norva::trace {

// Column names (the CSV header) and rows. A value is invalid for NULL, else
// qlonglong, double, QString or QDate.
struct TraceTable
{
    QStringList columns;
    QVector<QVariantList> rows;
    int columnIndex(const QString& name) const { return int(columns.indexOf(name)); }
};

// NIVEL, ID_LOTE_ENTRADA, RASTREABILIDADE, CODIGO_PRODUTO, ... one row per
// box in the trace's order.
TraceTable detailTable(const TraceResult& result);
// SECAO, CHAVE, CAIXAS, QUANTIDADE_PECAS, PESO_LIQUIDO, PESO_BRUTO.
TraceTable summaryTable(const TraceResult& result);

// Writes the table as CSV (RFC 4180, header row, ISO dates, "." decimals).
// A failed write throws OutputError.
void writeTableCsv(const TraceTable& table, QIODevice& out);
// The same to a path ("-" for standard output) through OutputFile: a
// regular file is replaced only when complete. Throws OutputError.
void exportTableCsv(const TraceTable& table, const QString& path);

} // namespace norva::trace
