#include "xlsxexport.h"

#include "formatsettings.h"
#include "outputfile.h"
#include "outputtext.h"
#include "query.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QVector>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>
#include <zlib.h>

namespace {

// The scratch files of the spreadsheet writer. The library keeps worksheet
// data in temporary files and does not check their writes; every one of
// them is made here instead (the library looks the function up by name), as
// a stream whose write and close failures are recorded for the workbook
// being written on this thread.
struct ScratchState
{
    int error = 0; // errno of the first failure
    int files = 0; // scratch files made
    // The streams still open. The library leaves some open when a workbook
    // is freed unfinished; they are closed with it (a stream left open would
    // be flushed at exit through functions of a module unloaded by then).
    static constexpr int kMaxOpen = 256;
    struct Open
    {
        int fd;
        FILE* file;
    } open[kMaxOpen];
    int openCount = 0;
};
thread_local ScratchState t_scratch;

void forgetScratch(int fd)
{
    for (int i = 0; i < t_scratch.openCount; ++i)
        if (t_scratch.open[i].fd == fd) {
            t_scratch.open[i] = t_scratch.open[--t_scratch.openCount];
            return;
        }
}

// Closes the scratch streams the library left open.
void closeLeftScratchFiles()
{
    while (t_scratch.openCount > 0)
        std::fclose(t_scratch.open[t_scratch.openCount - 1].file); // forgets it
}

void scratchFailed(int err)
{
    if (t_scratch.error == 0)
        t_scratch.error = err != 0 ? err : EIO;
}

ssize_t scratchRead(void* cookie, char* buf, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(int(reinterpret_cast<intptr_t>(cookie)), buf, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            scratchFailed(errno);
            return -1;
        }
    }
}

ssize_t scratchWrite(void* cookie, const char* buf, size_t size)
{
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            scratchFailed(n < 0 ? errno : ENOSPC);
            return 0; // the stream's error
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

int scratchSeek(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = ::lseek64(int(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int scratchClose(void* cookie)
{
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    forgetScratch(fd);
    if (::close(fd) != 0) {
        scratchFailed(errno);
        return -1;
    }
    return 0;
}

} // namespace

// Made in `tmpdir` (the folder of the workbook being written) and unlinked at
// once, so that no scratch file outlives the process however it ends.
extern "C" FILE* lxw_tmpfile(char* tmpdir)
{
    QByteArray pattern(tmpdir && *tmpdir ? tmpdir : "/tmp");
    pattern += "/.norva-xlsx-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        scratchFailed(errno);
        return nullptr;
    }
    ::unlink(pattern.constData());
    const cookie_io_functions_t io{scratchRead, scratchWrite, scratchSeek, scratchClose};
    FILE* f = ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "w+", io);
    if (!f) {
        scratchFailed(errno);
        ::close(fd);
        return nullptr;
    }
    ++t_scratch.files;
    if (t_scratch.openCount < ScratchState::kMaxOpen)
        t_scratch.open[t_scratch.openCount++] = {fd, f};
    return f;
}

// The deflate level of the workbooks written on this thread; 0 keeps the
// library's own.
thread_local int t_deflateLevel = 0;

// The library opens each part of the workbook in its zip file through this
// function of minizip, always at zlib's default level, which spends most of
// a large export compressing the worksheet. Defined here (the library calls
// it by name) to pass the level chosen for the workbook being written on to
// minizip's own function.
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafieldLocal, unsigned sizeExtrafieldLocal,
                                       const void* extrafieldGlobal, unsigned sizeExtrafieldGlobal,
                                       const char* comment, int method, int level, int raw,
                                       int windowBits, int memLevel, int strategy,
                                       const char* password, unsigned long crcForCrypting,
                                       unsigned long versionMadeBy, unsigned long flagBase,
                                       int zip64)
{
    using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*,
                         unsigned, const char*, int, int, int, int, int, int, const char*,
                         unsigned long, unsigned long, unsigned long, int);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!next)
        return -104; // minizip's ZIP_INTERNALERROR
    if (t_deflateLevel > 0 && method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION)
        level = t_deflateLevel;
    return next(file, filename, zipfi, extrafieldLocal, sizeExtrafieldLocal, extrafieldGlobal,
                sizeExtrafieldGlobal, comment, method, level, raw, windowBits, memLevel, strategy,
                password, crcForCrypting, versionMadeBy, flagBase, zip64);
}

