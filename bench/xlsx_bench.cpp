// The spreadsheet export of the movement report next to its floor.
//
// In one process: the report is run once; its rows are written to .xlsx by
// the export (writeMovementXlsx, as norva-relatorio --xlsx does); then the same
// values, in the form libxlsxwriter takes them, are put in memory and
// written by libxlsxwriter alone (the floor). A sampler thread records the
// resident memory of the export and of the floor. The floor is written twice:
// at the library's own deflate level and at the one the export chooses.
//   norva-xlsx-bench DB FROM TO OUTDIR

#include "connectionsettings.h"
#include "database.h"
#include "heap.h"
#include "movementexport.h"
#include "movementreport.h"
#include "movementrows.h"
#include "query.h"
#include "xlsxexport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

using namespace norva;

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The highest resident memory since the last reset, sampled every 5 ms.
class Sampler
{
public:
    Sampler()
        : m_thread([this] {
              while (!m_stop) {
                  const long kb = residentKb();
                  long seen = m_peak.load();
                  while (kb > seen && !m_peak.compare_exchange_weak(seen, kb)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~Sampler()
    {
        m_stop = true;
        m_thread.join();
    }
    void reset() { m_peak = residentKb(); }
    long peakKb() const { return std::max(m_peak.load(), residentKb()); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

report::MovementFilters filters(const QDate& from, const QDate& to)
{
    report::MovementFilters f;
    f.empresaTexto = QStringLiteral("<Todas>");
    f.dataInicial = from;
    f.dataFinal = to;
    f.dataBase = to;
    return f;
}

// One cell as libxlsxwriter takes it; a text's bytes (with their NUL) are
// kept in one arena, so that tens of millions of cells fit in memory.
struct Cell
{
    enum Kind : quint8
    {
        Empty,
        Number,
        Date,
        DateTime,
        Text
    } kind = Empty;
    double number = 0;
    size_t text = 0; // offset in the arena
};

struct Cells
{
    QStringList header;
    std::vector<Cell> cells;
    std::string arena;
};

void check(lxw_error e)
{
    if (e != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(e));
        std::exit(1);
    }
}

// The same cells as the export writes, with its formats: number formats by
// column, date formats and a bold frozen header.
void writeFloor(const Cells& in, const QString& file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const int columns = int(in.header.size());
    std::vector<lxw_format*> numberFormats(size_t(columns), nullptr);
    std::vector<std::pair<QString, lxw_format*>> made;
    for (int c = 0; c < columns; ++c) {
        const QString pattern = exporting::movementNumberFormat(in.header[c]);
        if (pattern.isEmpty())
            continue;
        for (const auto& [p, f] : made)
            if (p == pattern)
                numberFormats[size_t(c)] = f;
        if (!numberFormats[size_t(c)]) {
            numberFormats[size_t(c)] = workbook_add_format(book);
            format_set_num_format(numberFormats[size_t(c)], pattern.toUtf8().constData());
            made.emplace_back(pattern, numberFormats[size_t(c)]);
        }
    }
    // A worksheet holds 1,048,576 rows: the rows go on as the export's do,
    // on further worksheets with the header repeated.
    lxw_worksheet* sheet = nullptr;
    lxw_row_t row = 0;
    int sheets = 0;
    const auto addSheet = [&] {
        const QByteArray name = sheets == 0
                                    ? QByteArray("Relatório")
                                    : QStringLiteral("Relatório (%1)").arg(sheets + 1).toUtf8();
        ++sheets;
        sheet = workbook_add_worksheet(book, name.constData());
        for (int c = 0; c < columns; ++c)
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), in.header[c].toUtf8().constData(),
                                         bold));
        worksheet_freeze_panes(sheet, 1, 0);
        row = 1;
    };
    addSheet();
    const size_t rows = in.cells.size() / size_t(columns);
    for (size_t r = 0; r < rows; ++r, ++row) {
        if (row >= lxw_row_t(exporting::kMaxSheetRows))
            addSheet();
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = in.cells[r * size_t(columns) + size_t(c)];
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Number:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number,
                                             numberFormats[size_t(c)]));
                break;
            case Cell::Date:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, date));
                break;
            case Cell::DateTime:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, dateTime));
                break;
            case Cell::Text:
                check(worksheet_write_string(sheet, row, lxw_col_t(c), in.arena.data() + cell.text,
                                             nullptr));
                break;
            }
        }
    }
    workbook_add_worksheet(book, nullptr);
    check(workbook_close(book));
}

