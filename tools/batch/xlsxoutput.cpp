/*
 * Runs the shared spreadsheet export over the report's rows and turns the result into progress
 * lines and an exit code. While writing, it reports a running row counter. Afterwards it notes
 * when the rows were split over several sheets or texts were cut, and gives the elapsed time.
 * Database errors pass to the caller unchanged; any other runtime error becomes one line on
 * standard error and exit code 1.
 */
#include "xlsxoutput.h"

#include "errors.h"
#include "movementexport.h"
#include "movementrows.h"

#include <QElapsedTimer>
#include <cstdio>

namespace norva::batch {

int writeXlsxOutput(report::MovementRows& rows, const QString& file,
                    const std::function<void(const QString&)>& progress)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const exporting::XlsxSummary s = exporting::writeMovementXlsx(
            rows, file, [&](qint64 n) { progress(QStringLiteral("%1 linhas...").arg(n)); });
        if (s.dataSheets > 1)
            progress(QStringLiteral("%1 planilhas: cada uma comporta %2 linhas.")
                         .arg(s.dataSheets)
                         .arg(exporting::kMaxSheetRows));
        if (s.cutTexts > 0)
            progress(QStringLiteral("%1 textos cortados em %2 caracteres.")
                         .arg(s.cutTexts)
                         .arg(exporting::kMaxCellText));
        progress(QStringLiteral("%1 linhas gravadas em %2 s.")
                     .arg(s.rows)
                     .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        return 0;
    } catch (const db::DatabaseError&) {
        throw; // reported as every database error of the run
    } catch (const std::runtime_error& e) {
        // Named once: most reasons start with the file already.
        const QString reason = QString::fromUtf8(e.what());
        // The file name is added only when the reason does not already start with the name and a
        // colon, so the message never names the file twice.
        const QString text = reason.startsWith(file + u':') ? reason : file + QStringLiteral(": ") + reason;
        std::fprintf(stderr, "Não foi possível gravar %s\n", qUtf8Printable(text));
        return 1;
    }
}

} // namespace norva::batch