namespace norva::exporting {

XlsxDeflateLevel::XlsxDeflateLevel(int level) : m_previous(t_deflateLevel)
{
    t_deflateLevel = level;
}

XlsxDeflateLevel::~XlsxDeflateLevel()
{
    t_deflateLevel = m_previous;
}

namespace {

[[noreturn]] void fail(const QString& what, lxw_error error)
{
    throw XlsxError(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))).toStdString());
}

void check(lxw_error error, const char* what)
{
    if (error != LXW_NO_ERROR)
        fail(QString::fromUtf8(what), error);
}

// A workbook written in constant-memory mode to the temporary file of an
// OutputFile, its scratch files beside it (one free-space condition for the
// whole run); save() closes it and puts it in place.
class Workbook
{
public:
    explicit Workbook(const QString& path) : m_deflate(kXlsxDeflateLevel), m_out(path), m_path(path)
    {
        m_writePath = QFile::encodeName(m_out.writePath());
        m_scratchDir = QFile::encodeName(QFileInfo(m_out.writePath()).absolutePath());
        closeLeftScratchFiles();
        t_scratch.error = 0;
        t_scratch.files = 0;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_scratchDir.data();
        m_book.reset(workbook_new_opt(m_writePath.constData(), &options));
        if (!m_book)
            throw XlsxError(
                QStringLiteral("%1: não foi possível criar a planilha").arg(path).toStdString());
        m_date = workbook_add_format(m_book.get());
        m_dateTime = workbook_add_format(m_book.get());
        m_bold = workbook_add_format(m_book.get());
        if (!m_date || !m_dateTime || !m_bold)
            throw XlsxError("out of memory");
        format_set_num_format(m_date, "dd/mm/yyyy");
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
        format_set_bold(m_bold);
    }

    // The format of a number pattern ("#,##0.000"), made once per pattern.
    lxw_format* numberFormat(const QString& pattern)
    {
        if (pattern.isEmpty())
            return nullptr;
        for (const auto& [p, f] : m_numberFormats)
            if (p == pattern)
                return f;
        lxw_format* f = workbook_add_format(m_book.get());
        if (!f)
            throw XlsxError("out of memory");
        format_set_num_format(f, pattern.toUtf8().constData());
        m_numberFormats.emplace_back(pattern, f);
        return f;
    }
    lxw_format* boldFormat() const { return m_bold; }

