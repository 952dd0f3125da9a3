/*
 * Runs the report window's export. chooseExportFile asks for a file name, exportFormatOf picks CSV
 * or a workbook from its suffix, and exportReport checks the target before
 * ReportWindowRun::exportRows runs the movement query and writes the rows. exportRows marks the
 * run as running and feeds a progress window, first with the query's movement count and then with
 * the rows written. It closes the queries whether the export succeeds, is cancelled or fails.
 */
#include "reportwindowexport.h"

#include "csvexport.h"
#include "databasehelpers.h"
#include "languagetexts.h"
#include "messagedlg.h"
#include "movementexport.h"
#include "movementreport.h"
#include "outputfile.h"
#include "reportwindowrun.h"
#include "tf_print_form5.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

namespace norva::report {

namespace {

// Texts of the action, in the session's language.
using Texts = LanguageTexts;

// Each text follows the message dialog's language at the moment it is built.
QString tr3(const Texts& t)
{
    return textIn(t, msgDlgLanguage());
}

const Texts kCaption{{u"Exportar o relatório", u"Exportar el informe", u"Export the report"}};
const Texts kXlsxFilter{
    {u"Planilha Excel (*.xlsx)", u"Hoja de cálculo Excel (*.xlsx)", u"Excel workbook (*.xlsx)"}};
const Texts kCsvFilter{{u"Texto CSV (*.csv)", u"Texto CSV (*.csv)", u"CSV text (*.csv)"}};
const Texts kDone{{u"Exportação concluída: %1 linhas gravadas em %2.",
                   u"Exportación concluida: %1 líneas grabadas en %2.",
                   u"Export finished: %1 rows written to %2."}};
const Texts kNotAFile{{u"%1 não é um arquivo comum: escolha outro nome.",
                       u"%1 no es un archivo común: elija otro nombre.",
                       u"%1 is not a regular file: choose another name."}};

} // namespace

ExportFormat exportFormatOf(const QString& file)
{
    // Only a csv suffix, in any letter case, gives CSV; any other suffix or none, such as
    // report.txt, gives a workbook.
    return QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
               ? ExportFormat::Csv
               : ExportFormat::Xlsx;
}

QString chooseExportFile(QWidget* parent)
{
    QFileDialog dialog(parent, tr3(kCaption));
    dialog.setObjectName(QStringLiteral("SD_Exportar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString xlsx = tr3(kXlsxFilter);
    const QString csv = tr3(kCsvFilter);
    dialog.setNameFilters({xlsx, csv});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // Switching the filter changes the suffix added to a name typed without one, so a name typed
    // as report with the CSV filter chosen is saved as report.csv.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString& filter) {
            dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
        });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty string if nothing was selected, which exportReport treats like a
    // cancelled dialog.
    return dialog.selectedFiles().value(0);
}

void exportReport(ReportWindowRun& run, const MovementFilters& filters, TF_Print_Form5* window)
{
    const QString file = chooseExportFile(window);
    if (file.isEmpty())
        return;
    const ExportFormat format = exportFormatOf(file);
    // A workbook needs a regular file; the rule shared with the batch.
    const QString problem =
        checkOutputOption(QStringLiteral("xlsx"), file,
                          format == ExportFormat::Xlsx ? OutputKind::Seekable : OutputKind::Stream);
    if (!problem.isEmpty()) {
        showWarning(tr3(kNotAFile).arg(QDir::toNativeSeparators(file)), window);
        return;
    }
    const qint64 rows = run.exportRows(filters, file, format == ExportFormat::Csv, window);
    // The count is formatted with Brazilian grouping, 12345 as 12.345, whatever the message's
    // language.
    showInformation(tr3(kDone).arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(rows),
                                   QDir::toNativeSeparators(file)),
                    window);
}

// ---------------------------------------------------------- ReportWindowRun

qint64 ReportWindowRun::exportRows(const MovementFilters& filters, const QString& file, bool csv,
                                   TF_Print_Form5* window)
{
    // The guard sets the running flag and clears an earlier cancel request on entry. On every exit
    // it clears the flag and deletes the progress window.
    struct Running
    {
        ReportWindowRun& r;
        explicit Running(ReportWindowRun& run) : r(run)
        {
            r.m_running = true;
            r.m_cancelRequested = false;
        }
        ~Running()
        {
            r.m_running = false;
            delete r.m_progress.data();
        }
    } running(*this);
    m_progress = new RunProgress(window);
    RunProgress& progress = *m_progress;
    qint64 written = 0;
    try {
        m_run->setProgress([&progress](qint64 movements) {
            progress.setRows(movements);
            progress.tick();
        });
        // Clears the progress callback when the try block is left, also by an exception, so the
        // run no longer calls into the progress window that the guard deletes afterwards.
        struct NoProgress
        {
            MovementReportRun& run;
            ~NoProgress() { run.setProgress({}); }
        } noProgress{*m_run};
        m_run->run(filters);
        // A cancel requested during the query leaves through the cancel handler below, before any
        // file is opened for writing.
        if (m_cancelRequested)
            throw RunCancelled();
        progress.setPhase(RunProgress::Phase::Writing);
        progress.setRows(0);
        progress.tick();
        MovementRows rows = m_run->rows();
        const auto onRows = [&progress](qint64 n) {
            progress.setRows(n);
            progress.tick();
        };
        written = csv ? exportCsv(rows, file, onRows)
                      : exporting::writeMovementXlsx(rows, file, onRows).rows;
    } catch (const RunCancelled&) {
        // Nothing of a cancelled run stays behind; the old file is kept.
        closeQueries();
        // Only the cancel path also calls LimpaClausulaIn(1) before passing the exception on.
        LimpaClausulaIn(1);
        throw;
    } catch (...) {
        closeQueries();
        throw;
    }
    closeQueries();
    // m_lastRows changes only after a finished export; a failed or cancelled one keeps the earlier
    // count.
    m_lastRows = written;
    return written;
}

} // namespace norva::report
