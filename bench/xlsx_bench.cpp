// The spreadsheet export of the movement report next to its floor.
//
// In one process: the report is run once; its rows are written to .xlsx by
// the export (writeRowsXlsx, as norva-relatorio --xlsx does); then the same
// values, in the form libxlsxwriter takes them, are put in memory and
// written by libxlsxwriter alone (the floor). A sampler thread records the
// resident memory of the export and of the floor.
//   norva-xlsx-bench DB FROM TO OUTDIR

#include "connectionsettings.h"
#include "database.h"
#include "heap.h"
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

// The report's rows as the spreadsheet writer reads them (as norva-relatorio
// --xlsx hands them over).
class MovementRowSource : public exporting::RowSource
{
public:
    explicit MovementRowSource(report::MovementRows& rows) : m_rows(rows) {}
    int columnCount() const override { return m_rows.columnCount(); }
    QString columnName(int column) const override { return m_rows.columnName(column); }
    bool next() override { return m_rows.next(); }
    QVariant value(int column) const override { return m_rows.value(column); }
    QString text(int column) const override { return m_rows.text(column); }

private:
    report::MovementRows& m_rows;
};

// One cell as libxlsxwriter takes it.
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
    QByteArray text;
};

void check(lxw_error e)
{
    if (e != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(e));
        std::exit(1);
    }
}

void writeFloor(const QStringList& header, const std::vector<Cell>& cells, const QString& file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Relatório");
    const int columns = int(header.size());
    for (int c = 0; c < columns; ++c)
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(),
                                     nullptr));
    const size_t rows = cells.size() / size_t(columns);
    for (size_t r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = cells[r * size_t(columns) + size_t(c)];
            const lxw_row_t row = lxw_row_t(r + 1);
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Number:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, nullptr));
                break;
            case Cell::Date:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, date));
                break;
            case Cell::DateTime:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, dateTime));
                break;
            case Cell::Text:
                check(worksheet_write_string(sheet, row, lxw_col_t(c), cell.text.constData(),
                                             nullptr));
                break;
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
        MovementRowSource source(cursor);
        exportStartKb = residentKb();
        sampler.reset();
        t.restart();
        const double cpu = cpuSeconds();
        rows = exporting::writeRowsXlsx(source, out.filePath("export.xlsx")).rows;
        exportSeconds = seconds(t);
        exportCpu = cpuSeconds() - cpu;
        exportPeakKb = sampler.peakKb();
    }

    // The same values in the form libxlsxwriter takes them, in memory.
    QStringList header;
    std::vector<Cell> cells;
    double readSeconds = 0;
    {
        report::MovementRows cursor = run.rows();
        for (int i = 0; i < cursor.columnCount(); ++i)
            header << cursor.columnName(i);
        cells.reserve(size_t(cursor.rowCount()) * size_t(cursor.columnCount()));
        t.restart();
        while (cursor.next())
            for (int i = 0; i < cursor.columnCount(); ++i) {
                const QVariant v = cursor.value(i);
                Cell c;
                switch (v.typeId()) {
                case QMetaType::UnknownType:
                    break;
                case QMetaType::Double:
                case QMetaType::LongLong:
                    c.kind = Cell::Number;
                    c.number = v.toDouble();
                    break;
                case QMetaType::QDateTime:
                    if (exporting::excelSerial(v.toDateTime(), &c.number))
                        c.kind = v.toDateTime().time() == QTime(0, 0) ? Cell::Date : Cell::DateTime;
                    break;
                default:
                    c.kind = Cell::Text;
                    c.text = v.toString().toUtf8();
                }
                cells.push_back(std::move(c));
            }
        readSeconds = seconds(t);
    }
    const long floorStartKb = residentKb();
    sampler.reset();
    t.restart();
    const double cpu = cpuSeconds();
    writeFloor(header, cells, out.filePath("floor.xlsx"));
    const double floorSeconds = seconds(t);
    const double floorCpu = cpuSeconds() - cpu;
    const long floorPeakKb = sampler.peakKb();

    std::printf("rows %lld, columns %lld; the report's run %.2f s\n", qlonglong(rows),
                qlonglong(header.size()), runSeconds);
    std::printf("export  %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB (+%ld MB)\n",
                exportSeconds, double(rows) / exportSeconds, exportStartKb / 1024,
                exportPeakKb / 1024, (exportPeakKb - exportStartKb) / 1024);
    std::printf("floor   %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB (+%ld MB)\n",
                floorSeconds, double(rows) / floorSeconds, floorStartKb / 1024, floorPeakKb / 1024,
                (floorPeakKb - floorStartKb) / 1024);
    std::printf("export / floor: wall %.2f, CPU %.2f (%.2f s / %.2f s); building the values "
                "alone %.2f s\n",
                exportSeconds / floorSeconds, exportCpu / floorCpu, exportCpu, floorCpu,
                readSeconds);
    std::printf("file sizes: export %lld bytes, floor %lld bytes\n",
                qlonglong(QFileInfo(out.filePath("export.xlsx")).size()),
                qlonglong(QFileInfo(out.filePath("floor.xlsx")).size()));
    return 0;
}