// CPU time of the calling thread: steadier than wall time on a shared
// machine.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: norva-xlsx-bench DB FROM TO OUTDIR\n");
        return 2;
    }
    const QDate from = QDate::fromString(args[2], Qt::ISODate);
    const QDate to = QDate::fromString(args[3], Qt::ISODate);
    const QDir out(args[4]);
    db::Database database;
    openTarget(database, args[1]);
    Sampler sampler;

    // The report run once: its finished rows are held compactly by the run.
    report::MovementReportRun run;
    QElapsedTimer t;
    t.start();
    run.run(filters(from, to));
    const double runSeconds = seconds(t);

    // The export, from a cursor over the rows as norva-relatorio --xlsx does.
    qint64 rows = 0;
    double exportSeconds = 0, exportCpu = 0;
    long exportStartKb = 0, exportPeakKb = 0;
    {
        report::MovementRows cursor = run.rows();
        exportStartKb = residentKb();
        sampler.reset();
        t.restart();
        const double cpu = cpuSeconds();
        rows = exporting::writeMovementXlsx(cursor, out.filePath("export.xlsx")).rows;
        exportSeconds = seconds(t);
        exportCpu = cpuSeconds() - cpu;
        exportPeakKb = sampler.peakKb();
    }

    // The same values in the form libxlsxwriter takes them, in memory.
    Cells cells;
    double readSeconds = 0;
    {
        report::MovementRows cursor = run.rows();
        exporting::MovementRowSource source(cursor);
        const int columns = source.columnCount();
        for (int i = 0; i < columns; ++i)
            cells.header << cursor.columnName(i);
        cells.cells.reserve(size_t(cursor.rowCount()) * size_t(columns));
        std::vector<exporting::RowCell> row(static_cast<size_t>(columns));
        t.restart();
        while (source.next()) {
            source.cells(row.data());
            for (int i = 0; i < columns; ++i) {
                const exporting::RowCell& from = row[size_t(i)];
                Cell c;
                QByteArray text;
                switch (from.kind) {
                case exporting::RowCell::Null:
                    break;
                case exporting::RowCell::Number:
                    c.kind = Cell::Number;
                    c.number = from.number;
                    break;
                case exporting::RowCell::Date:
                    c.kind = from.withTime ? Cell::DateTime : Cell::Date;
                    c.number = from.number;
                    break;
                case exporting::RowCell::Text:
                    if (!from.text.isEmpty()) {
                        c.kind = Cell::Text;
                        text = from.text.toByteArray();
                    }
                    break;
                case exporting::RowCell::Value: {
                    // Rare (texts longer than the report's cut): as text.
                    const QVariant v = cursor.value(i);
                    if (v.isValid()) {
                        c.kind = Cell::Text;
                        text = v.toString().toUtf8();
                    }
                    break;
                }
                }
                if (c.kind == Cell::Text) {
                    c.text = cells.arena.size();
                    cells.arena.append(text.constData(), size_t(text.size()));
                    cells.arena.push_back('\0');
                }
                cells.cells.push_back(c);
            }
        }
        readSeconds = seconds(t);
    }
    // The floor twice: libxlsxwriter as it comes (its own deflate level) and
    // at the level the export chooses (kXlsxDeflateLevel).
    struct Floor
    {
        const char* name;
        int level;
        double seconds = 0, cpu = 0;
        long startKb = 0, peakKb = 0;
        qint64 bytes = 0;
    };
    Floor floors[] = {{"floor", 0}, {"floor1", exporting::kXlsxDeflateLevel}};
    for (Floor& f : floors) {
        const exporting::XlsxDeflateLevel level(f.level);
        const QString file = out.filePath(QStringLiteral("%1.xlsx").arg(f.name));
        f.startKb = residentKb();
        sampler.reset();
        t.restart();
        const double cpu = cpuSeconds();
        writeFloor(cells, file);
        f.seconds = seconds(t);
        f.cpu = cpuSeconds() - cpu;
        f.peakKb = sampler.peakKb();
        f.bytes = QFileInfo(file).size();
        QFile::remove(file);
    }

    std::printf("rows %lld, columns %lld; the report's run %.2f s; building the values for the "
                "floor %.2f s\n",
                qlonglong(rows), qlonglong(cells.header.size()), runSeconds, readSeconds);
    std::printf("export  %7.2f s  CPU %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB "
                "(+%ld MB), %lld bytes (deflate level %d)\n",
                exportSeconds, exportCpu, double(rows) / exportSeconds, exportStartKb / 1024,
                exportPeakKb / 1024, (exportPeakKb - exportStartKb) / 1024,
                qlonglong(QFileInfo(out.filePath("export.xlsx")).size()),
                exporting::kXlsxDeflateLevel);
    for (const Floor& f : floors)
        std::printf("%-6s  %7.2f s  CPU %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB "
                    "(+%ld MB), %lld bytes (deflate level %s)\n",
                    f.name, f.seconds, f.cpu, double(rows) / f.seconds, f.startKb / 1024,
                    f.peakKb / 1024, (f.peakKb - f.startKb) / 1024, qlonglong(f.bytes),
                    f.level == 0 ? "of the library" : QByteArray::number(f.level).constData());
    for (const Floor& f : floors)
        std::printf("export / %s: wall %.2f, CPU %.2f\n", f.name, exportSeconds / f.seconds,
                    exportCpu / f.cpu);
    return 0;
}