    // Raises the first failure of a scratch file so far.
    void checkScratch() const
    {
        if (t_scratch.error != 0)
            throw XlsxError(QStringLiteral("%1: arquivos temporários da planilha em %2: %3")
                                .arg(m_path, QFile::decodeName(m_scratchDir),
                                     QString::fromLocal8Bit(std::strerror(t_scratch.error)))
                                .toStdString());
    }
    ~Workbook()
    {
        m_book.reset();
        closeLeftScratchFiles();
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A worksheet at the end of the workbook; an empty name takes the
    // writer's default ("Sheet2" for the second).
    lxw_worksheet* addSheet(const QString& name)
    {
        const QByteArray n = name.toUtf8();
        lxw_worksheet* sheet =
            workbook_add_worksheet(m_book.get(), name.isEmpty() ? nullptr : n.data());
        if (!sheet) {
            checkScratch();
            throw XlsxError(
                QStringLiteral("não foi possível criar a planilha \"%1\"").arg(name).toStdString());
        }
        return sheet;
    }

    lxw_format* dateFormat(bool withTime) const { return withTime ? m_dateTime : m_date; }

    void save()
    {
        checkScratch();
        // Without its scratch files made here, their writes go unchecked.
        if (t_scratch.files == 0)
            throw XlsxError(QStringLiteral("%1: os arquivos temporários da planilha não podem ser "
                                           "verificados")
                                .arg(m_path)
                                .toStdString());
        // workbook_close frees the workbook, also when it fails.
        const lxw_error closed = workbook_close(m_book.release());
        checkScratch();
        if (closed != LXW_NO_ERROR)
            fail(QStringLiteral("%1: gravação da planilha").arg(m_path), closed);
        m_out.commit();
    }

private:
    XlsxDeflateLevel m_deflate; // for as long as the workbook is written
    OutputFile m_out;
    QString m_path;
    QByteArray m_writePath;
    QByteArray m_scratchDir;
    struct Free
    {
        void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
    };
    std::unique_ptr<lxw_workbook, Free> m_book;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_bold = nullptr;
    std::vector<std::pair<QString, lxw_format*>> m_numberFormats;
};

// Rows written one after another over as many worksheets as they need: each
// holds at most maxRows rows, the header (when there is one) at its top.
class SheetSeries
{
public:
    SheetSeries(Workbook& book, const QString& name, qint64 maxRows, bool styledHeader = false)
        : m_book(book), m_name(name), m_maxRows(maxRows), m_styled(styledHeader)
    {
        if (maxRows < 2)
            throw XlsxError("a worksheet must hold at least two rows");
        m_sheets.push_back(book.addSheet(name));
    }

    // Writes the header on the current worksheet (row 0) and on every
    // further one; a styled header is bold and stays in view (frozen).
    void setHeader(const QStringList& names)
    {
        m_header.clear();
        for (const QString& n : names)
            m_header.push_back(outputText(n.left(kMaxCellText)).toUtf8());
        writeHeader();
    }

    // The worksheet and row of the next data row.
    lxw_worksheet* nextRow(lxw_row_t* row)
    {
        if (m_row >= m_maxRows) {
            const QString base = m_name.isEmpty() ? QStringLiteral("Sheet1") : m_name;
            m_sheets.push_back(
                m_book.addSheet(QStringLiteral("%1 (%2)").arg(base).arg(m_sheets.size() + 1)));
            m_row = 0;
            writeHeader();
        }
        *row = lxw_row_t(m_row++);
        return m_sheets.back();
    }

    const std::vector<lxw_worksheet*>& sheets() const { return m_sheets; }

private:
    void writeHeader()
    {
        if (m_header.empty())
            return;
        lxw_worksheet* sheet = m_sheets.back();
        lxw_format* format = m_styled ? m_book.boldFormat() : nullptr;
        for (size_t i = 0; i < m_header.size(); ++i)
            check(worksheet_write_string(sheet, lxw_row_t(m_row), lxw_col_t(i),
                                         m_header[i].constData(), format),
                  "cabeçalho da planilha");
        if (m_styled)
            worksheet_freeze_panes(sheet, lxw_row_t(m_row + 1), 0);
        ++m_row;
    }

    Workbook& m_book;
    QString m_name;
    qint64 m_maxRows;
    bool m_styled;
    std::vector<lxw_worksheet*> m_sheets;
    std::vector<QByteArray> m_header;
    qint64 m_row = 0;
};

// Calls the progress function about once a second.
class Progress
{
public:
    explicit Progress(const std::function<void(qint64)>& f) : m_f(f) { m_timer.start(); }
    void row(qint64 rows)
    {
        if (m_f && (rows & 1023) == 0 && m_timer.elapsed() > 1000) {
            m_f(rows);
            m_timer.restart();
        }
    }
    void done(qint64 rows)
    {
        if (m_f)
            m_f(rows);
    }

private:
    const std::function<void(qint64)>& m_f;
    QElapsedTimer m_timer;
};

int columnCountChecked(const RowSource& rows)
{
    const int n = rows.columnCount();
    if (n > LXW_COL_MAX)
        throw XlsxError(
            QStringLiteral("a planilha comporta no máximo %1 colunas (a consulta tem %2)")
                .arg(LXW_COL_MAX)
                .arg(n)
                .toStdString());
    return n;
}

// Writes a text cell, cut to what a cell holds; returns its length.
qsizetype writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text,
                    XlsxSummary& summary)
{
    if (text.isEmpty())
        return 0;
    QByteArray bytes;
    if (text.size() > kMaxCellText) {
        ++summary.cutTexts;
        bytes = outputText(text.left(kMaxCellText)).toUtf8();
    } else {
        bytes = outputText(text).toUtf8();
    }
    check(worksheet_write_string(sheet, row, col, bytes.constData(), nullptr), "célula de texto");
    return std::min(text.size(), kMaxCellText);
}

