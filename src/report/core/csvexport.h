#pragma once

#include <QIODevice>
#include <functional>

namespace norva::db {
class Query;
}

namespace norva::report {

class MovementRows;

// Writes the rows of an open query as CSV (RFC 4180): a header row with the
// column names, "." as decimal separator, ISO dates ("YYYY-MM-DD", with
// " HH:MM:SS" when the time is not midnight). Reads from the current row to
// the end; progress receives the number of rows written now and then.
// Returns the number of rows written. A failed write throws OutputError.
qint64 writeCsv(db::Query& query, QIODevice& out,
                const std::function<void(qint64 rows)>& progress = {});

// The same for the rows of a movement report run, from the cursor's current
// position to the end.
qint64 writeCsv(MovementRows& rows, QIODevice& out,
                const std::function<void(qint64 rows)>& progress = {});
// The same with the rows formatted on two threads, in runs of runRows rows
// each thread takes in turn, when there are at least four runs (writeCsv
// above takes runs of 32,768 rows).
qint64 writeCsv(MovementRows& rows, QIODevice& out,
                const std::function<void(qint64 rows)>& progress, qint64 runRows);
// Writes the rows as writeCsv does to the file path ("-" for standard
// output) through OutputFile: a regular file is replaced only when every row
// is written, so a failed write or a database error on the way leaves the
// old file as it was and no temporary file. Throws OutputError with the
// system's reason, or the database error.
qint64 exportCsv(db::Query& query, const QString& path,
                 const std::function<void(qint64 rows)>& progress = {});
qint64 exportCsv(MovementRows& rows, const QString& path,
                 const std::function<void(qint64 rows)>& progress = {});

// The text of one value as writeCsv writes it (without quoting).
QString csvValue(const QVariant& value);
// The text of a number as csvValue() gives it, in UTF-8, made without a
// QString for the common numbers (a report has tens of millions of them).
QByteArray csvNumber(double value);

} // namespace norva::report
