#include "csvexport.h"

#include "movementrows.h"
#include "outputfile.h"
#include "outputtext.h"
#include "query.h"

#include <QElapsedTimer>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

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

// The cells of csvValue() written as UTF-8 straight into a line, without a
// QDateTime per date or a QString per number (a report has tens of millions
// of cells).
void appendQuoted(QByteArray& line, QByteArrayView utf8)
{
    bool special = false;
    for (const char c : utf8)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            special = true;
            break;
        }
    if (!special) {
        line.append(utf8);
        return;
    }
    line += '"';
    for (const char c : utf8) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void appendNumber(QByteArray& line, double d)
{
    char buf[64];
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, qlonglong(d));
        line.append(buf, r.ptr - buf);
        return;
    }
    const auto r = std::isfinite(d) && std::fabs(d) < 1e18
                       ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6)
                       : std::to_chars_result{buf, std::errc::value_too_large};
    if (r.ec != std::errc()) {
        line += csvValue(d).toUtf8();
        return;
    }
    // Six decimals, trailing zeros dropped, "-0" as "0" (as csvValue()).
    const char* end = r.ptr;
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
        line += '0';
        return;
    }
    line.append(buf, end - buf);
}

void appendDate(QByteArray& line, const db::DateTimeParts& d)
{
    char buf[24];
    char* p = buf;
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
    line.append(buf, p - buf);
}

} // namespace

qint64 writeCsv(MovementRows& r, QIODevice& out, const std::function<void(qint64)>& progress)
{
    QStringList header;
    for (int i = 0; i < r.columnCount(); ++i)
        header << quoted(r.columnName(i));
    put(out, header.join(u',') + QStringLiteral("\r\n"));
    qint64 rows = 0;
    QElapsedTimer timer;
    timer.start();
    std::vector<db::FieldType> types;
    for (int i = 0; i < r.columnCount(); ++i)
        types.push_back(r.columnType(i));
    // Lines are gathered into blocks of about 256 KB, each written with one
    // call: a call of the device per line cost more than formatting it.
    constexpr qsizetype kBlock = 256 * 1024;
    QByteArray line;
    line.reserve(kBlock + 4096);
    const auto flush = [&] {
        errno = 0;
        if (!line.isEmpty() && out.write(line) != line.size())
            throw OutputError(writeFailureReason(out).toStdString());
        line.resize(0); // keeps the allocation
    };
    while (r.next()) {
        for (int i = 0; i < r.columnCount(); ++i) {
            if (i > 0)
                line += ',';
            const db::FieldType type = types[size_t(i)];
            if (type == db::FieldType::Number) {
                // The figures and balances without a variant per cell.
                if (!r.isNull(i))
                    appendNumber(line, r.number(i));
                continue;
            }
            if (type == db::FieldType::Date) {
                db::DateTimeParts d;
                if (!r.dateParts(i, d))
                    continue;
                if (d.year >= 1 && d.year <= 9999)
                    appendDate(line, d);
                else
                    appendQuoted(line, csvValue(r.value(i)).toUtf8());
                continue;
            }
            if (type == db::FieldType::Text) {
                QByteArrayView bytes;
                if (r.textBytes(i, bytes)) {
                    QByteArray repaired;
                    if (!bytes.isEmpty())
                        appendQuoted(line, repairOutputUtf8(bytes, repaired)
                                               ? QByteArrayView(repaired)
                                               : bytes);
                    continue;
                }
            }
            const QVariant v = r.value(i);
            if (!v.isValid() || v.isNull())
                continue;
            if (v.typeId() == QMetaType::Double)
                appendNumber(line, v.toDouble());
            else
                appendQuoted(line, csvValue(v).toUtf8());
        }
        line += "\r\n";
        if (line.size() >= kBlock)
            flush();
        ++rows;
        if (progress && timer.elapsed() > 1000) {
            flush();
            progress(rows);
            timer.restart();
        }
    }
    flush();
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