QDateTime asDateTime(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

// Writes a date or date-time cell; false when Excel cannot show the date.
bool writeDate(Workbook& book, lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
               const QDateTime& dt)
{
    double serial = 0;
    if (!excelSerial(dt, &serial))
        return false;
    const bool withTime = dt.time() != QTime(0, 0);
    check(worksheet_write_number(sheet, row, col, serial, book.dateFormat(withTime)),
          "célula de data");
    return true;
}

void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double v,
                 lxw_format* format = nullptr)
{
    check(worksheet_write_number(sheet, row, col, v, format), "célula numérica");
}

// The decimals a number pattern shows ("#,##0.000": 3), -1 for General.
int formatDecimals(const QString& pattern)
{
    if (pattern.isEmpty())
        return -1;
    const qsizetype dot = pattern.indexOf(u'.');
    if (dot < 0)
        return 0;
    int n = 0;
    for (qsizetype i = dot + 1; i < pattern.size() && pattern[i] == u'0'; ++i)
        ++n;
    return n;
}

// The widest content of each column, in characters, and the widths that fit
// it: wide enough for the header and the longest value, within bounds.
class ColumnWidths
{
public:
    static constexpr double kMaxWidth = 60;

    ColumnWidths(const QStringList& header, bool enabled) : m_enabled(enabled)
    {
        for (const QString& name : header)
            m_chars.push_back(int(name.size()) + 1); // bold takes a little more
    }
    void text(int column, qsizetype chars)
    {
        if (m_enabled)
            grow(column, int(std::min<qsizetype>(chars, qsizetype(kMaxWidth))));
    }
    void date(int column, bool withTime)
    {
        if (m_enabled)
            grow(column, withTime ? 19 : 10);
    }
    // A number as its pattern shows it: grouped thousands and `decimals`
    // places, or General (-1) with up to ten significant digits.
    void number(int column, double v, int decimals)
    {
        if (!m_enabled)
            return;
        const double a = std::fabs(v);
        int digits = a < 1 ? 1 : int(std::floor(std::log10(a))) + 1;
        int chars = v < 0 ? 1 : 0;
        if (decimals < 0) {
            chars += v == std::floor(v) ? digits : std::min(digits + 8, 11);
        } else {
            chars += digits + (digits - 1) / 3 + (decimals > 0 ? decimals + 1 : 0);
        }
        grow(column, chars);
    }
    void apply(lxw_worksheet* sheet) const
    {
        for (size_t i = 0; i < m_chars.size(); ++i)
            check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i),
                                       std::min(double(m_chars[i]) + 2, kMaxWidth), nullptr),
                  "largura da coluna");
    }

private:
    void grow(int column, int chars)
    {
        int& c = m_chars[size_t(column)];
        if (chars > c)
            c = chars;
    }
    bool m_enabled;
    std::vector<int> m_chars;
};

