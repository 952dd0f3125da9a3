#pragma once

// The export routines of a report window, without widgets: the typed
// spreadsheet export, the spreadsheet export by text rules, the PDF export,
// the routine that opens a spreadsheet, and what "Salvar" of the export
// window does. Messages go through ExportMessages, programs are started
// through a Launcher, so that both can be replaced where nothing may be shown
// or started.

#include "xlsxexport.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace norva::db {
class Query;
}
namespace norva::engine {
class Report;
}

namespace norva::exporting {

// The export's message texts.
namespace texts {
inline const QString caminhoVazio =
    QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
inline const QString exportacaoConcluida =
    QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
inline const QString processoConcluido = QStringLiteral(".:: Processo Concluído ::.");
inline const QString erroGerarArquivo = QStringLiteral(
    "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou "
    "OpenOffice.");
inline const QString arquivoExiste =
    QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
inline const QString exportadoComSucesso = QStringLiteral("Relatório exportado com sucesso");
inline const QString naoFoiPossivelAbrir =
    QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se "
                   "algum destes softwares estão instalado!");
inline const QString advertencia = QStringLiteral(".:: Advertência ::.");
} // namespace texts

enum class MessageKind
{
    Information,
    Warning,
    Question
};

// Shows the export's messages; the windows implement it with the module's
// message boxes.
class ExportMessages
{
public:
    virtual ~ExportMessages();
    // A message with an OK button; an empty caption takes the kind's own.
    virtual void show(MessageKind kind, const QString& text, const QString& caption = {}) = 0;
    // A question with Yes and No; true on Yes.
    virtual bool ask(MessageKind kind, const QString& text, const QString& caption = {}) = 0;
    // A file is being written (on) or done (off): a window shows the wait
    // cursor meanwhile. Nothing by default.
    virtual void setBusy(bool on);
};

// How the open routine starts programs.
struct Launcher
{
    // Opens the file in the desktop's default application; false when that
    // cannot be done.
    std::function<bool(const QString& file)> openWithDesktop;
    // The full path of a program found on PATH, or an empty text.
    std::function<QString(const QString& program)> findProgram;
    // Starts a program without waiting for it; false when it did not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;

    // QDesktopServices, QStandardPaths and QProcess.
    static Launcher system();
};

// The launcher the export windows use: Launcher::system() unless replaced
// (tests replace it so that nothing is started).
const Launcher& currentLauncher();
void setCurrentLauncher(Launcher launcher);

enum class OpenedWith
{
    Desktop,
    OfficeSuite,
    Nothing
};

// Opens a spreadsheet file: in the desktop's default application, else with
// "libreoffice --calc FILE" when that program is on PATH, else the warning
// that no spreadsheet program could be started. Raises nothing.
OpenedWith openSpreadsheet(const QString& file, ExportMessages& messages,
                           const Launcher& launcher = currentLauncher()) noexcept;

// The typed export (writeQueryXlsx) to `caminho`, replacing an existing
// file; then the question whether to open it, and on Yes the open routine.
// Any failure ends in the one error message (its reason goes to the log).
// True when the file was written.
bool exportar_excel2(db::Query* Q_Registro, const QString& caminho, ExportMessages& messages,
                     const Launcher& launcher = currentLauncher(), const XlsxOptions& options = {});

// The report printed to a PDF file at `caminho`: an existing file only after
// the user agrees to overwrite it, then the success message. Failures of the
// report engine or of writing are raised. True when the file was written.
bool exportar_pdf(engine::Report* ppRelatorio, const QString& caminho, ExportMessages& messages);

// The spreadsheet export by text rules (writeQueryXlsxByText) with the
// overwrite question, then the success message. Failures are raised.
bool exportar_excel(db::Query* Q_Registro, const QString& caminho, int NumeroTotalColunas,
                    ExportMessages& messages, const XlsxOptions& options = {});

// The formats of the export window's list, by index.
enum class FormatoExportacao
{
    Excel = 0,
    Pdf = 1
};

// The target file of a format: the path for a spreadsheet; for PDF the path
// followed by ".pdf", whatever it already ends in.
QString arquivoExportacao(FormatoExportacao formato, const QString& caminho);

// What "Salvar" does once the focus is off the fields: with an empty path
// the path message, and false so that the window puts the focus in the path
// box; else the export of the chosen format. Raises what exportar_pdf
// raises.
bool salvarExportacao(FormatoExportacao formato, const QString& caminho, db::Query* Q_Registro,
                      engine::Report* ppRelatorio, ExportMessages& messages,
                      const Launcher& launcher = currentLauncher());

} // namespace norva::exporting
