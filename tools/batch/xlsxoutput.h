#pragma once

#include <QString>
#include <functional>

namespace norva::report {
class MovementRows;
}

namespace norva::batch {

// Writes the report's rows to an .xlsx workbook as the export window's
// spreadsheet export does. Returns the exit code: 0, or 1 with the reason on
// standard error when the workbook could not be written.
int writeXlsxOutput(report::MovementRows& rows, const QString& file,
                    const std::function<void(const QString&)>& progress);

} // namespace norva::batch
