#pragma once

#include <QString>
#include <functional>

namespace norva::db {
class Query;
}

namespace norva::batch {

// Writes the rows of the open query to an .xlsx workbook as the export
// window's spreadsheet export does. Returns the exit code: 0, or 1 with the
// reason on standard error when the workbook could not be written.
int writeXlsxOutput(db::Query& query, const QString& file,
                    const std::function<void(const QString&)>& progress);

} // namespace norva::batch
