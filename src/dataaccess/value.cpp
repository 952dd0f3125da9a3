/*
 * Converts field values between their QVariant form and text: it classifies a variant as a
 * FieldType, formats it for display, writes dates as ISO text and parses ISO or day/month dates.
 * The parsers take a pointer and a length, so a cursor can pass the server's bytes without
 * building a QString first. The QString overload of parseIsoDateTime only narrows the text to
 * Latin-1 and hands it on. CellMemo sits in front of these parsers: for each column it keeps the
 * last bytes and the value built from them, and it keeps a four-slot ring of recent date texts, so
 * a repeated cell is answered by a byte comparison.
 */
#include "value.h"

#include <QLocale>

#include <algorithm>
#include <cstring>

namespace norva::db {

// Unknown breaks out of the switch, so the final return covers it and any value outside the listed
// enumerators.
QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Number:
        return QStringLiteral("number");
    case FieldType::Text:
        return QStringLiteral("text");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Blob:
        return QStringLiteral("blob");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Every integral and floating metatype, char types included, counts as Number, and both QDate and
// QDateTime count as Date. Any other type, an invalid (Null) variant included, gives Unknown.
FieldType fieldTypeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return FieldType::Number;
    case QMetaType::QString:
        return FieldType::Text;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FieldType::Date;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

QString displayText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        // With 'g' and FloatingPointShortest, the text has the fewest digits that read back to the
        // same double, so 0.1 shows as "0.1" and not with seventeen digits.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A value at exactly 00:00:00 shows as a date only. One second past midnight already shows
        // the time.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return v.toString();
    }
}

QString isoDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString isoDateTime(const QDate& d)
{
    // A QDate gets a fixed " 00:00:00", so both overloads give text of the same 19-character
    // shape.
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads count ASCII digits as a decimal number without checking them. Each caller here checks
// isDigit on those positions first.
int number(const char* s, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year and 1900 is not. The month must be 1..12, because it
    // indexes the table as month - 1.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

bool parseDateTimeParts(const char* s, qsizetype n, bool dayFirst, DateTimeParts& out)
{
    // The first ten bytes fix the layout: '-' at bytes 4 and 7 means year first, while '/' or '.'
    // at byte 2 and the same sign at byte 5 means year last. Any time part starts at byte 10.
    if (n < 10)
        return false;
    const char* time = s + 10;
    if (s[4] == '-' && s[7] == '-') {
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!isDigit(s[i]))
                return false;
        out.year = number(s, 4);
        out.month = number(s + 5, 2);
        out.day = number(s + 8, 2);
    } else if ((s[2] == '/' || s[2] == '.') && s[5] == s[2]) {
        for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
            if (!isDigit(s[i]))
                return false;
        // A '.' separator always means day first, whatever dayFirst says. With '/', dayFirst false
        // reads the first two digits as the month.
        const bool dmy = dayFirst || s[2] == '.';
        out.day = number(dmy ? s : s + 3, 2);
        out.month = number(dmy ? s + 3 : s, 2);
        out.year = number(s + 6, 4);
    } else {
        return false;
    }
    // Resets the time fields, so a date-only text gives midnight even when out is reused.
    out.hour = out.minute = out.second = 0;
    const qsizetype rest = n - 10;
    // The time part needs at least six bytes: a separator, HH, ':' and MM. Seconds are read only
    // when ":SS" follows, and anything after them (a fraction or a zone) is not examined.
    if (rest > 0) {
        // " HH:MM[:SS[.fff]]", then perhaps a zone, which is ignored.
        if (rest < 6 || (time[0] != ' ' && time[0] != 'T') || !isDigit(time[1]) ||
            !isDigit(time[2]) || time[3] != ':' || !isDigit(time[4]) || !isDigit(time[5]))
            return false;
        out.hour = number(time + 1, 2);
        out.minute = number(time + 4, 2);
        if (rest >= 9 && time[6] == ':' && isDigit(time[7]) && isDigit(time[8]))
            out.second = number(time + 7, 2);
    }
    // The month is checked before daysInMonth in this chain, so the table is never indexed out of
    // range. Day 31 of month 4, or day 29 of month 2 in a year that is not a leap year, gives
    // false.
    if (out.month < 1 || out.month > 12 || out.day < 1 ||
        out.day > daysInMonth(out.year, out.month) || out.hour > 23 || out.minute > 59 ||
        out.second > 59)
        return false;
    return true;
}

QDateTime parseIsoDateTime(const char* s, qsizetype n)
{
    // 26 is the largest accepted length: "YYYY-MM-DD HH:MM:SS." takes 20 bytes, plus up to six
    // fraction digits. Only the year-first layout is accepted here.
    if (n < 10 || n > 26)
        return {};
    // The lambda also fails when the range runs past n, so a short text is refused rather than
    // read beyond its end.
    auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            if (i >= n || !isDigit(s[i]))
                return false;
        return true;
    };
    if (!digits(0, 4) || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2))
        return {};
    const QDate d(number(s, 4), number(s + 5, 2), number(s + 8, 2));
    if (!d.isValid())
        return {};
    // Exactly ten bytes is a date at midnight.
    if (n == 10)
        return QDateTime(d, QTime(0, 0));
    // Lengths 11 to 15 are refused, because the minutes need bytes 14 and 15.
    if ((s[10] != ' ' && s[10] != 'T') || n < 16 || !digits(11, 2) || s[13] != ':' ||
        !digits(14, 2))
        return {};
    int sec = 0;
    int msec = 0;
    // Lengths 17 and 18 fail, because the seconds need bytes 16 to 18.
    if (n > 16) {
        if (n < 19 || s[16] != ':' || !digits(17, 2))
            return {};
        sec = number(s + 17, 2);
        if (n > 19) {
            if (s[19] != '.' || !digits(20, n - 20))
                return {};
            // Milliseconds: the first three fraction digits, padded with zeros.
            const int have = int(std::min<qsizetype>(n - 20, 3));
            msec = number(s + 20, have);
            for (int i = have; i < 3; ++i)
                msec *= 10;
        }
    }
    // QTime checks the ranges, so hour 24 or minute 60 gives an invalid result.
    const QTime t(number(s + 11, 2), number(s + 14, 2), sec, msec);
    if (!t.isValid())
        return {};
    return QDateTime(d, t);
}

