#pragma once

// Query rows written to an Excel 2007 workbook (.xlsx) with libxlsxwriter,
// without widgets. Rows are streamed (constant-memory mode): memory stays the
// same for any number of rows. A worksheet holds at most 1,048,576 rows; rows
// beyond that continue on further worksheets with the header repeated, so no
// row is ever dropped. The target is replaced only when the workbook is
// complete. Its scratch files go beside the target and every failure to
// write them is reported; texts hold only what XML 1.0 allows (outputText).

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>

namespace norva::db {
class Query;
}

namespace norva::exporting {

// Rows of one worksheet, header included, as Excel holds them.
inline constexpr qint64 kMaxSheetRows = 1048576;
// Longest text a cell holds; longer texts are cut there.
inline constexpr qsizetype kMaxCellText = 32767;

// The deflate level (zlib's 1 to 9) of the parts of the workbooks written
// here. libxlsxwriter's own, zlib's default 6, spends most of a large export
// compressing its worksheets; level 1 deflates them about three times as
// fast, for a file about two fifths larger.
inline constexpr int kXlsxDeflateLevel = 1;

// While it lives, the workbooks libxlsxwriter writes on this thread are
// deflated at `level` (0: the library's own level). The writers here set
// kXlsxDeflateLevel themselves.
class XlsxDeflateLevel
{
public:
    explicit XlsxDeflateLevel(int level);
    ~XlsxDeflateLevel();
    XlsxDeflateLevel(const XlsxDeflateLevel&) = delete;
    XlsxDeflateLevel& operator=(const XlsxDeflateLevel&) = delete;

private:
    int m_previous;
};

// A failure of the spreadsheet writer, with its reason.
class XlsxError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value of the current row handed over without a QVariant (RowSource::
// cells()), as writeRowsXlsx would write it from value().
struct RowCell
{
    enum Kind : quint8
    {
        Value, // read through value() and text() instead
        Null,
        Number,
        Date,
        Text,
    };
    Kind kind = Value;
    bool withTime = false;    // Date: the time is not midnight
    double number = 0;        // Number (finite); Date: its Excel serial
    QByteArrayView text;      // Text: UTF-8 as outputText() makes it
    qsizetype textLength = 0; // Text: its length in UTF-16 units, at most kMaxCellText
};

// Rows to export, read forward: column names, then each row's values.
class RowSource
{
public:
    virtual ~RowSource();
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // Makes the next row current (the first row on the first call); false
    // after the last row.
    virtual bool next() = 0;
    // A value of the current row: invalid for NULL, else qlonglong, double,
    // QString, QDate, QDateTime or QByteArray.
    virtual QVariant value(int column) const = 0;
    // The display text of a value that is neither a number nor a date.
    virtual QString text(int column) const;
    // The typed export only: every value of the current row into cells[0]
    // to cells[columnCount() - 1], for a source that has them without a
    // QVariant per cell; false (the default) to be read through value().
    virtual bool cells(RowCell* cells);
};

// The rows of a query from its first row (the query's field names and
// display texts); the query is left after its last row.
class QueryRows : public RowSource
{
public:
    explicit QueryRows(db::Query& query) : m_query(query) {}
    int columnCount() const override;
    QString columnName(int column) const override;
    bool next() override;
    QVariant value(int column) const override;
    QString text(int column) const override;

private:
    db::Query& m_query;
    bool m_started = false;
};

struct XlsxOptions
{
    // Rows per worksheet, header included (at least 2).
    qint64 maxSheetRows = kMaxSheetRows;
    // Called now and then with the number of data rows written so far; it
    // may raise to stop the export (the target is then left as it was).
    std::function<void(qint64 rows)> progress;
    // The typed export only: the report's look, a bold header row that stays
    // in view (frozen) and columns as wide as their contents (at most 60).
    bool reportStyle = false;
    // The typed export only: number formats by column ("#,##0.000"); a
    // missing or empty one keeps the General format.
    QStringList numberFormats;
};

struct XlsxSummary
{
    qint64 rows = 0;    // data rows written
    int dataSheets = 0; // worksheets that hold rows (the first one included)
    int cutTexts = 0;   // texts longer than a cell holds, cut to kMaxCellText
};

// The typed export: the first worksheet "Relatório" gets the field names in
// row 0 and the rows from row 1, each value by its type (float: number;
// integer: number; date and date-time: a date-time cell shown as dd/mm/yyyy,
// with hh:mm:ss when the time is not midnight; everything else: the field's
// display text; NULL: an empty cell). One more, empty worksheet follows the
// data. Reads the query from its first row to the end; an existing file is
// replaced. Raises XlsxError, norva::OutputError or the query's
// DatabaseError.
XlsxSummary writeRowsXlsx(RowSource& rows, const QString& path, const XlsxOptions& options = {});
XlsxSummary writeQueryXlsx(db::Query& query, const QString& path, const XlsxOptions& options = {});

// The export that follows a spreadsheet program's rules: the first
// `columns` fields (all when 0 or more than the query has); the header with
// the first row, so that an empty query gives a worksheet without one; a
// value whose text reads as a number in the module's format becomes that
// number, else one that reads as a date becomes a date, else it stays text;
// column widths grow with the longest header (+3) and value (+10). The only
// worksheet keeps the writer's default name.
XlsxSummary writeRowsXlsxByText(RowSource& rows, const QString& path, int columns,
                                const XlsxOptions& options = {});
XlsxSummary writeQueryXlsxByText(db::Query& query, const QString& path, int columns,
                                 const XlsxOptions& options = {});

// The Excel serial number of a date and time (days since 1899-12-30), valid
// from 1900-03-01; false before (Excel counts a day that never was there).
bool excelSerial(const QDateTime& dt, double* serial);
// The same from a date's parts; false as well for parts that make no date.
bool excelSerial(int year, int month, int day, int hour, int minute, int second, double* serial);

} // namespace norva::exporting
