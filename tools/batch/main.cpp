// norva-relatorio: runs the traceability movement report without windows and
// writes its rows as CSV, for scripts and schedulers.

#include "abort.h"
#include "backend.h"
#include "commandline.h"
#include "connectionsettings.h"
#include "csvexport.h"
#include "database.h"
#include "databasehelpers.h"
#include "dateargument.h"
#include "errors.h"
#include "formatsettings.h"
#include "heap.h"
#include "layoutpdf.h"
#include "movementreport.h"
#include "outputfile.h"
#include "query.h"
#include "target.h"
#include "xlsxoutput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace norva;

namespace {

// Carries a message for the user. It is thrown while options are parsed and checked, and main
// catches it once and exits with 2.
struct BadInput
{
    QString message;
};

// Messages go out with whatever looks like a password masked.
void err(const QString& s)
{
    // The message is masked first, then converted to the local 8-bit encoding for the terminal.
    std::fprintf(stderr, "%s\n", db::maskSecrets(s).toLocal8Bit().constData());
}

QDate parseDate(const QString& option, const QString& text)
{
    // An invalid date throws BadInput naming both the option and the text.
    const QDate d = parseDateArgument(text);
    if (!d.isValid())
        throw BadInput{QStringLiteral("--%1: data inválida \"%2\" (use dd/mm/aaaa ou aaaa-mm-dd).")
                           .arg(option, text)};
    return d;
}

qint64 parseCode(const QString& option, const QString& text)
{
    bool ok = false;
    // The text is trimmed and then read as a base-10 integer, so "  7 " gives 7. An empty text,
    // "7x" or any negative value throws BadInput.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        throw BadInput{QStringLiteral("--%1: código inválido \"%2\".").arg(option, text)};
    return v;
}

// Ctrl-C: the running statement is stopped on the server (or in SQLite)
// and the run ends between rows; nothing is written and the exit code is
// 130. A second Ctrl-C ends the process at once, as before.
std::atomic<bool> g_interrupted{false};
// The connection the signal handler cancels, which is null whenever no query can be running.
std::atomic<db::Connection*> g_connection{nullptr};
// Only lock-free atomics may be touched from a signal handler, so the build fails where these
// would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<db::Connection*>::is_always_lock_free);

// Thrown by checkInterrupted at points where the run can stop. main turns it into exit code 130.
struct Interrupted
{
};

// Set once the query is over: a Ctrl-C while the output is written goes
// straight to the handler that removes the temporary file and ends the run.
std::atomic<bool> g_writingOutput{false};
// Filled by installInterruptHandler with the SIGINT action that was in place before it.
struct sigaction g_previousInterrupt = {};

extern "C" void onInterrupt(int sig)
{
    // exchange both raises the flag and reports whether it was already raised. A second Ctrl-C, or
    // any Ctrl-C once output writing has begun, restores the old action. It then calls the old
    // handler, or raises SIGINT again so the default action ends the process.
    if (g_interrupted.exchange(true) || g_writingOutput.load()) {
        // The handler installed before this one (the temporary files'
        // clean-up) ends the process, or the default action does.
        sigaction(SIGINT, &g_previousInterrupt, nullptr);
        if (g_previousInterrupt.sa_handler != SIG_DFL && g_previousInterrupt.sa_handler != SIG_IGN)
            g_previousInterrupt.sa_handler(sig);
        else
            raise(SIGINT);
        return;
    }
    // A first Ctrl-C only flags the run and cancels the running statement. Outside openTarget's
    // lifetime the pointer is null and nothing is cancelled.
    if (db::Connection* c = g_connection.load())
        c->interrupt();
}

void installInterruptHandler()
{
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume rather than fail.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_previousInterrupt);
    // When SIGINT was ignored at start, as for a background job, the old action is put back, and
    // Ctrl-C keeps being ignored.
    if (g_previousInterrupt.sa_handler == SIG_IGN)
        sigaction(SIGINT, &g_previousInterrupt, nullptr); // left ignored, as a background job asks
}

void checkInterrupted()
{
    // Turns the flag set by the handler into an exception at places where unwinding is allowed.
    if (g_interrupted.load())
        throw Interrupted();
}

