// The recall trace on a generated plant: for a code of one production item
// and for a code whose boxes went into a long chain of reprocessings, the
// median time of the whole trace (summary and detail) next to the bare
// indexed read of the code's own boxes, the boxes reached and the memory the
// trace kept (bench/trace.sh).

#include "connectionsettings.h"
#include "database.h"
#include "query.h"
#include "trace.h"
#include "traceoutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace norva;

namespace {

QString scalarText(const char* sql, const QVariant& value = {})
{
    db::Query q;
    q.setSqlText(QString::fromUtf8(sql));
    if (value.isValid())
        q.param(0).setValue(value);
    q.open();
    return q.eof() ? QString() : q.field(0).value().toString();
}

// Resident memory of the process, in KB.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// CPU time of the process in ms: the trace's own work, whatever the load of
// the machine (the server's work on PostgreSQL is not in it).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

qint64 bareRead(const QString& code)
{
    db::Query q;
    q.setSqlText(QStringLiteral(
        "SELECT LE.ID_LOTE_ENTRADA, LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL, LE.ID_CAMARA\n"
        "  FROM NORVA_PCP.ITEM_TABELA_PCP IT\n"
        "  JOIN NORVA_PCP.LOTE_ENTRADA LE ON LE.ID_ITEM_TABELA_PCP = IT.ID_ITEM_TABELA_PCP\n"
        " WHERE IT.RASTREABILIDADE = :CODIGO"));
    q.param(0).setText(code);
    q.setUniDirectional(true);
    qint64 n = 0;
    for (q.open(); !q.eof(); q.next())
        ++n;
    return n;
}

void measure(const char* name, const QString& code, int runs, const QString& backend)
{
    std::vector<double> bare, whole, cpu;
    qint64 own = 0;
    trace::TraceResult last;
    const long before = residentKb();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        own = bareRead(code);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        const double c0 = cpuMs();
        trace::TraceStart s;
        s.code = code;
        trace::TraceResult r = trace::runTrace(s);
        // What the window shows first: the summary and the detail's rows.
        const trace::TraceTable summary = trace::summaryTable(r);
        const trace::TraceTable detail = trace::detailTable(r);
        whole.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - c0);
        if (summary.rows.isEmpty() && !detail.rows.isEmpty())
            std::fprintf(stderr, "no summary\n");
        last = std::move(r);
    }
    const long after = residentKb();
    const double b = median(bare), w = median(whole);
    std::printf("%-10s %-18s %-14s own boxes %6lld  reached %6lld  levels %d..%d  bare %8.1f ms  "
                "trace %8.1f ms (cpu %7.1f ms)  ratio %6.1f  kept %6ld KB\n",
                qPrintable(backend), name, qPrintable(code), static_cast<long long>(own),
                static_cast<long long>(last.rows.size()), last.minLevel, last.maxLevel, b, w,
                median(cpu), b > 0 ? w / b : 0.0, after - before);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: norva-trace-bench TARGET [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 2 ? args[2].toInt() : 7;
    try {
        db::Database database;
        openTarget(database, args[1]);
        const QString backend = args[1].startsWith(QStringLiteral("postgres"))
                                    ? QStringLiteral("postgresql")
                                    : QStringLiteral("embedded");
        // A code of production in the middle of the year whose boxes no
        // reprocessing consumed: the start's boxes, their origin and state.
        const QString plain =
            scalarText("SELECT MIN(IT.RASTREABILIDADE) FROM NORVA_PCP.ITEM_TABELA_PCP IT "
                       "WHERE IT.ID_ITEM_TABELA_PCP >= (SELECT MAX(ID_ITEM_TABELA_PCP) / 2 "
                       "FROM NORVA_PCP.ITEM_TABELA_PCP) AND IT.ID_ITEM_TABELA_PCP < (SELECT "
                       "MAX(ID_ITEM_TABELA_PCP) / 2 + 50 FROM NORVA_PCP.ITEM_TABELA_PCP) "
                       "AND EXISTS (SELECT 1 FROM NORVA_PCP.TABELA_PCP T WHERE T.ID_TABELA_PCP = "
                       "IT.ID_TABELA_PCP AND NVL(T.OPERACAO, 'P') <> 'R') "
                       "AND NOT EXISTS (SELECT 1 FROM NORVA_PCP.ITEM_TABELA_PCP I2, "
                       "NORVA_PCP.LOTE_ENTRADA LE, NORVA_PEC.PESAGEM_DESOSSA PD "
                       "WHERE I2.RASTREABILIDADE = IT.RASTREABILIDADE "
                       "AND LE.ID_ITEM_TABELA_PCP = I2.ID_ITEM_TABELA_PCP "
                       "AND PD.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA)");
        // The code of the first box that reprocessing consumed: its chain runs
        // through the reprocessing tables of the rest of the year.
        const QString chained = scalarText(
            "SELECT IT.RASTREABILIDADE FROM NORVA_PCP.LOTE_ENTRADA LE "
            "JOIN NORVA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP "
            "WHERE LE.ID_LOTE_ENTRADA = (SELECT MIN(PD.ID_LOTE_ENTRADA) FROM "
            "NORVA_PEC.PESAGEM_DESOSSA PD JOIN NORVA_PCP.LOTE_ENTRADA L2 ON L2.ID_LOTE_ENTRADA = "
            "PD.ID_LOTE_ENTRADA JOIN NORVA_PCP.ITEM_TABELA_PCP I2 ON I2.ID_ITEM_TABELA_PCP = "
            "L2.ID_ITEM_TABELA_PCP WHERE I2.RASTREABILIDADE IS NOT NULL)");
        measure("one item", plain, runs, backend);
        measure("reprocessing chain", chained, runs, backend);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
