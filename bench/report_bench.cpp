// norva-report-bench: times the movement query with every filter 0 over a
// period, and next to it the bare scan of the same boxes joined to their
// production items and tables (the least a one-statement report must read).
// Both read every row to the client.
//   norva-report-bench TARGET FROM TO [REPEATS] [report|report1|scan]

#include "backend.h"
#include "connectionsettings.h"
#include "database.h"
#include "dateargument.h"
#include "errors.h"
#include "heap.h"
#include "movementreport.h"
#include "query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace norva;

namespace {

// Times two reads of one period and prints the fastest of REPEATS runs of each: the movement
// report with company text "<Todas>" and the other filters left at their defaults, and a bare scan
// of the period's boxes joined to their items and tables. bareScan and movementReport each start
// their own timer before the query is built, so preparing, opening and reading every row forward
// are all in the time. main checks the arguments and opens the target once, before either read
// runs. The optional mode runs one read alone or the report on one connection, and with no mode it
// prints both times and their ratio.
struct Timing
{
    // Wall time from before the query is built until the last row has been read.
    double seconds;
    qint64 rows;
    double checksum = 0; // sum of the figure columns over every row
};

Timing bareScan(const QDate& from, const QDate& to)
{
    QElapsedTimer t;
    t.start();
    db::Query q;
    q.setUniDirectional(true);
    q.setSql({QStringLiteral("SELECT LE.ID_LOTE_ENTRADA, LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL, "
                             "LE.DATA_IMPRESSA, LE.CERTIFICADO_SANITARIO, LE.ID_CAMARA, "
                             "IT.RASTREABILIDADE, IT.DATA_ABATE, T.CODIGO_EMPRESA, T.OPERACAO"),
              QStringLiteral("  FROM NORVA_PCP.LOTE_ENTRADA LE"),
              QStringLiteral("  JOIN NORVA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = "
                             "LE.ID_ITEM_TABELA_PCP"),
              QStringLiteral("  JOIN NORVA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = IT.ID_TABELA_PCP"),
              QStringLiteral(" WHERE LE.DATA_PRODUCAO BETWEEN :A AND :B")});
    // BETWEEN keeps both ends, so boxes produced on FROM and on TO are counted.
    q.paramByName(QStringLiteral("A")).setDate(from);
    q.paramByName(QStringLiteral("B")).setDate(to);
    q.open();
    qint64 rows = 0;
    for (; !q.eof(); q.next())
        ++rows;
    // The checksum keeps its default 0 here; only the report's rows are summed.
    return {double(t.elapsed()) / 1000.0, rows};
}

Timing movementReport(const QDate& from, const QDate& to, bool parallel)
{
    QElapsedTimer t;
    t.start();
    report::MovementReportRun run;
    run.setUniDirectional(true);
    // False only in the "report1" mode.
    run.setParallelRead(parallel);
    report::MovementFilters f;
    f.empresaTexto = QStringLiteral("<Todas>");
    f.dataInicial = from;
    f.dataFinal = to;
    f.dataBase = to;
    run.run(f);
    qint64 rows = 0;
    double checksum = 0;
    report::MovementRows r = run.rows();
    while (r.next()) {
        ++rows;
        // Sums every numeric column from QTDE_PRODUCAO onward, so two modes or two targets can be
        // checked for the same figures, not just the same row count.
        for (int c = int(report::MovementColumn::QTDE_PRODUCAO); c < r.columnCount(); ++c)
            if (r.columnType(c) == db::FieldType::Number)
                checksum += r.number(c);
    }
    return {double(t.elapsed()) / 1000.0, rows, checksum};
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: norva-report-bench TARGET FROM TO [REPEATS] [report|report1|scan]\n");
        return 2;
    }
    const QDate from = parseDateArgument(args[2]);
    const QDate to = parseDateArgument(args[3]);
    bool ok = true;
    // Two repeats by default; a REPEATS that is not a number sets ok to false and is turned away
    // by the check below, as is 0.
    const int repeats = args.size() > 4 ? args[4].toInt(&ok) : 2;
    // "report" or "scan" times one of the two alone (for its peak memory);
    // "report1" the report read on one connection.
    QString only = args.size() > 5 ? args[5] : QString();
    // "report1" becomes "report" after parallel is taken from it, so the check below accepts it
    // and the loop and printing treat it as the report alone.
    const bool parallel = only != u"report1";
    if (!parallel)
        only = QStringLiteral("report");
    if (!from.isValid() || !to.isValid() || from > to || !ok || repeats < 1 || args.size() > 6 ||
        (!only.isEmpty() && only != u"report" && only != u"scan")) {
        std::fprintf(stderr,
                     "usage: norva-report-bench TARGET FROM TO [REPEATS] [report|report1|scan]\n"
                     "FROM and TO are dates (yyyy-mm-dd), FROM not after TO\n");
        return 2;
    }
    try {
        db::Database d;
        openTarget(d, args[1]);
        // Seeded with 1e9 s so that the first real run always replaces it.
        Timing best{1e9, 0};
        Timing scan{1e9, 0};
        for (int i = 0; i < repeats; ++i) {
            // With no mode both reads run, the scan first in each round.
            if (only != u"report") {
                const Timing s = bareScan(from, to);
                if (s.seconds < scan.seconds)
                    scan = s;
            }
            if (only != u"scan") {
                const Timing r = movementReport(from, to, parallel);
                if (r.seconds < best.seconds)
                    best = r;
            }
        }
        if (only == u"report") {
            std::printf("report %.2f s %lld rows checksum %.6f\n", best.seconds,
                        static_cast<long long>(best.rows), best.checksum);
            return 0;
        }
        if (only == u"scan") {
            std::printf("bare scan %.2f s %lld rows\n", scan.seconds,
                        static_cast<long long>(scan.rows));
            return 0;
        }
        // The ratio is report time over scan time: a 12.00 s report and a 3.00 s scan print 4.00.
        std::printf(
            "%-40s report %8.2f s %9lld rows | bare scan %7.2f s %9lld rows | ratio %5.2f\n",
            d.connection().target().toUtf8().constData(), best.seconds,
            static_cast<long long>(best.rows), scan.seconds, static_cast<long long>(scan.rows),
            best.seconds / scan.seconds);
        return 0;
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