// Clears the connection the handler interrupts before it goes away.
struct InterruptTarget
{
    // Publishing the connection in the constructor and clearing it in the destructor keeps the
    // handler from reaching a connection that no longer exists.
    explicit InterruptTarget(db::Connection& c) { g_connection.store(&c); }
    ~InterruptTarget() { g_connection.store(nullptr); }
    InterruptTarget(const InterruptTarget&) = delete;
    InterruptTarget& operator=(const InterruptTarget&) = delete;
};

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    const auto app = report::batchApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norva-relatorio"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Movimentação de Produtos por Rastreabilidade, sem janelas.\n"
        "Writes the movement rows as CSV (38 columns, header row, ISO dates, \".\" decimals).\n"
        "Dates are dd/mm/yyyy or yyyy-mm-dd. The password of a PostgreSQL server comes from "
        "NORVA_DB_PASSWORD."));
    p.addHelpOption();
    // today is the default for both --to and --base-date.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QCommandLineOption db({QStringLiteral("db")},
                          QStringLiteral("Database: a folder (embedded) or a postgresql:// URI "
                                         "(default: demo-db)."),
                          QStringLiteral("TARGET"), QStringLiteral("demo-db"));
    QCommandLineOption company(QStringLiteral("company"),
                               QStringLiteral("Company code, 0 for all (default 0)."),
                               QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption from(QStringLiteral("from"),
                            QStringLiteral("Start of the production period (default a month ago)."),
                            QStringLiteral("DATE"));
    QCommandLineOption to(QStringLiteral("to"),
                          QStringLiteral("End of the production period (default today)."),
                          QStringLiteral("DATE"), today);
    QCommandLineOption baseDate(
        QStringLiteral("base-date"),
        QStringLiteral("Last invoice date of the shipments (default today)."),
        QStringLiteral("DATE"), today);
    QCommandLineOption family(QStringLiteral("family"), QStringLiteral("Family code."),
                              QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption product(QStringLiteral("product"), QStringLiteral("Product code."),
                               QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption mix(QStringLiteral("mix"),
                           QStringLiteral("Only products of a product mix (0: of any mix)."),
                           QStringLiteral("N"));
    QCommandLineOption list(QStringLiteral("shipping-list"),
                            QStringLiteral("Shipping-list number: exits of that list only."),
                            QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption filterList(
        QStringLiteral("filter-shipping-list"),
        QStringLiteral("Only the boxes of the shipping list, with the period taken from them."));
    QCommandLineOption destination(QStringLiteral("destination"),
                                   QStringLiteral("Destination country code."), QStringLiteral("N"),
                                   QStringLiteral("0"));
    QCommandLineOption chamber(QStringLiteral("chamber"), QStringLiteral("Chamber number."),
                               QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption listLayout(QStringLiteral("shipping-list-layout"),
                                  QStringLiteral("Exits broken down by shipping list."));
    QCommandLineOption noFamily(QStringLiteral("no-family-break"),
                                QStringLiteral("Family code 0 on every row."));
    QCommandLineOption withoutCode(QStringLiteral("without-traceability"),
                                   QStringLiteral("Also items without a traceability code."));
    QCommandLineOption chamberBreak(
        QStringLiteral("chamber-break"),
        QStringLiteral("Break by chamber and apply the chamber filter."));
    QCommandLineOption csv(QStringLiteral("csv"),
                           QStringLiteral("CSV file (default: standard output)."),
                           QStringLiteral("FILE"), QStringLiteral("-"));
    QCommandLineOption pdf(QStringLiteral("pdf"),
                           QStringLiteral("Print the report layout to a PDF file instead of "
                                          "the CSV (--shipping-list-layout: the detailed one)."),
                           QStringLiteral("FILE"));
    QCommandLineOption quiet(QStringLiteral("quiet"),
                             QStringLiteral("No progress on standard error."));
    p.addOptions({db, company, from, to, baseDate, family, product, mix, list, filterList,
                  destination, chamber, listLayout, noFamily, withoutCode, chamberBreak, csv,
                  quiet});
    p.addOption(pdf);
    QCommandLineOption xlsx(QStringLiteral("xlsx"),
                            QStringLiteral("Excel workbook (.xlsx) instead of CSV."),
                            QStringLiteral("FILE"));
    p.addOption(xlsx);
    // A non-negative result is an exit code to return at once. A negative one lets the run go on.
    if (const int exitCode = checkCommandLine(p, {csv, pdf, xlsx}, err); exitCode >= 0)
        return exitCode;
    const bool showProgress = !p.isSet(quiet);
    // Progress goes to standard error, so standard output stays free for the CSV when --csv is
    // "-".
    auto progress = [&](const QString& s) {
        if (showProgress)
            err(s);
    };

    report::MovementFilters f;
    try {
        f.dataFinal = parseDate(QStringLiteral("to"), p.value(to));
        // --from has no option default because its default is computed: one month before the
        // current date.
        f.dataInicial = p.isSet(from) ? parseDate(QStringLiteral("from"), p.value(from))
                                      : QDate::currentDate().addMonths(-1);
        f.dataBase = parseDate(QStringLiteral("base-date"), p.value(baseDate));
        f.empresa = parseCode(QStringLiteral("company"), p.value(company));
        f.familia = parseCode(QStringLiteral("family"), p.value(family));
        // The product code is stored as the text of the parsed number, so "007" becomes "7".
        f.produto = QString::number(parseCode(QStringLiteral("product"), p.value(product)));
        // --mix given with 0 sets mixProduto with mix 0, meaning a product of any mix. Without
        // --mix, mixProduto is false.
        f.mixProduto = p.isSet(mix);
        f.mix = f.mixProduto ? parseCode(QStringLiteral("mix"), p.value(mix)) : 0;
        f.romaneio = parseCode(QStringLiteral("shipping-list"), p.value(list));
        f.filtraRomaneio = p.isSet(filterList);
        f.destino = parseCode(QStringLiteral("destination"), p.value(destination));
        f.camara = parseCode(QStringLiteral("chamber"), p.value(chamber));
        f.layoutRomaneio = p.isSet(listLayout);
        f.quebraFamilia = !p.isSet(noFamily);
        f.semRastreabilidade = p.isSet(withoutCode);
        f.quebraCamara = p.isSet(chamberBreak);
        // The shipping-list filter needs a list number. The default of 0 is refused here with exit
        // code 2.
        if (f.filtraRomaneio && f.romaneio == 0)
            throw BadInput{QStringLiteral("Informe um Romaneio! (--shipping-list N)")};
        // With the shipping-list filter the period comes from the list's boxes.
        if (!f.filtraRomaneio && f.dataInicial > f.dataFinal)
            throw BadInput{QStringLiteral("Período inválido: --from %1 é posterior a --to %2.")
                               .arg(f.dataInicial.toString(QStringLiteral("dd/MM/yyyy")),
                                    f.dataFinal.toString(QStringLiteral("dd/MM/yyyy")))};
    } catch (const BadInput& b) {
        err(b.message);
        return 2;
    }

    // The output is checked before the query: bad options exit 2, a target
    // that cannot be written exits 1, both before any work.
    const QString outputOption = p.isSet(pdf)    ? QStringLiteral("pdf")
                                 : p.isSet(xlsx) ? QStringLiteral("xlsx")
                                                 : QStringLiteral("csv");
    const QString outputPath = p.value(outputOption);
    // An XLSX target is checked as a seekable output, while CSV and PDF targets are checked as
    // streams.
    if (const QString problem = checkOutputOption(
            outputOption, outputPath, p.isSet(xlsx) ? OutputKind::Seekable : OutputKind::Stream);
        !problem.isEmpty()) {
        err(problem);
        return 2;
    }
    // The clean-up handler is installed before installInterruptHandler. It is therefore saved as
    // g_previousInterrupt, and a second Ctrl-C reaches it.
    removeTemporaryFilesOnSignals();
    try {
        // The target is tried before the database opens, so a path that cannot be written fails
        // with exit code 1 before any query runs.
        probeOutput(outputPath);
    } catch (const OutputError& e) {
        err(QStringLiteral("Não foi possível gravar %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    installInterruptHandler();

    try {
        db::Database database;
        openTarget(database, p.value(db));
        // Declared after database, it is destroyed first, so g_connection is cleared before the
        // connection goes away.
        const InterruptTarget interruptTarget(database.connection());
        // Also a Ctrl-C that came between two statements stops the next one.
        database.connection().setWaitHandler([] { return g_interrupted.load(); });
        // Catches a Ctrl-C that arrived while the target was being opened.
        checkInterrupted();

        // The company must be one the user may see.
        bool found = false;
        // The loop has no break, so if a code appeared twice the last company name would be kept.
        for (const report::Empresa& e : report::empresas())
            if (e.codigo == f.empresa) {
                f.empresaTexto = e.razaoSocial;
                found = true;
            }
        if (!found) {
            err(QStringLiteral("Empresa %1 não encontrada ou sem permissão.").arg(f.empresa));
            return 2;
        }
        // Mix 0 means any mix, so only a non-zero mix is looked up. An invalid QVariant from
        // BuscaValor means no matching row.
        if (f.mixProduto && f.mix != 0 &&
            !BuscaValor(QStringLiteral("NORVA_VEN.PRODUTO_MIX"), QStringLiteral("DESCRICAO"),
                        QStringLiteral("ID_PRODUTO_MIX"), QString(), double(f.mix))
                 .isValid()) {
            err(QStringLiteral("Mix de Produto não encontrado ou não cadastrado no sistema!"));
            return 2;
        }
        if (f.destino != 0 &&
            !BuscaValor(QStringLiteral("NORVA_FIS.PAIS"), QStringLiteral("DESCRICAO"),
                        QStringLiteral("CODIGO_PAIS"), QString(), double(f.destino))
                 .isValid()) {
            err(QStringLiteral("Destino não encontrado ou não cadastrado no sistema!"));
            return 2;
        }
        // An empty description from descricaoRomaneio is taken as a list that was not found.
        if (f.romaneio != 0) {
            f.romaneioTexto = report::descricaoRomaneio(f.romaneio, f.empresa);
            if (f.romaneioTexto.isEmpty()) {
                err(QStringLiteral("Romaneio não encontrado ou não cadastrado no sistema!"));
                return 2;
            }
        }

        report::MovementReportRun run;
        run.setUniDirectional(true);
        run.setWarning([](const QString& w) { err(w); });
        // The progress callback checks the flag, so a Ctrl-C makes run throw Interrupted between
        // rows.
        run.setProgress([](qint64) { checkInterrupted(); });
        QElapsedTimer timer;
        timer.start();
        progress(
            QStringLiteral("Executando a consulta em %1...").arg(database.connection().target()));
        const report::HeaderTexts header = run.run(f);
        // Catches a Ctrl-C that came after the last progress call but before output begins.
        checkInterrupted();
        // From here on, a Ctrl-C goes to the previous handler, which removes the temporary output
        // and ends the process.
        g_writingOutput.store(true);
        progress(QStringLiteral("Consulta aberta em %1 s.")
                     .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        if (p.isSet(pdf)) {
            report::useCompanyLogo(f.empresa);
            // The PDF command's own exit code ends the run, and no CSV is written.
            return report::printMovementPdfCommand(run, header, p.value(pdf), err, showProgress);
        }

        // Written through OutputFile: a failure leaves an existing file as it was.
        report::MovementRows movementRows = run.rows();
        if (p.isSet(xlsx))
            return batch::writeXlsxOutput(movementRows, p.value(xlsx), progress);
        // exportCsv returns the number of rows written. Its callback gets the running count and
        // can stop the export through checkInterrupted.
        const qint64 rows = report::exportCsv(movementRows, p.value(csv), [&](qint64 n) {
            checkInterrupted();
            progress(QStringLiteral("%1 linhas...").arg(n));
        });
        progress(QStringLiteral("%1 linhas em %2 s.")
                     .arg(rows)
                     .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        return 0;
    } catch (const Interrupted&) {
        err(QStringLiteral("Interrompido."));
        return 130;
    } catch (const Abort&) {
        // An Abort ends the run with exit code 2, and no message is printed here.
        return 2;
    } catch (const db::DatabaseError& e) {
        // A database error raised while the flag is set comes from the cancelled statement. It is
        // reported as an interruption with exit code 130, not as a failure.
        if (g_interrupted.load()) {
            err(QStringLiteral("Interrompido."));
            return 130;
        }
        err(e.message());
        return 1;
    } catch (const OutputError& e) {
        err(QStringLiteral("Não foi possível gravar %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
