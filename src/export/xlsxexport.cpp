#include "xlsxexport.h"

#include "formatsettings.h"
#include "outputfile.h"
#include "query.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QVector>
#include <cmath>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace norva::exporting {

namespace {

[[noreturn]] void fail(const QString& what, lxw_error error)
{
    throw XlsxError(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))).toStdString());
}

void check(lxw_error error, const char* what)
{
    if (error != LXW_NO_ERROR)
        fail(QString::fromLatin1(what), error);
}

// A workbook written in constant-memory mode to the temporary file of an
// OutputFile; save() closes it and puts it in place.
class Workbook
{
public:
    explicit Workbook(const QString& path) : m_out(path)
    {
        m_writePath = QFile::encodeName(m_out.writePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book.reset(workbook_new_opt(m_writePath.constData(), &options));
        if (!m_book)
            throw XlsxError(
                QStringLiteral("%1: não foi possível criar a planilha").arg(path).toStdString());
        m_date = workbook_add_format(m_book.get());
        m_dateTime = workbook_add_format(m_book.get());
        if (!m_date || !m_dateTime)
            throw XlsxError("out of memory");
        format_set_num_format(m_date, "dd/mm/yyyy");
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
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
        if (!sheet)
            throw XlsxError(
                QStringLiteral("não foi possível criar a planilha \"%1\"").arg(name).toStdString());
        return sheet;
    }

    lxw_format* dateFormat(bool withTime) const { return withTime ? m_dateTime : m_date; }

    void save()
    {
        // workbook_close frees the workbook, also when it fails.
        check(workbook_close(m_book.release()), "gravação da planilha");
        m_out.commit();
    }

private:
    OutputFile m_out;
    QByteArray m_writePath;
    struct Free
    {
        void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
    };
    std::unique_ptr<lxw_workbook, Free> m_book;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
};

// Rows written one after another over as many worksheets as they need: each
// holds at most maxRows rows, the header (when there is one) at its top.
class SheetSeries
{
public:
    SheetSeries(Workbook& book, const QString& name, qint64 maxRows)
        : m_book(book), m_name(name), m_maxRows(maxRows)
    {
        if (maxRows < 2)
            throw XlsxError("a worksheet must hold at least two rows");
        m_sheets.push_back(book.addSheet(name));
    }

    // Writes the header on the current worksheet (row 0) and on every
    // further one.
    void setHeader(const QStringList& names)
    {
        m_header.clear();
        for (const QString& n : names)
            m_header.push_back(n.left(kMaxCellText).toUtf8());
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
        for (size_t i = 0; i < m_header.size(); ++i)
            check(worksheet_write_string(sheet, lxw_row_t(m_row), lxw_col_t(i),
                                         m_header[i].constData(), nullptr),
                  "cabeçalho da planilha");
        ++m_row;
    }

    Workbook& m_book;
    QString m_name;
    qint64 m_maxRows;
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

// Writes a text cell, cut to what a cell holds.
void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text,
               XlsxSummary& summary)
{
    if (text.isEmpty())
        return;
    QByteArray bytes;
    if (text.size() > kMaxCellText) {
        ++summary.cutTexts;
        bytes = text.left(kMaxCellText).toUtf8();
    } else {
        bytes = text.toUtf8();
    }
    check(worksheet_write_string(sheet, row, col, bytes.constData(), nullptr), "célula de texto");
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

void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double v)
{
    check(worksheet_write_number(sheet, row, col, v, nullptr), "célula numérica");
}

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

RowSource::~RowSource() = default;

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
    SheetSeries series(book, QStringLiteral("Relatório"), options.maxSheetRows);
    QStringList header;
    for (int i = 0; i < fields; ++i)
        header << rows.columnName(i);
    series.setHeader(header);

    XlsxSummary summary;
    Progress progress(options.progress);
    while (rows.next()) {
        lxw_row_t row = 0;
        lxw_worksheet* sheet = series.nextRow(&row);
        for (int i = 0; i < fields; ++i) {
            const QVariant v = rows.value(i);
            const lxw_col_t col = lxw_col_t(i);
            switch (v.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                break;
            case QMetaType::Double:
                if (std::isfinite(v.toDouble()))
                    writeNumber(sheet, row, col, v.toDouble());
                else
                    writeText(sheet, row, col, v.toString(), summary);
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime:
                if (!writeDate(book, sheet, row, col, asDateTime(v)))
                    writeText(sheet, row, col, rows.text(i), summary);
                break;
            default:
                if (v.isNull())
                    break;
                if (isInteger(v))
                    writeNumber(sheet, row, col, double(v.toLongLong()));
                else
                    writeText(sheet, row, col, rows.text(i), summary);
            }
        }
        progress.row(++summary.rows);
    }
    summary.dataSheets = int(series.sheets().size());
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
