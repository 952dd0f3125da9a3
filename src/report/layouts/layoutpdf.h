#pragma once

// The movement layouts written to PDF while the rows are read.

#include "movementlayouts.h"

#include <QString>
#include <functional>
#include <memory>

class QCoreApplication;
class QIODevice;

namespace norva::engine {
class DataSource;
}

namespace norva::report {

class MovementReportRun;

// Progress of a PDF being written: rows read and pages written so far.
using PdfProgress = std::function<void(qint64 rows, int pages)>;

// Lays the layout out over the rows and writes every page to `out` as soon
// as it is final, fonts embedded (engine::PdfPageSink: half the pages go
// through a scratch file in `scratchFolder`, by default the system's
// temporary folder). Returns the number of pages. Errors of the rows or of
// the layout propagate; the caller discards the output then.
int writeLayoutPdf(MovementLayout& layout, engine::DataSource& rows, QIODevice& out,
                   const std::function<void(int pages)>& pageWritten = {},
                   const QString& scratchFolder = {});

// The layout a run chose (ppReport2 with "Visualizar Romaneio"), with the
// run's header, over the run's rows read forward, written to
// `path` ("-" for standard output) through OutputFile: a failed run leaves no
// partial file. `progress` is called now and then and once at the end.
// Returns the number of pages; raises OutputError, database errors and
// std::runtime_error.
int printMovementPdf(MovementReportRun& run, const HeaderTexts& header, const QString& path,
                     const PdfProgress& progress = {});

// For the batch front end: a GUI application (always on the offscreen
// platform: the batch never needs a display) when the arguments ask for a PDF, whose
// text is laid out with the report's fonts; a core application otherwise.
std::unique_ptr<QCoreApplication> batchApplication(int& argc, char** argv);

// For the batch front end: makes `empresa` the connection's current company
// (NORVA.PKG_NORVA.SET_EMPRESA), as the suite's login does for the window,
// so that the layouts carry that company's logo (LogotipoEmpresa). 0, all
// companies, leaves the connection as it is. Database errors propagate.
void useCompanyLogo(qint64 empresa);

// For the batch front end: printMovementPdf with progress ("N linhas, M
// páginas") and errors written through `message`. Returns the exit code:
// 0, or 1 when the file cannot be written or the layout fails. Database
// errors propagate.
int printMovementPdfCommand(MovementReportRun& run, const HeaderTexts& header, const QString& path,
                            const std::function<void(const QString&)>& message, bool showProgress);

} // namespace norva::report
