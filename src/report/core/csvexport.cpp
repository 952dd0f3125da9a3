#include "csvexport.h"

#include "movementrows.h"
#include "outputfile.h"
#include "outputtext.h"
#include "query.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace norva::report {

namespace {

QString quoted(const QString& s)
{
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString t = s;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

void put(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    if (out.write(bytes) != bytes.size())
        throw OutputError(writeFailureReason(out).toStdString());
}

} // namespace

QString csvValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qlonglong(d));
        // Six decimals hold every weight to the gram and hide the binary
        // rounding of sums; trailing zeros go.
        QString s = QString::number(d, 'f', 6);
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
        return s == u"-0" ? QStringLiteral("0") : s;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        if (d.year() < 1 || d.year() > 9999)
            return t == QTime(0, 0) ? d.toString(Qt::ISODate)
                                    : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Written by hand: a report has millions of dates, and formatting
        // with a pattern parses the pattern each time.
        char buf[20];
        const int n =
            t == QTime(0, 0)
                ? std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day())
                : std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second());
        return QString::fromLatin1(buf, n);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64());
    default:
        return outputText(v.toString());
    }
}

qint64 writeCsv(db::Query& q, QIODevice& out, const std::function<void(qint64)>& progress)
{
    QStringList header;
    for (int i = 0; i < q.fieldCount(); ++i)
        header << quoted(q.field(i).name().toUpper());
    put(out, header.join(u',') + QStringLiteral("\r\n"));
    qint64 rows = 0;
    QElapsedTimer timer;
    timer.start();
    QString line;
    for (; !q.eof(); q.next()) {
        line.clear();
        for (int i = 0; i < q.fieldCount(); ++i) {
            if (i > 0)
                line += u',';
            line += quoted(csvValue(q.field(i).value()));
        }
        line += QStringLiteral("\r\n");
        put(out, line);
        ++rows;
        if (progress && timer.elapsed() > 1000) {
            progress(rows);
            timer.restart();
        }
    }
    if (progress)
        progress(rows);
    return rows;
}

namespace {

// A number as csvValue() writes it, straight into `p` (room for 32 bytes);
// nullptr for the rare number left to csvValue() (NaN, infinities, beyond
// 1e9 with decimals, and a value too near a rounding tie to decide here).
char* fastNumber(char* p, double d)
{
    if (!std::isfinite(d))
        return nullptr;
    const double a = std::fabs(d);
    if (d == std::floor(d) && a < 9.0e15)
        return std::to_chars(p, p + 32, qlonglong(d)).ptr;
    if (a >= 1e9)
        return nullptr;
    // Six decimals as an integer of millionths. Below 1e15 the product is
    // off the exact one by at most 1/16, so unless its fraction lies that
    // near one half, it rounds to the same millionth as the exact decimal
    // expansion does.
    const double scaled = a * 1e6;
    const double fraction = scaled - std::floor(scaled);
    if (std::fabs(fraction - 0.5) < 0.07)
        return nullptr;
    const auto millionths = static_cast<std::uint64_t>(std::nearbyint(scaled));
    if (millionths == 0) { // "-0.000000" and "0.000000" are "0"
        *p++ = '0';
        return p;
    }
    if (d < 0)
        *p++ = '-';
    p = std::to_chars(p, p + 24, millionths / 1000000).ptr;
    std::uint64_t rest = millionths % 1000000;
    if (rest == 0)
        return p;
    *p++ = '.';
    int digits = 6;
    while (rest % 10 == 0) { // trailing zeros go
        rest /= 10;
        --digits;
    }
    for (int i = digits - 1; i >= 0; --i, rest /= 10)
        p[i] = char('0' + rest % 10);
    return p + digits;
}

// The CSV text of the rows, gathered into blocks of about 1 MB, each
// written with one call: a call of the device per line cost more than
// formatting it, and bytes are put in place without a container's checks.
// A full block is written on another thread while the next one fills (one
// write at a time, in order); a failed write is reported by the next flush
// or by finish().
class CsvBuffer
{
public:
    static constexpr size_t kBlock = 1024 * 1024;

    explicit CsvBuffer(QIODevice& out)
        : m_out(out), m_data(new char[kBlock + 1024]), m_spare(new char[kBlock + 1024])
    {
    }
    CsvBuffer(const CsvBuffer&) = delete;
    CsvBuffer& operator=(const CsvBuffer&) = delete;
    ~CsvBuffer()
    {
        if (m_pending.valid())
            m_pending.wait();
    }