// The display text of a value: numbers in the module's format, dates in its
// short date pattern (with the time when it is not midnight).
QString displayText(const QVariant& v, const FormatSettings& fs)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return fs.formatNumber(v.toDouble());
    case QMetaType::QDate:
        return fs.formatDate(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString s = fs.formatDate(dt.date());
        if (dt.time() != QTime(0, 0))
            s += u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
        return s;
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A text that reads as a number in the module's format: the decimal
// separator, no thousands separator, finite.
bool readsAsNumber(const QString& text, const FormatSettings& fs, double* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() ||
        (fs.thousandSeparator != fs.decimalSeparator && t.contains(fs.thousandSeparator)))
        return false;
    bool ok = false;
    const double d = fs.parseNumber(t, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

} // namespace

bool excelSerial(const QDateTime& dt, double* serial)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    static const qint64 first = QDate(1900, 3, 1).toJulianDay();
    const QDate d = dt.date();
    if (!d.isValid() || d.toJulianDay() < first || d.year() > 9999)
        return false;
    *serial = double(d.toJulianDay() - epoch) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

bool excelSerial(int year, int month, int day, int hour, int minute, int second, double* serial)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    static const qint64 first = QDate(1900, 3, 1).toJulianDay();
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second) || year > 9999)
        return false;
    const qint64 jd = QDate(year, month, day).toJulianDay();
    if (jd < first)
        return false;
    *serial = double(jd - epoch) + ((hour * 60 + minute) * 60 + second) * 1000 / 86400000.0;
    return true;
}

RowSource::~RowSource() = default;

bool RowSource::cells(RowCell*)
{
    return false;
}

QString RowSource::text(int column) const
{
    const QVariant v = value(column);
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

int QueryRows::columnCount() const
{
    return m_query.fieldCount();
}

QString QueryRows::columnName(int column) const
{
    return m_query.field(column).name();
}

bool QueryRows::next()
{
    if (!m_started) {
        m_started = true;
        m_query.first();
    } else {
        m_query.next();
    }
    return !m_query.eof();
}

QVariant QueryRows::value(int column) const
{
    return m_query.field(column).value();
}

QString QueryRows::text(int column) const
{
    return m_query.field(column).asString();
}

XlsxSummary writeQueryXlsx(db::Query& query, const QString& path, const XlsxOptions& options)
{
    QueryRows rows(query);
    return writeRowsXlsx(rows, path, options);
}

XlsxSummary writeQueryXlsxByText(db::Query& query, const QString& path, int columns,
                                 const XlsxOptions& options)
{
    QueryRows rows(query);
    return writeRowsXlsxByText(rows, path, columns, options);
}

XlsxSummary writeRowsXlsx(RowSource& rows, const QString& path, const XlsxOptions& options)
{
    const int fields = columnCountChecked(rows);
    Workbook book(path);
    SheetSeries series(book, QStringLiteral("Relatório"), options.maxSheetRows,
                       options.reportStyle);
    QStringList header;
    for (int i = 0; i < fields; ++i)
        header << rows.columnName(i);
    series.setHeader(header);
    std::vector<lxw_format*> numberFormats(size_t(fields), nullptr);
    std::vector<int> decimals(size_t(fields), -1);
    for (int i = 0; i < fields && i < options.numberFormats.size(); ++i) {
        numberFormats[size_t(i)] = book.numberFormat(options.numberFormats[i]);
        decimals[size_t(i)] = formatDecimals(options.numberFormats[i]);
    }
    ColumnWidths widths(header, options.reportStyle);

    XlsxSummary summary;
    Progress progress(options.progress);
    std::vector<RowCell> cells(static_cast<size_t>(fields));
    std::string text; // a text cell's bytes with the NUL the writer wants
    while (rows.next()) {
        lxw_row_t row = 0;
        lxw_worksheet* sheet = series.nextRow(&row);
        const bool typed = rows.cells(cells.data());
        for (int i = 0; i < fields; ++i) {
            const lxw_col_t col = lxw_col_t(i);
            if (typed) {
                const RowCell& cell = cells[size_t(i)];
                switch (cell.kind) {
                case RowCell::Value:
                    break;
                case RowCell::Null:
                    continue;
                case RowCell::Number:
                    writeNumber(sheet, row, col, cell.number, numberFormats[size_t(i)]);
                    widths.number(i, cell.number, decimals[size_t(i)]);
                    continue;
                case RowCell::Date:
                    check(worksheet_write_number(sheet, row, col, cell.number,
                                                 book.dateFormat(cell.withTime)),
                          "célula de data");
                    widths.date(i, cell.withTime);
                    continue;
                case RowCell::Text:
                    if (!cell.text.isEmpty()) {
                        text.assign(cell.text.data(), size_t(cell.text.size()));
                        check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr),
                              "célula de texto");
                        widths.text(i, cell.textLength);
                    }
                    continue;
                }
            }
            const QVariant v = rows.value(i);
            switch (v.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                break;
            case QMetaType::Double:
                if (std::isfinite(v.toDouble())) {
                    writeNumber(sheet, row, col, v.toDouble(), numberFormats[size_t(i)]);
                    widths.number(i, v.toDouble(), decimals[size_t(i)]);
                } else {
                    widths.text(i, writeText(sheet, row, col, v.toString(), summary));
                }
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                const QDateTime dt = asDateTime(v);
                if (writeDate(book, sheet, row, col, dt))
                    widths.date(i, dt.time() != QTime(0, 0));
                else
                    widths.text(i, writeText(sheet, row, col, rows.text(i), summary));
                break;
            }
            default:
                if (v.isNull())
                    break;
                if (isInteger(v)) {
                    writeNumber(sheet, row, col, double(v.toLongLong()), numberFormats[size_t(i)]);
                    widths.number(i, double(v.toLongLong()), decimals[size_t(i)]);
                } else {
                    widths.text(i, writeText(sheet, row, col, rows.text(i), summary));
                }
            }
        }
        book.checkScratch();
        progress.row(++summary.rows);
    }
    summary.dataSheets = int(series.sheets().size());
    if (options.reportStyle)
        for (lxw_worksheet* sheet : series.sheets())
            widths.apply(sheet);
    book.addSheet(QString()); // the appended worksheet stays empty
    book.save();
    progress.done(summary.rows);
    return summary;
}

