#pragma once

// The movement report as one statement evaluated by the server, run with the
// parameters and blocks of a finished run, compared with the run's rows.

#include "movementreport.h"

#include <QString>

namespace norva::test {

// The reference statement's CSV for the filters the run last ran with (its
// Q_Relatorio holds the bound parameters; key 1 of the selection table still
// holds the boxes of a shipping list).
QString referenceCsv(report::MovementReportRun& run, const report::MovementFilters& f);
// The run's own CSV.
QString runCsv(report::MovementReportRun& run);
// Empty when the two CSV texts hold the same rows: texts equal, numbers equal
// to 1e-9; otherwise the first difference.
QString csvDifference(const QString& expected, const QString& actual);

} // namespace norva::test