    // Room for n more bytes at the returned position; advance() takes what
    // was put there.
    char* room(size_t n)
    {
        if (m_size + n > m_capacity) {
            flush();
            if (n > m_capacity) {
                m_data.reset(new char[n]);
                m_capacity = n;
            }
        }
        return m_data.get() + m_size;
    }
    void advance(char* end) { m_size = size_t(end - m_data.get()); }
    void put(QByteArrayView bytes)
    {
        char* p = room(size_t(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(p, bytes.data(), size_t(bytes.size()));
        advance(p + bytes.size());
    }
    bool full() const { return m_size >= kBlock; }
    void flush()
    {
        if (m_size == 0)
            return;
        waitForWrite();
        if (m_capacity != kBlock + 1024) { // a block grown for one long value
            write(m_data.get(), m_size);
            m_size = 0;
            return;
        }
        std::swap(m_data, m_spare);
        const char* data = m_spare.get();
        const size_t size = m_size;
        m_size = 0;
        try {
            m_pending = std::async(std::launch::async, [this, data, size] { write(data, size); });
        } catch (const std::system_error&) {
            write(data, size); // no thread: written here
        }
    }
    // Everything written; the device is free again.
    void finish()
    {
        flush();
        waitForWrite();
    }

private:
    void write(const char* data, size_t size)
    {
        errno = 0;
        if (m_out.write(data, qint64(size)) != qint64(size))
            throw OutputError(writeFailureReason(m_out).toStdString());
    }
    void waitForWrite()
    {
        if (m_pending.valid())
            m_pending.get();
    }

    QIODevice& m_out;
    std::unique_ptr<char[]> m_data;
    std::unique_ptr<char[]> m_spare; // the block being written
    size_t m_size = 0;
    size_t m_capacity = kBlock + 1024;
    std::future<void> m_pending; // last, so that it is waited for first
};

template <typename Out> void putQuoted(Out& out, QByteArrayView utf8, bool special)
{
    if (!special) {
        out.put(utf8);
        return;
    }
    char* p = out.room(size_t(utf8.size()) * 2 + 2);
    *p++ = '"';
    for (const char c : utf8) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    out.advance(p);
}

bool hasSpecial(QByteArrayView utf8)
{
    for (const char c : utf8)
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

template <typename Out> void putNumber(Out& out, double d)
{
    char* p = out.room(32);
    if (char* end = fastNumber(p, d)) {
        out.advance(end);
        return;
    }
    out.put(csvValue(d).toUtf8());
}

template <typename Out> void putDate(Out& out, const db::DateTimeParts& d)
{
    char* p = out.room(24);
    auto two = [&](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(d.year / 100);
    two(d.year % 100);
    *p++ = '-';
    two(d.month);
    *p++ = '-';
    two(d.day);
    if (d.hour != 0 || d.minute != 0 || d.second != 0) {
        *p++ = ' ';
        two(d.hour);
        *p++ = ':';
        two(d.minute);
        *p++ = ':';
        two(d.second);
    }
    out.advance(p);
}

// The text of a run of rows, formatted apart from the file: grows as needed.
class ChunkText
{
public:
    char* room(size_t n)
    {
        if (m_size + n > m_data.size())
            m_data.resize(std::max(m_data.size() * 2, m_size + n));
        return m_data.data() + m_size;
    }
    void advance(char* end) { m_size = size_t(end - m_data.data()); }
    void put(QByteArrayView bytes)
    {
        char* p = room(size_t(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(p, bytes.data(), size_t(bytes.size()));
        advance(p + bytes.size());
    }
    void clear() { m_size = 0; }
    QByteArrayView view() const { return QByteArrayView(m_data.data(), qsizetype(m_size)); }

private:
    std::vector<char> m_data;
    size_t m_size = 0;
};

// The current row of r as one CSV line.
template <typename Out>
void putRow(Out& out, const MovementRows& r, std::vector<MovementCell>& cells)
{
    const int columns = r.columnCount();
    r.cells(cells.data());
    for (int i = 0; i < columns; ++i) {
        if (i > 0) {
            char* p = out.room(1);
            *p = ',';
            out.advance(p + 1);
        }
        const MovementCell& cell = cells[size_t(i)];
        switch (cell.kind) {
        case MovementCell::Null:
            break;
        case MovementCell::Number:
            putNumber(out, cell.number);
            break;
        case MovementCell::Date:
            if (cell.date.year >= 1 && cell.date.year <= 9999) {
                putDate(out, cell.date);
            } else {
                const QByteArray text = csvValue(r.value(i)).toUtf8();
                putQuoted(out, text, hasSpecial(text));
            }
            break;
        case MovementCell::Text:
            putQuoted(out, cell.text, cell.needsQuotes);
            break;
        }
    }
    char* p = out.room(2);
    *p++ = '\r';
    *p++ = '\n';
    out.advance(p);
}

// Rows [from, to) of a cursor of its own over base's rows, into out.
// Rows [from, to) through rows, a cursor that one thread keeps from run to
// run (what it learnt of each text stays with it), into out.
void formatRows(MovementRows& rows, qint64 from, qint64 to, ChunkText& out)
{
    out.clear();
    std::vector<MovementCell> cells(static_cast<size_t>(rows.columnCount()));
    for (bool on = rows.seek(from); on && rows.position() < to; on = rows.next())
        putRow(out, rows, cells);
}

} // namespace

QByteArray csvNumber(double value)
{
    char buf[32];
    if (const char* end = fastNumber(buf, value))
        return QByteArray(buf, qsizetype(end - buf));
    return csvValue(value).toUtf8();
}

qint64 writeCsv(MovementRows& r, QIODevice& out, const std::function<void(qint64)>& progress)
{
    return writeCsv(r, out, progress, 32768);
}

qint64 writeCsv(MovementRows& r, QIODevice& out, const std::function<void(qint64)>& progress,
                qint64 runRows)
{
    QStringList header;
    for (int i = 0; i < r.columnCount(); ++i)
        header << quoted(r.columnName(i));
    put(out, header.join(u',') + QStringLiteral("\r\n"));
    qint64 rows = 0;
    QElapsedTimer timer;
    timer.start();
    CsvBuffer buffer(out);
    // A long result is formatted on two threads, each taking every other
    // run of rows into a text of its own; the texts go to the file in order.
    const qint64 kRunRows = std::max<qint64>(runRows, 1);
    const qint64 first = r.position() + 1;
    const qint64 end = r.rowCount();
    if (end - first >= 4 * kRunRows) {
        ChunkText mine, theirs;
        MovementRows myCursor(r), theirCursor(r);
        std::future<void> helper;
        struct Wait
        {
            std::future<void>& helper;
            ~Wait()
            {
                if (helper.valid())
                    helper.wait();
            }
        } wait{helper};
        auto putText = [&](QByteArrayView text) {
            // In pieces, so that the buffer's blocks keep their size.
            constexpr qsizetype kPiece = 64 * 1024;
            for (qsizetype at = 0; at < text.size(); at += kPiece) {
                buffer.put(text.sliced(at, std::min(kPiece, text.size() - at)));
                if (buffer.full())
                    buffer.flush();
            }
        };
        for (qint64 from = first; from < end;) {
            const qint64 middle = std::min(from + kRunRows, end);
            const qint64 to = std::min(middle + kRunRows, end);
            bool inline_ = false;
            if (middle < to) {
                try {
                    helper = std::async(std::launch::async, [&theirCursor, &theirs, middle, to] {
                        formatRows(theirCursor, middle, to, theirs);
                    });
                } catch (const std::system_error&) {
                    inline_ = true; // no thread: formatted here
                }
            }
            formatRows(myCursor, from, middle, mine);
            putText(mine.view());
            if (middle < to) {
                if (inline_)
                    formatRows(theirCursor, middle, to, theirs);
                else
                    helper.get();
                putText(theirs.view());
            }
            rows += to - from;
            from = to;
            if (progress && timer.elapsed() > 1000) {
                buffer.flush();
                progress(rows);
                timer.restart();
            }
        }
        r.seek(end); // past the last row, as after reading them
    } else {
        std::vector<MovementCell> cells(static_cast<size_t>(r.columnCount()));
        while (r.next()) {
            putRow(buffer, r, cells);
            if (buffer.full())
                buffer.flush();
            ++rows;
            if (progress && (rows & 1023) == 0 && timer.elapsed() > 1000) {
                buffer.flush();
                progress(rows);
                timer.restart();
            }
        }
    }
    buffer.finish();
    if (progress)
        progress(rows);
    return rows;
}

namespace {

template <typename Rows>
qint64 exportTo(Rows& rowsIn, const QString& path, const std::function<void(qint64)>& progress)
{
    OutputFile file(path);
    qint64 rows = 0;
    try {
        rows = writeCsv(rowsIn, file.device(), progress);
    } catch (const OutputError& e) {
        throw OutputError(
            QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
    file.commit();
    return rows;
}

} // namespace

qint64 exportCsv(db::Query& q, const QString& path, const std::function<void(qint64)>& progress)
{
    return exportTo(q, path, progress);
}

qint64 exportCsv(MovementRows& r, const QString& path, const std::function<void(qint64)>& progress)
{
    return exportTo(r, path, progress);
}

} // namespace norva::report