QDateTime parseIsoDateTime(const QString& text)
{
    // Only ASCII can form a date; anything else is not one.
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return {};
    // Every character is ASCII here, so the Latin-1 bytes match the text one for one.
    const QByteArray latin = text.toLatin1();
    return parseIsoDateTime(latin.constData(), latin.size());
}

// A negative column count gives no entries. find and store do not check the column range, so
// callers must pass 0..columns-1.
CellMemo::CellMemo(int columns) : m_columns(static_cast<size_t>(std::max(columns, 0))) {}

// A hit needs the same length and the same bytes. The pointer refers to the column's single entry,
// whose value the next store to that column replaces.
const QVariant* CellMemo::find(int column, const char* s, qsizetype n) const
{
    const Entry& e = m_columns[static_cast<size_t>(column)];
    if (e.filled && e.bytes.size() == static_cast<size_t>(n) &&
        std::memcmp(e.bytes.data(), s, static_cast<size_t>(n)) == 0)
        return &e.value;
    return nullptr;
}

// Each column keeps only one value, so two texts that alternate in a column miss every time.
const QVariant& CellMemo::store(int column, const char* s, qsizetype n, QVariant value)
{
    Entry& e = m_columns[static_cast<size_t>(column)];
    e.bytes.assign(s, static_cast<size_t>(n));
    e.value = std::move(value);
    e.filled = true;
    return e.value;
}

// The four date slots are shared by all columns. On a miss the text is parsed, and a valid result
// overwrites the slot after the last one written. An invalid text is not kept, so it is parsed
// again on each call.
QVariant CellMemo::dateTime(const char* s, qsizetype n)
{
    for (const Entry& e : m_dates)
        if (e.filled && e.bytes.size() == static_cast<size_t>(n) &&
            std::memcmp(e.bytes.data(), s, static_cast<size_t>(n)) == 0)
            return e.value;
    const QDateTime dt = parseIsoDateTime(s, n);
    if (!dt.isValid())
        return {};
    Entry& e = m_dates[m_nextDate];
    // The slot index cycles 0, 1, 2, 3, 0, so the oldest date is replaced first.
    m_nextDate = (m_nextDate + 1) % m_dates.size();
    e.bytes.assign(s, static_cast<size_t>(n));
    e.value = dt;
    e.filled = true;
    return e.value;
}

} // namespace norva::db
