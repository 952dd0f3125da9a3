// Report engine benchmarks on the synthetic movement report:
//   pages per second to PDF, pagination alone, and the time until the first
//   page can be painted in the preview (Google Benchmark);
//   --memory-pages=N [--table] runs a report of about N pages into the page
//   store the preview keeps and prints it to PDF, for a peak memory measure;
//   the rows are computed as they are read, or with --table held in memory
//   first, as a query holds them;
//   --pdf=FILE [--rows=N] writes the report to a PDF file.

#include "engine_bench_report.h"
#include "pagerenderer.h"
#include "paginator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace norva;
using namespace norva::engine;

namespace {

constexpr qint64 kRows = 100000;
// Rows per page of the synthetic report, measured: used to size a run of a
// given number of pages.
constexpr double kRowsPerPage = 43.2;

bench::SyntheticMovements& rows()
{
    static bench::SyntheticMovements source(kRows);
    return source;
}

// The rows held in memory, as the movement query holds them.
TableDataSource& table()
{
    static std::unique_ptr<TableDataSource> t = rows().toTable();
    return *t;
}

void BM_PdfExport(benchmark::State& state)
{
    QTemporaryDir dir;
    auto report = bench::movementReport(&table());
    int pages = 0;
    for (auto _ : state)
        pages = exportPdf(*report, dir.filePath("movimento.pdf"));
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Paginate(benchmark::State& state)
{
    auto report = bench::movementReport(&table());
    int pages = 0;
    for (auto _ : state) {
        PageStore store;
        Paginator(*report, store).run();
        pages = store.pageCount();
        state.counters["store_MB"] = double(store.storedSize()) / 1e6;
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// From rows ready to the first page painted at page width on a 1280-pixel
// wide screen, as the preview does it.
void BM_FirstPage(benchmark::State& state)
{
    auto report = bench::movementReport(&table());
    QImage screen(1280, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        PageStore store;
        Paginator paginator(*report, store);
        paginator.run(1);
        PageRenderer renderer(store.resources());
        QPainter p(&screen);
        p.fillRect(screen.rect(), Qt::white);
        renderer.paint(p, store.page(0), (1280.0 - 60) / 297.0);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

int memoryRun(int pages, bool inTable)
{
    bench::SyntheticMovements generated(qint64(pages * kRowsPerPage));
    std::unique_ptr<TableDataSource> rows = inTable ? generated.toTable() : nullptr;
    auto report = bench::movementReport(inTable ? static_cast<DataSource*>(rows.get())
                                                : static_cast<DataSource*>(&generated));
    QElapsedTimer t;
    t.start();
    PageStore store;
    Paginator(*report, store).run();
    const qint64 paginated = t.elapsed();
    QTemporaryDir dir;
    writePdf(store, dir.filePath("memoria.pdf"), report->name());
    std::printf("%d pages (rows %s): paginated in %.1f s, store %.1f MB, PDF in %.1f s\n",
                store.pageCount(), inTable ? "held in memory" : "computed as read",
                paginated / 1000.0, store.storedSize() / 1e6, (t.elapsed() - paginated) / 1000.0);
    return 0;
}

int pdfRun(const char* file, qint64 rowCount)
{
    bench::SyntheticMovements source(rowCount);
    auto report = bench::movementReport(&source);
    const int pages = exportPdf(*report, QString::fromLocal8Bit(file));
    std::printf("%d pages written to %s\n", pages, file);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    qint64 rowCount = 2000;
    const char* pdf = nullptr;
    int memoryPages = 0;
    bool inTable = false;
    // Our options are taken out; the rest goes to Google Benchmark, which
    // must know every one of them.
    std::vector<char*> rest{argv[0]};
    auto number = [](const char* text, qint64 min, qint64 max, qint64& out) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text, &end, 10);
        if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
            return false;
        out = v;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        qint64 n = 0;
        if (std::strncmp(argv[i], "--memory-pages=", 15) == 0) {
            if (!number(argv[i] + 15, 1, 1000000, n)) {
                std::fprintf(stderr, "engine_bench: bad %s\n", argv[i]);
                return 2;
            }
            memoryPages = int(n);
        } else if (std::strcmp(argv[i], "--table") == 0) {
            inTable = true;
        } else if (std::strncmp(argv[i], "--pdf=", 6) == 0) {
            pdf = argv[i] + 6;
        } else if (std::strncmp(argv[i], "--rows=", 7) == 0) {
            if (!number(argv[i] + 7, 1, 100000000, n)) {
                std::fprintf(stderr, "engine_bench: bad %s\n", argv[i]);
                return 2;
            }
            rowCount = n;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (memoryPages > 0)
        return memoryRun(memoryPages, inTable);
    if (pdf)
        return pdfRun(pdf, rowCount);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
