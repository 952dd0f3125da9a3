#pragma once

// "Exportar" of the report window: the report's rows, run with the window's
// filters, written to a spreadsheet (.xlsx) or a CSV file chosen in a save
// dialog, with the progress window and its Cancel. The file is replaced only
// when complete; a failure raises to the window's error handling and leaves
// the old file as it was.

#include <QString>

class QWidget;

namespace norva {
class TF_Print_Form5;
}

namespace norva::report {

struct MovementFilters;
class ReportWindowRun;

enum class ExportFormat
{
    Xlsx,
    Csv
};

// The format of a chosen file: CSV for a ".csv" name, else a workbook.
ExportFormat exportFormatOf(const QString& file);

// The save dialog (object name "SD_Exportar", Qt's own dialog): the chosen
// file, or an empty text when cancelled.
QString chooseExportFile(QWidget* parent);

// The whole action: the dialog, then the run and the file, then a message
// with the number of rows written.
void exportReport(ReportWindowRun& run, const MovementFilters& filters, TF_Print_Form5* window);

} // namespace norva::report
