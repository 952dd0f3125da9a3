// norva-rastreio: the recall trace without windows. From a traceability
// code, a box or a shipping list, every box back to its origin and forward to
// where it went, as CSV, XLSX or PDF, for scripts and recall teams.

#include "abort.h"
#include "commandline.h"
#include "connectionsettings.h"
#include "database.h"
#include "errors.h"
#include "layoutpdf.h"
#include "outputfile.h"
#include "trace.h"
#include "tracelayout.h"
#include "traceoutput.h"
#include "xlsxexport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <optional>

using namespace norva;

namespace {

// Writes one line to standard error in the local 8-bit encoding; used for errors and for the
// progress lines alike.
void err(const QString& s)
{
    std::fprintf(stderr, "%s\n", s.toLocal8Bit().constData());
}

// A trace table as the spreadsheet writer reads it.
class TableRows : public exporting::RowSource
{
public:
    // Keeps a reference to the table, so the table must outlive this object, as it does in main.
    explicit TableRows(const trace::TraceTable& t) : m_table(t) {}
    int columnCount() const override { return int(m_table.columns.size()); }
    QString columnName(int c) const override { return m_table.columns[c]; }
    // m_row starts at -1, so the first call moves to row 0; with two rows, the calls give true,
    // true, false.
    bool next() override { return ++m_row < m_table.rows.size(); }
    // value and text read the current row, so they are only valid after next has returned true.
    QVariant value(int c) const override { return m_table.rows[m_row][c]; }
    QString text(int c) const override { return m_table.rows[m_row][c].toString(); }

private:
    const trace::TraceTable& m_table;
    qsizetype m_row = -1;
};

// Trims, then parses a whole number; text that fails to parse or is negative gives nullopt, so " 7
// " gives 7 while "-1" and "abc" are rejected.
std::optional<qint64> number(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    const auto app = report::batchApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norva-rastreio"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Rastreamento de lote, sem janelas: from a traceability code, a box or a shipping "
        "list, every box back to its origin and forward to where it went.\n"
        "Writes one row per box reached as CSV (header row, ISO dates, \".\" decimals), or the "
        "summary with --summary. The password of a PostgreSQL server comes from "
        "NORVA_DB_PASSWORD."));
    p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Database: a folder (embedded) or a postgresql:// "
                                               "URI (default: demo-db)."),
                                QStringLiteral("TARGET"), QStringLiteral("demo-db"));
    const QCommandLineOption company(
        QStringLiteral("company"),
        QStringLiteral("Only production items of this company (default 0: any)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption code(QStringLiteral("code"),
                                  QStringLiteral("Traceability code, as printed or as stored."),
                                  QStringLiteral("CODE"));
    const QCommandLineOption box(QStringLiteral("box"), QStringLiteral("Box (ID_LOTE_ENTRADA)."),
                                 QStringLiteral("ID"));
    const QCommandLineOption list(QStringLiteral("shipping-list"),
                                  QStringLiteral("Shipping list: the codes its boxes carried."),
                                  QStringLiteral("N"));
    const QCommandLineOption direction(QStringLiteral("direction"),
                                       QStringLiteral("back, forward or both (default both)."),
                                       QStringLiteral("DIR"), QStringLiteral("both"));
    const QCommandLineOption depth(QStringLiteral("depth-limit"),
                                   QStringLiteral("Levels followed each way (default 50)."),
                                   QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("CSV file (default: standard output)."),
                                 QStringLiteral("FILE"), QStringLiteral("-"));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"),
                                  QStringLiteral("Excel workbook (.xlsx) instead of CSV."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption pdf(QStringLiteral("pdf"),
                                 QStringLiteral("The printed trace as PDF instead of CSV."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption summary(QStringLiteral("summary"),
                                     QStringLiteral("Only the summary."));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("PDF captions: 1 Portuguese (default), 2 "
                                                     "Spanish, 3 English."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress on standard error."));
    p.addOptions(
        {db, company, code, box, list, direction, depth, csv, xlsx, pdf, summary, language, quiet});
    // A nonnegative result means main must stop with that exit code; otherwise parsing goes on.
    if (const int exitCode = checkCommandLine(p, {csv, pdf, xlsx}, err); exitCode >= 0)
        return exitCode;
    // Exactly one start option must be set; each isSet counts as 0 or 1, so zero or two starts
    // both fail with exit 2.
    if (int(p.isSet(code)) + int(p.isSet(box)) + int(p.isSet(list)) != 1) {
        err(QStringLiteral("Informe o início: --code, --box ou --shipping-list (só um)."));
        return 2;
    }
    trace::TraceStart start;
    const auto empresa = number(p.value(company));
    const auto limit = number(p.value(depth));
    const auto lang = number(p.value(language));
    const QString dir = p.value(direction);
    // All three must parse as nonnegative numbers, and the language must also be 1 to 3 to pick a
    // caption set.
    if (!empresa || !limit || !lang || *lang < 1 || *lang > 3) {
        err(QStringLiteral("Número inválido em --company, --depth-limit ou --language."));
        return 2;
    }
    // For "both", start.direction is left as TraceStart sets it; any other word exits 2.
    if (dir == u"back")
        start.direction = trace::Direction::Back;
    else if (dir == u"forward")
        start.direction = trace::Direction::Forward;
    else if (dir != u"both") {
        err(QStringLiteral("--direction: use back, forward ou both."));
        return 2;
    }
    start.empresa = *empresa;
    // The depth limit is capped before it is narrowed to int, so 50000 becomes 10000 and the cast
    // cannot overflow.
    start.depthLimit = int(std::min<qint64>(*limit, 10000));
    if (p.isSet(code)) {
        // A code made only of spaces trims to empty and is refused.
        start.code = p.value(code).trimmed();
        if (start.code.isEmpty()) {
            err(QStringLiteral("--code: informe um código."));
            return 2;
        }
    } else {
        // Box and shipping list share one parse, taking the value of whichever option is set.
        const auto id = number(p.value(p.isSet(box) ? box : list));
        if (!id) {
            err(QStringLiteral("Número inválido em --box ou --shipping-list."));
            return 2;
        }
        start.kind =
            p.isSet(box) ? trace::TraceStart::Kind::Box : trace::TraceStart::Kind::ShippingList;
        start.id = *id;
    }
    const bool showProgress = !p.isSet(quiet);

    try {
        // The database object stays in scope for the whole try block, through the trace and all
        // output.
        db::Database database;
        openTarget(database, p.value(db));
        // The timer starts after the database is opened, so the reported seconds cover only the
        // trace.
        QElapsedTimer timer;
        timer.start();
        const trace::TraceResult result = trace::runTrace(start);
        // The progress line shows the start, box count, level range and cycles, adds a note when
        // the depth limit was reached, and gives the elapsed time in seconds with three decimals.
        if (showProgress)
            err(QStringLiteral("%1: %2 caixas, níveis %3 a %4, %5 ciclos%6, em %7 s.")
                    .arg(result.startText)
                    .arg(result.rows.size())
                    .arg(result.minLevel)
                    .arg(result.maxLevel)
                    .arg(result.cycles)
                    .arg(result.depthLimitReached
                             ? QStringLiteral(", limite de profundidade atingido")
                             : QString())
                    .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 3));
        const bool onlySummary = p.isSet(summary);
        // When --pdf is set, the PDF is the only file written, and the page count is reported
        // before leaving.
        if (p.isSet(pdf)) {
            const int pages = trace::writeTracePdf(result, p.value(pdf), int(*lang), onlySummary);
            if (showProgress)
                err(QStringLiteral("%1: %2 páginas.").arg(p.value(pdf)).arg(pages));
            return 0;
        }
        // --summary chooses the summary table over the one-row-per-box detail table for both the
        // spreadsheet and CSV output.
        const trace::TraceTable table =
            onlySummary ? trace::summaryTable(result) : trace::detailTable(result);
        if (p.isSet(xlsx)) {
            // TableRows reads the table row by row for the workbook writer; table is still in
            // scope while it writes.
            TableRows rows(table);
            exporting::writeRowsXlsx(rows, p.value(xlsx));
        } else {
            // Without --xlsx the CSV goes to the --csv value, which defaults to "-", standard
            // output.
            trace::exportTableCsv(table, p.value(csv));
        }
        return 0;
    } catch (const Abort&) {
        return 2;
    } catch (const db::DatabaseError& e) {
        err(e.message());
        return 1;
    } catch (const OutputError& e) {
        err(QStringLiteral("Não foi possível gravar: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    } catch (const exporting::XlsxError& e) {
        err(QStringLiteral("Não foi possível gravar: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
