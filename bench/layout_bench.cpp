// norva-layout-bench: the movement layout printed to PDF from a run's rows,
// every filter 0 over a period.
//   norva-layout-bench TARGET FROM TO query|pdf [--shipping-list-layout] [--pdf FILE]
// query: the run alone (the query read and its rows computed) and every row
// read through the cursor the layouts read. pdf: the same rows laid out and
// written to PDF (default /dev/null) as they are read; prints the time from
// the first row to the first page laid out, the time spent reading rows,
// and the pages per second of the rest (laying out and rendering). Peak
// memory is measured from outside (bench/layout.sh).

#include "backend.h"
#include "connectionsettings.h"
#include "database.h"
#include "errors.h"
#include "heap.h"
#include "layoutpdf.h"
#include "movementdatasource.h"
#include "outputfile.h"
#include "query.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <ctime>

using namespace norva;

namespace {

// CPU time of the process: the machine's other work does not count.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Times the seeks that read new rows from the query.
class TimedRows : public engine::DataSource
{
public:
    explicit TimedRows(report::MovementDataSource& rows) : m_rows(rows) {}
    int columnIndex(const QString& name) const override { return m_rows.columnIndex(name); }
    bool seek(qint64 row) override
    {
        if (row <= m_read)
            return m_rows.seek(row);
        m_read = row;
        m_timer.start();
        const double cpu = cpuSeconds();
        const bool ok = m_rows.seek(row);
        m_reading += m_timer.nsecsElapsed();
        m_readingCpu += cpuSeconds() - cpu;
        return ok;
    }
    QVariant value(int column) const override { return m_rows.value(column); }
    void release(qint64 row) override { m_rows.release(row); }
    double readingSeconds() const { return double(m_reading) / 1e9; }
    double readingCpuSeconds() const { return m_readingCpu; }

private:
    report::MovementDataSource& m_rows;
    qint64 m_read = -1;
    QElapsedTimer m_timer;
    qint64 m_reading = 0;
    double m_readingCpu = 0;
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args[4] != u"query" && args[4] != u"pdf")) {
        std::fprintf(stderr, "usage: norva-layout-bench TARGET FROM TO query|pdf "
                             "[--shipping-list-layout] [--pdf FILE]\n");
        return 2;
    }
    const bool pdf = args[4] == u"pdf";
    const bool shipping = args.contains(QStringLiteral("--shipping-list-layout"));
    const qsizetype fileAt = args.indexOf(QStringLiteral("--pdf"));
    const QString file =
        fileAt > 0 && fileAt + 1 < args.size() ? args[fileAt + 1] : QStringLiteral("/dev/null");
    try {
        db::Database d;
        openTarget(d, args[1]);
        report::MovementFilters f;
        f.empresaTexto = QStringLiteral("<Todas>");
        f.dataInicial = QDate::fromString(args[2], Qt::ISODate);
        f.dataFinal = QDate::fromString(args[3], Qt::ISODate);
        f.dataBase = f.dataFinal;
        f.layoutRomaneio = shipping;
        QElapsedTimer total;
        total.start();
        report::MovementReportRun run;
        const report::HeaderTexts header = run.run(f);
        report::MovementDataSource rows(run.rows());
        rows.seek(0); // the first row
        const double firstRow = seconds(total);
        const double firstRowCpu = cpuSeconds();
        if (!pdf) {
            // Every value of every row, as a reader of the rows takes them.
            report::MovementRows& cursor = rows.rows();
            cursor.rewind();
            qint64 n = 0;
            qint64 cells = 0;
            while (cursor.next()) {
                for (int c = 0; c < cursor.columnCount(); ++c)
                    cells += cursor.value(c).isValid();
                ++n;
            }
            if (cells < 0)
                return 1;
            std::printf("%-48s query %7.2f s (first row %.2f s; CPU of this process %.2f s) "
                        "%9lld rows\n",
                        d.connection().target().toUtf8().constData(), seconds(total), firstRow,
                        cpuSeconds(), static_cast<long long>(n));
            return 0;
        }
        report::MovementLayout layout(shipping ? report::LayoutKind::Romaneio
                                               : report::LayoutKind::Movimentacao);
        layout.setLogoSource([] { return std::nullopt; });
        layout.apply(header);
        TimedRows timed(rows);
        OutputFile out(file);
        double firstPage = 0;
        const int pages = report::writeLayoutPdf(layout, timed, out.device(), [&](int written) {
            if (written == 1)
                firstPage = seconds(total) - firstRow;
        });
        out.commit();
        const double all = seconds(total);
        const double rendering = all - firstRow - timed.readingSeconds();
        const double renderingCpu = cpuSeconds() - firstRowCpu - timed.readingCpuSeconds();
        std::printf("%-48s %s: %lld rows, %d pages in %.2f s | first row %.2f s, first page "
                    "%.3f s later | reading rows %.2f s | laying out and rendering %.2f s = %.0f "
                    "pages/s (CPU %.2f s = %.0f pages/s)\n",
                    d.connection().target().toUtf8().constData(),
                    shipping ? "ppReport2" : "ppReport1", static_cast<long long>(run.rowCount()),
                    pages, all, firstRow, firstPage, timed.readingSeconds(), rendering,
                    double(pages) / rendering, renderingCpu, double(pages) / renderingCpu);
        return 0;
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
