/*
 * Writes a query or a report to a file and opens the spreadsheet afterwards. Every message goes
 * through ExportMessages and every program start goes through a Launcher. A Busy guard brackets
 * each write, so that setBusy(false) also runs when writing throws. The default launcher lives in
 * one static slot that setCurrentLauncher replaces. exportar_excel2 turns every std::exception
 * into one message. exportar_pdf and exportar_excel instead let failures through after the
 * overwrite question. salvarExportacao picks between the PDF export and exportar_excel2.
 */
#include "exportactions.h"

#include "pagerenderer.h"
#include "query.h"
#include "report.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <exception>

namespace norva::exporting {

ExportMessages::~ExportMessages() = default;

// A no-op, so only windows that show a wait cursor need to override it.
void ExportMessages::setBusy(bool) {}

namespace {

// Busy while a file is written, also when writing fails.
class Busy
{
public:
    explicit Busy(ExportMessages& messages) : m_messages(messages) { m_messages.setBusy(true); }
    ~Busy() { m_messages.setBusy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    ExportMessages& m_messages;
};

} // namespace

// The path is made absolute before it becomes a URL, so a relative name resolves against the
// current directory.
Launcher Launcher::system()
{
    Launcher l;
    l.openWithDesktop = [](const QString& file) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    };
    l.findProgram = [](const QString& program) { return QStandardPaths::findExecutable(program); };
    l.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return l;
}

namespace {

Launcher& launcherSlot()
{
    // Created on first use. Because currentLauncher hands out a reference to this slot, a later
    // setCurrentLauncher is seen by every default argument evaluated after it.
    static Launcher launcher = Launcher::system();
    return launcher;
}

} // namespace

const Launcher& currentLauncher()
{
    return launcherSlot();
}

void setCurrentLauncher(Launcher launcher)
{
    launcherSlot() = std::move(launcher);
}

OpenedWith openSpreadsheet(const QString& file, ExportMessages& messages,
                           const Launcher& launcher) noexcept
{
    // Each step has its own try, so a throwing launcher function only moves on to the next step.
    // An empty function is skipped rather than called.
    try {
        if (launcher.openWithDesktop && launcher.openWithDesktop(file))
            return OpenedWith::Desktop;
    } catch (const std::exception& e) {
        qWarning("openSpreadsheet: %s", e.what());
    }
    try {
        const QString office =
            launcher.findProgram ? launcher.findProgram(QStringLiteral("libreoffice")) : QString();
        // The file is one argument: its name never reaches a shell.
        if (!office.isEmpty() && launcher.startDetached &&
            launcher.startDetached(office,
                                   {QStringLiteral("--calc"), QFileInfo(file).absoluteFilePath()}))
            return OpenedWith::OfficeSuite;
    } catch (const std::exception& e) {
        qWarning("openSpreadsheet: %s", e.what());
    }
    try {
        // Even a failing message box is only logged: an exception leaving this noexcept function
        // would end the program.
        messages.show(MessageKind::Warning, texts::naoFoiPossivelAbrir, texts::advertencia);
    } catch (const std::exception& e) {
        qWarning("openSpreadsheet: %s", e.what());
    }
    return OpenedWith::Nothing;
}

bool exportar_excel2(db::Query* Q_Registro, const QString& caminho, ExportMessages& messages,
                     const Launcher& launcher, const XlsxOptions& options)
{
    try {
        // Thrown inside the try, so a missing query ends in the same error message as a failed
        // write.
        if (!Q_Registro)
            throw XlsxError("no query to export");
        // Scoped inside the try, so the busy state is already off when the error message or the
        // question appears.
        Busy busy(messages);
        writeQueryXlsx(*Q_Registro, caminho, options);
    } catch (const std::exception& e) {
        qWarning("exportar_excel2: %s: %s", qUtf8Printable(caminho), e.what());
        messages.show(MessageKind::Information, texts::erroGerarArquivo);
        return false;
    }
    // The question comes only after a successful write. The result of the open routine is not
    // used, because it shows its own warning.
    if (messages.ask(MessageKind::Question, texts::exportacaoConcluida, texts::processoConcluido))
        openSpreadsheet(caminho, messages, launcher);
    return true;
}

namespace {

// The overwrite question for an existing target; true to go on.
bool mayWrite(const QString& caminho, ExportMessages& messages)
{
    // The user is asked only when the file exists. A No answer returns false and nothing is
    // written.
    return !QFileInfo::exists(caminho) || messages.ask(MessageKind::Warning, texts::arquivoExiste);
}

} // namespace

bool exportar_pdf(engine::Report* ppRelatorio, const QString& caminho, ExportMessages& messages)
{
    // A missing report is raised, not shown as a message, unlike exportar_excel2.
    if (!ppRelatorio)
        throw std::invalid_argument("exportar_pdf: no report");
    if (!mayWrite(caminho, messages))
        return false;
    {
        // If exportPdf throws, the busy state ends here, the exception propagates and no success
        // message is shown.
        Busy busy(messages);
        // Written to a temporary file and put in place when complete.
        engine::exportPdf(*ppRelatorio, caminho);
    }
    messages.show(MessageKind::Information, texts::exportadoComSucesso);
    return true;
}

bool exportar_excel(db::Query* Q_Registro, const QString& caminho, int NumeroTotalColunas,
                    ExportMessages& messages, const XlsxOptions& options)
{
    if (!Q_Registro)
        throw std::invalid_argument("exportar_excel: no query");
    if (!mayWrite(caminho, messages))
        return false;
    {
        Busy busy(messages);
        writeQueryXlsxByText(*Q_Registro, caminho, NumeroTotalColunas, options);
    }
    messages.show(MessageKind::Information, texts::exportadoComSucesso);
    return true;
}

QString arquivoExportacao(FormatoExportacao formato, const QString& caminho)
{
    // Example: "C:/rel.pdf" with Pdf becomes "C:/rel.pdf.pdf"; with Excel the path is used
    // unchanged.
    return formato == FormatoExportacao::Pdf ? caminho + QStringLiteral(".pdf") : caminho;
}

bool salvarExportacao(FormatoExportacao formato, const QString& caminho, db::Query* Q_Registro,
                      engine::Report* ppRelatorio, ExportMessages& messages,
                      const Launcher& launcher)
{
    // A path of only spaces counts as empty.
    if (caminho.trimmed().isEmpty()) {
        messages.show(MessageKind::Information, texts::caminhoVazio);
        return false;
    }
    const QString arquivo = arquivoExportacao(formato, caminho);
    // The export's own result is not returned. The function returns true whenever a path was
    // given, even if the overwrite was declined or the spreadsheet write failed.
    if (formato == FormatoExportacao::Pdf)
        exportar_pdf(ppRelatorio, arquivo, messages);
    else
        exportar_excel2(Q_Registro, arquivo, messages, launcher);
    return true;
}

} // namespace norva::exporting