XlsxSummary writeRowsXlsxByText(RowSource& rows, const QString& path, int columns,
                                const XlsxOptions& options)
{
    const int fields = columnCountChecked(rows);
    const int n = columns <= 0 || columns > fields ? fields : columns;
    const FormatSettings& fs = FormatSettings::current();
    Workbook book(path);
    SheetSeries series(book, QString(), options.maxSheetRows);
    std::vector<double> widths(size_t(n), LXW_DEF_COL_WIDTH);

    XlsxSummary summary;
    Progress progress(options.progress);
    for (bool firstRow = true; rows.next(); firstRow = false) {
        if (firstRow) {
            QStringList header;
            for (int i = 0; i < n; ++i) {
                const QString name = rows.columnName(i);
                if (widths[size_t(i)] < name.size())
                    widths[size_t(i)] = name.size() + 3;
                header << name;
            }
            series.setHeader(header);
        }
        lxw_row_t row = 0;
        lxw_worksheet* sheet = series.nextRow(&row);
        for (int i = 0; i < n; ++i) {
            const QVariant v = rows.value(i);
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(i);
            const QString text = displayText(v, fs);
            if (widths[size_t(i)] < text.size())
                widths[size_t(i)] = text.size() + 10;
            double number = 0;
            if (readsAsNumber(text, fs, &number)) {
                writeNumber(sheet, row, col,
                            v.typeId() == QMetaType::Double || isInteger(v) ? v.toDouble()
                                                                            : number);
                continue;
            }
            QDateTime date;
            if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                date = asDateTime(v);
            else if (const QDate d = fs.parseDate(text); d.isValid())
                date = d.startOfDay();
            if (date.isValid() && writeDate(book, sheet, row, col, date))
                continue;
            writeText(sheet, row, col, text, summary);
        }
        progress.row(++summary.rows);
    }
    for (lxw_worksheet* sheet : series.sheets())
        for (int i = 0; i < n; ++i)
            if (widths[size_t(i)] != LXW_DEF_COL_WIDTH)
                check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), widths[size_t(i)],
                                           nullptr),
                      "largura da coluna");
    summary.dataSheets = int(series.sheets().size());
    book.save();
    progress.done(summary.rows);
    return summary;
}

} // namespace norva::exporting
