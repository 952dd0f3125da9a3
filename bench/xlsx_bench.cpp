// The spreadsheet export of the movement report next to its floor.
//
// In one process: the report is run and written to .xlsx by the export
// (writeQueryXlsx, reading the query as it writes); then the report is run
// again and every row read first (as after a preview), and the export is
// timed from those rows; then the same values, in the form libxlsxwriter
// takes them, are written by libxlsxwriter alone (the floor). A sampler
// thread records the resident memory of the export and of the floor.
//   norva-xlsx-bench DB FROM TO OUTDIR

#include "connectionsettings.h"
#include "database.h"
#include "heap.h"
#include "movementreport.h"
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

    // The export, reading the query as it writes.
    qint64 rows = 0;
    double exportSeconds = 0;
    long exportStartKb = 0, exportPeakKb = 0;
    {
        report::MovementReportRun run;
        run.setUniDirectional(true);
        run.run(filters(from, to));
        exportStartKb = residentKb();
        sampler.reset();
        QElapsedTimer t;
        t.start();
        rows = exporting::writeQueryXlsx(run.Q_Relatorio(), out.filePath("export.xlsx")).rows;
        exportSeconds = seconds(t);
        exportPeakKb = sampler.peakKb();
    }

    // The report run again, every row read into the query's rows (as after a
    // preview); the export from those rows; then the same values in the form
    // libxlsxwriter takes them, written by libxlsxwriter alone.
    QStringList header;
    std::vector<Cell> cells;
    double readSeconds = 0, cachedSeconds = 0;
    {
        report::MovementReportRun run;
        run.run(filters(from, to));
        db::Query& q = run.Q_Relatorio();
        QElapsedTimer t;
        t.start();
        q.recordCount();
        readSeconds = seconds(t);
        t.restart();
        exporting::writeQueryXlsx(q, out.filePath("cached.xlsx"));
        cachedSeconds = seconds(t);
        for (int i = 0; i < q.fieldCount(); ++i)
            header << q.field(i).name();
        for (q.first(); !q.eof(); q.next())
            for (int i = 0; i < q.fieldCount(); ++i) {
                const QVariant v = q.field(i).value();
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
    }
    const long floorStartKb = residentKb();
    sampler.reset();
    QElapsedTimer t;
    t.start();
    writeFloor(header, cells, out.filePath("floor.xlsx"));
    const double floorSeconds = seconds(t);
    const long floorPeakKb = sampler.peakKb();

    std::printf("rows %lld, columns %lld\n", qlonglong(rows), qlonglong(header.size()));
    std::printf("export  %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB (+%ld MB)\n",
                exportSeconds, double(rows) / exportSeconds, exportStartKb / 1024,
                exportPeakKb / 1024, (exportPeakKb - exportStartKb) / 1024);
    std::printf("floor   %7.2f s  %9.0f rows/s  memory at start %ld MB, peak %ld MB (+%ld MB)\n",
                floorSeconds, double(rows) / floorSeconds, floorStartKb / 1024, floorPeakKb / 1024,
                (floorPeakKb - floorStartKb) / 1024);
    std::printf("export of rows already read %7.2f s  %9.0f rows/s  (export / floor %.2f)\n",
                cachedSeconds, double(rows) / cachedSeconds, cachedSeconds / floorSeconds);
    std::printf("export as the rows are read: export / floor %.2f; reading the rows alone %.2f s\n",
                exportSeconds / floorSeconds, readSeconds);
    std::printf("file sizes: export %lld bytes, floor %lld bytes\n",
                qlonglong(QFileInfo(out.filePath("export.xlsx")).size()),
                qlonglong(QFileInfo(out.filePath("floor.xlsx")).size()));
    return 0;
}
