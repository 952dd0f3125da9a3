// Server objects and Oracle built-ins of the embedded backend, as SQL
// functions registered on each connection.

#include "sqlitesession.h"
#include "value.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <string>

namespace norva::db::sqlite {

namespace {

using SessionPtr = std::shared_ptr<Session>;

// Recovers the session from the function's user data, which registerFunctions sets to a heap-held
// shared pointer per registered function, so every built-in on a connection sees the same Session
// object.
Session& session(sqlite3_context* ctx)
{
    return **static_cast<SessionPtr*>(sqlite3_user_data(ctx));
}

// SQLite calls this as the destructor of the user data when the function is dropped or replaced,
// or when the connection closes; it releases that function's reference to the session.
void destroySession(void* p)
{
    delete static_cast<SessionPtr*>(p);
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Reads the text first and its byte count after it, so the length matches the UTF-8 form just
// produced; NULL gives a null QString.
QString textOf(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// Only a TEXT tagged with kDateSubtype counts as a date; a plain text of the same shape does not.
bool isDateValue(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_TEXT && sqlite3_value_subtype(v) == kDateSubtype;
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    if (s.isEmpty()) {
        // Oracle makes no difference between an empty text and NULL.
        sqlite3_result_null(ctx);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is freed when this
    // function returns.
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    sqlite3_result_subtype(ctx, kTextSubtype);
}

// resultText tags the result with kTextSubtype first, and this call replaces that tag with
// kDateSubtype; an empty iso has become NULL and stays untagged.
void resultDate(sqlite3_context* ctx, const QString& iso)
{
    resultText(ctx, iso);
    if (!iso.isEmpty())
        sqlite3_result_subtype(ctx, kDateSubtype);
}

// The byte length is passed so a UTF-8 message with accented letters reaches SQLite whole.
void resultError(sqlite3_context* ctx, const QString& msg)
{
    const QByteArray b = msg.toUtf8();
    sqlite3_result_error(ctx, b.constData(), int(b.size()));
}

// Shortest decimal text of a number, as PostgreSQL prints numeric values.
QString numberText(double d)
{
    // Whole numbers below 9e15 in magnitude print as integers, e.g. 42.0 gives "42"; the bound
    // keeps the cast to qlonglong exact.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QString::number(qlonglong(d));
    // The fixed form has 15 decimals with trailing zeros and a bare point trimmed, e.g. 0.5 gives
    // "0.500000000000000" and then "0.5".
    QString s = QString::number(d, 'f', 15);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // Keep only the digits that survive a round trip.
    const QString shortest = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // The shortest round-trip form wins unless it uses an exponent; then the trimmed fixed form is
    // returned, e.g. 1e-7 gives "0.0000001" instead of "1e-07".
    if (!shortest.contains(u'e'))
        return shortest;
    return s;
}

QString dateText(const QDateTime& dt, const QString& format);

// True for "YYYY-MM-DD HH:MM:SS".
bool isIsoDateTime(const char* t, int n)
{
    if (n != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const char c = t[i];
        const bool ok = i == 4 || i == 7     ? c == '-'
                        : i == 10            ? c == ' '
                        : i == 13 || i == 16 ? c == ':'
                                             : (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

bool isAscii(const char* t, int n)
{
    // Any byte of 0x80 or above belongs to a multibyte UTF-8 sequence, so a text that passes has
    // one byte per character.
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(t[i]) >= 0x80)
            return false;
    return true;
}

// The text form of NULL, integers and ASCII texts, on bytes (long reports
// convert millions of them): appends it to out. A date (by its subtype,
// never by its shape) takes the session's date format, "DD/MM/YYYY
// HH:MM:SS", when one is set. False for
// the values asText converts otherwise (floats, other texts, blobs).
bool appendAsciiText(sqlite3_context* ctx, sqlite3_value* v, std::string& out)
{
    // NULL appends nothing, so it acts as an empty text inside a concatenation.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER: {
        char buf[24];
        // 24 bytes hold any int64 in decimal, which takes at most 20 characters with its sign.
        const auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_value_int64(v));
        out.append(buf, r.ptr);
        return true;
    }
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        // A null text pointer or any non-ASCII byte falls back to the QString path of the caller.
        if (!t || !isAscii(t, n))
            return false;
        // The layout is fixed here, whatever text the format holds: the bytes of "2024-03-05
        // 14:07:09" are reordered as day (t+8), month (t+5), year and the 9 bytes from t+10,
        // giving "05/03/2024 14:07:09".
        if (isDateValue(v) && isIsoDateTime(t, n) && !session(ctx).nlsDateFormat.isEmpty()) {
            out.append(t + 8, 2).append(1, '/').append(t + 5, 2).append(1, '/');
            out.append(t, 4).append(t + 10, 9);
            return true;
        }
        out.append(t, static_cast<size_t>(n));
        return true;
    }
    default:
        return false;
    }
}

// Byte counterpart of resultText for text already in UTF-8, which saves the QString round trip on
// the fast path.
void resultBytes(sqlite3_context* ctx, const std::string& s)
{
    if (s.empty()) {
        sqlite3_result_null(ctx); // an empty text is NULL, as in Oracle
        return;
    }
    sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
    sqlite3_result_subtype(ctx, kTextSubtype);
}

// Text form of any value, as Oracle converts implicitly.
QString asText(sqlite3_context* ctx, sqlite3_value* v)
{
    std::string bytes;
    // The fast path covers NULL (empty text), integers and ASCII texts; decoding as Latin-1 is
    // exact because every byte is below 0x80.
    if (appendAsciiText(ctx, v, bytes))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // Floats go through numberText, e.g. 2.50 gives "2.5".
    if (sqlite3_value_type(v) == SQLITE_FLOAT)
        return numberText(sqlite3_value_double(v));
    return textOf(v); // other texts (a date is ASCII) and blobs
}

bool numberOf(sqlite3_value* v, double& out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = double(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        out = sqlite3_value_double(v);
        return true;
    case SQLITE_TEXT: {
        bool ok = false;
        out = textOf(v).trimmed().toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

void resultNumber(sqlite3_context* ctx, double d)
{
    // Whole values within ±9e15 come back as INTEGER, so a truncation of 7.9 yields 7 and not 7.0;
    // NaN, infinities and fractions stay REAL.
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(d));
    else
        sqlite3_result_double(ctx, d);
}

// Oracle date format elements used by the module: DD, MM, YYYY, YY, HH24,
// HH, MI, SS; anything else is copied.
QString dateText(const QDateTime& dt, const QString& format)
{
    QString out;
    // Tokens are matched on the upper-cased format but unknown characters are copied from the
    // original, so literal text keeps its case.
    const QString f = format.toUpper();
    qsizetype i = 0;
    auto take = [&](const char* tok) {
        const QLatin1String t(tok);
        if (f.mid(i, t.size()) == t) {
            i += t.size();
            return true;
        }
        return false;
    };
    // Longer tokens are tried first (YYYY before YY, HH24 before HH); e.g. "DD/MM/YYYY HH24:MI" on
    // 2024-03-05 14:07 gives "05/03/2024 14:07", and HH maps hour 0 to 12 and hour 13 to 1.
    while (i < f.size()) {
        if (take("YYYY"))
            out += QString::number(dt.date().year()).rightJustified(4, u'0');
        else if (take("YY"))
            out += QString::number(dt.date().year() % 100).rightJustified(2, u'0');
        else if (take("MM"))
            out += QString::number(dt.date().month()).rightJustified(2, u'0');
        else if (take("DD"))
            out += QString::number(dt.date().day()).rightJustified(2, u'0');
        else if (take("HH24"))
            out += QString::number(dt.time().hour()).rightJustified(2, u'0');
        else if (take("HH"))
            out += QString::number((dt.time().hour() + 11) % 12 + 1).rightJustified(2, u'0');
        else if (take("MI"))
            out += QString::number(dt.time().minute()).rightJustified(2, u'0');
        else if (take("SS"))
            out += QString::number(dt.time().second()).rightJustified(2, u'0');
        else
            out += format[i++];
    }
    return out;
}

// Oracle numeric format with 0, 9, '.', ',' and an optional FM prefix: a
// blank stands for the sign of a positive number unless FM is given.
QString numberFormat(double d, QString fmt, bool& ok)
{
    ok = true;
    bool fm = false;
    // FM is stripped before validation, so only the rest must consist of 0, 9, '.' and ',';
    // anything else sets ok to false and returns an empty string.
    if (fmt.startsWith(QLatin1String("FM"), Qt::CaseInsensitive)) {
        fm = true;
        fmt = fmt.mid(2);
    }
    for (QChar c : fmt)
        if (c != u'0' && c != u'9' && c != u'.' && c != u',') {
            ok = false;
            return {};
        }
    const qsizetype dot = fmt.indexOf(u'.');
    const QString intPart = dot < 0 ? fmt : fmt.left(dot);
    const QString fracPart = dot < 0 ? QString() : fmt.mid(dot + 1);
    // decimals counts the digit slots after the point, e.g. "990.00" gives 2.
    const int decimals = int(fracPart.count(u'0') + fracPart.count(u'9'));
    // The absolute value is scaled and rounded once, halves away from zero: 3.456 with 2 decimals
    // becomes 346.
    const double rounded = std::round(std::fabs(d) * std::pow(10.0, decimals));
    // Padding to decimals+1 digits guarantees an integer digit: 5 with 2 decimals becomes "005",
    // split into "0" and "05".
    const QString digits = QString::number(rounded, 'f', 0).rightJustified(decimals + 1, u'0');
    QString intDigits = digits.left(digits.size() - decimals);
    const QString fracDigits = digits.right(decimals);
    // slotCount counts the 0 and 9 slots before the point; a 0 forces digits from its slot to the
    // right, so "9099" gives slotCount 4, firstZero 1 and minDigits 3.
    qsizetype slotCount = 0;
    qsizetype firstZero = -1;
    for (QChar c : intPart) {
        if (c == u'0' && firstZero < 0)
            firstZero = slotCount;
        if (c == u'0' || c == u'9')
            ++slotCount;
    }
    // Without a 0 in the integer part, one digit is kept only when there are no decimals, so "999"
    // shows 0 as "0".
    const qsizetype minDigits = firstZero >= 0 ? slotCount - firstZero : (decimals > 0 ? 0 : 1);
    // A lone zero is dropped, so 0.5 in "9.99" shows as "  .50", while "0.99" restores it through
    // minDigits as " 0.50".
    if (intDigits == u"0")
        intDigits.clear();
    if (intDigits.size() < minDigits)
        intDigits = intDigits.rightJustified(minDigits, u'0');
    // More integer digits than slots is an overflow: the result is fmt.size()+1 '#' signs, e.g.
    // 1234 in "999" gives "####".
    if (intDigits.size() > slotCount)
        return QString(fmt.size() + 1, u'#');
    QString out;
    qsizetype di = intDigits.size() - 1;
    // Digits fill the slots from the right; a comma is written only while digits remain on its
    // left, so 1234 in "9,999" gives "1,234" and 12 gives "12".
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        if (intPart[i] == u',') {
            if (di >= 0)
                out.prepend(u',');
        } else if (di >= 0) {
            out.prepend(intDigits[di--]);
        }
    }
    if (dot >= 0)
        out += u'.' + fracDigits;
    // A value that rounds to zero shows no minus sign, e.g. -0.001 in "0.00" gives " 0.00".
    const bool negative = d < 0 && rounded != 0;
    QString text = (negative ? QStringLiteral("-") : (fm ? QString() : QStringLiteral(" "))) + out;
    // Without FM the text is right-aligned to the pattern width plus one sign column; with FM it
    // has neither padding nor the blank.
    if (!fm)
        text = text.rightJustified(fmt.size() + 1, u' ');
    return text;
}

// ---------------------------------------------------------------- built-ins

void fnSessionKey(sqlite3_context* ctx, int, sqlite3_value**)
{
    // An empty key is returned as NULL, since resultText maps empty text to NULL.
    resultText(ctx, session(ctx).key);
}

// Registered as upper, so it takes the place of SQLite's own upper on this connection and uses
// Qt's Unicode case mapping; unlike resultText, an empty input stays an empty text.
void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = textOf(argv[0]).toUpper().toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = textOf(argv[0]).toLower().toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Every argument first takes the byte path; as soon as one cannot (a float, non-ASCII text or
// blob), the bytes are discarded and the whole result is rebuilt with asText. NULLs add nothing
// and an empty result is NULL, so ora_concat(NULL, NULL) is NULL and ora_concat('a', NULL) is 'a'.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string bytes;
    int done = 0;
    while (done < argc && appendAsciiText(ctx, argv[done], bytes))
        ++done;
    if (done == argc) {
        resultBytes(ctx, bytes);
        return;
    }
    QString out;
    for (int i = 0; i < argc; ++i)
        out += asText(ctx, argv[i]);
    resultText(ctx, out);
}

qint64 clockOffset(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    qint64 offset = 0;
    // When the statement cannot be prepared or returns no row, the offset stays 0; the value read
    // is rounded to whole seconds.
    if (sqlite3_prepare_v2(db, "SELECT DESLOCAMENTO_SEGUNDOS FROM NORVA.RELOGIO_SERVIDOR", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        offset = qint64(std::llround(sqlite3_column_double(st, 0)));
    // Finalizing a null statement is a no-op, so this also covers the failed prepare.
    sqlite3_finalize(st);
    return offset;
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    QDateTime now = QDateTime::currentDateTime();
    now = now.addSecs(clockOffset(sqlite3_context_db_handle(ctx)));
    // Rebuilding the time from hours, minutes and seconds drops the milliseconds, so the result
    // holds whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    resultDate(ctx, isoDateTime(now));
}

void fnTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // A text that parses as a date is truncated by its format; a text that does not falls through
    // to numeric truncation, so '12.7' gives 12.
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QDateTime dt = parseIsoDateTime(textOf(argv[0]));
        if (dt.isValid()) {
            // Without a format the date is cut to midnight; MM, MON and MONTH give the first of
            // the month, the year formats January 1, HH and HH24 the start of the hour, MI the
            // start of the minute. E.g. 2024-03-05 14:07:09 with 'MM' gives 2024-03-01 00:00:00.
            const QString fmt = argc > 1 ? textOf(argv[1]).toUpper() : QStringLiteral("DD");
            QDate d = dt.date();
            QTime t(0, 0);
            if (fmt == u"MM" || fmt == u"MON" || fmt == u"MONTH")
                d = QDate(d.year(), d.month(), 1);
            else if (fmt == u"YYYY" || fmt == u"YY" || fmt == u"YEAR")
                d = QDate(d.year(), 1, 1);
            else if (fmt == u"HH" || fmt == u"HH24")
                t = QTime(dt.time().hour(), 0);
            else if (fmt == u"MI")
                t = QTime(dt.time().hour(), dt.time().minute());
            else if (fmt != u"DD" && fmt != u"DDD" && fmt != u"J") {
                resultError(ctx, QStringLiteral("ORA-01821: formato de data não reconhecido"));
                return;
            }
            resultDate(ctx, isoDateTime(QDateTime(d, t)));
            return;
        }
    }
    double v = 0;
    if (!numberOf(argv[0], v)) {
        resultError(ctx, QStringLiteral("ORA-01722: número inválido"));
        return;
    }
    // digits stays 0 for a missing or NULL second argument, and a text that fails to parse also
    // leaves 0.
    double digits = 0;
    if (argc > 1 && !isNull(argv[1]))
        numberOf(argv[1], digits);
    // Digits are truncated, and a negative count cuts left of the point: 1234.5 with -2 gives
    // scale 0.01 and 1200; 3.789 with 2 gives 3.78.
    const double scale = std::pow(10.0, std::trunc(digits));
    resultNumber(ctx, std::trunc(v * scale) / scale);
}

void fnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double n = 0;
    // A NULL or non-numeric length gives NULL; the length is later truncated toward zero by the
    // cast.
    if (isNull(argv[0]) || isNull(argv[1]) || !numberOf(argv[1], n)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = asText(ctx, argv[0]);
    if (s.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const qsizetype len = qsizetype(n);
    const QString pad =
        argc > 2 ? (isNull(argv[2]) ? QString() : asText(ctx, argv[2])) : QStringLiteral(" ");
    // A length of 0 or below, or an empty or NULL pad, gives NULL.
    if (len <= 0 || pad.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    // A text at least as long as len is cut from the left, e.g. ('abcdef', 3) gives 'abc'.
    if (s.size() >= len) {
        resultText(ctx, s.left(len));
        return;
    }
    QString fill;
    // The pad repeats until it covers the gap and is then cut: ('7', 4, 'ab') builds "abab", keeps
    // "aba" and gives "aba7".
    while (fill.size() < len - s.size())
        fill += pad;
    resultText(ctx, fill.left(len - s.size()) + s);
}

// The 0-based offset and the length SUBSTR takes from a text of size
// characters, as Oracle counts them; false when the result is NULL.
bool substrRange(qsizetype size, double pos, int argc, sqlite3_value** argv, qsizetype& offset,
                 qsizetype& count)
{
    // The position is truncated, 0 acts as 1 and a negative one counts from the end: size 5 and -2
    // give start 4.
    qsizetype start = qsizetype(std::trunc(pos));
    if (start == 0)
        start = 1;
    if (start < 0)
        start = size + start + 1;
    // A start outside 1..size gives NULL.
    if (start < 1 || start > size)
        return false;
    count = size - start + 1;
    if (argc > 2) {
        double len = 0;
        // A NULL, non-numeric or below-1 length gives NULL; otherwise it is truncated and capped
        // at what remains, so size 5, start 4 and length 10 give count 2.
        if (isNull(argv[2]) || !numberOf(argv[2], len) || len < 1)
            return false;
        count = std::min(count, qsizetype(std::trunc(len)));
    }
    offset = start - 1;
    return true;
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double pos = 0;
    qsizetype offset = 0;
    qsizetype count = 0;
    // A NULL text or a NULL or non-numeric position gives NULL.
    if (isNull(argv[0]) || !numberOf(argv[1], pos)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string bytes;
    if (appendAsciiText(ctx, argv[0], bytes)) {
        // One byte per character: the positions are byte offsets.
        if (substrRange(qsizetype(bytes.size()), pos, argc, argv, offset, count))
            resultBytes(ctx, bytes.substr(size_t(offset), size_t(count)));
        else
            sqlite3_result_null(ctx);
        return;
    }
    // Otherwise positions count the QString characters of asText's result.
    const QString s = asText(ctx, argv[0]);
    if (substrRange(s.size(), pos, argc, argv, offset, count))
        resultText(ctx, s.mid(offset, count));
    else
        sqlite3_result_null(ctx);
}

void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    const QString fmt = argc > 1 && !isNull(argv[1]) ? textOf(argv[1]) : QString();
    // A text is read as a date when it carries the date subtype or a format is given.
    if (type == SQLITE_TEXT) {
        // A date, or a text given with a format that reads as a date; any
        // other text is kept as it is.
        const bool date = isDateValue(argv[0]) || !fmt.isEmpty();
        const QDateTime dt = date ? parseIsoDateTime(textOf(argv[0])) : QDateTime();
        if (dt.isValid()) {
            const Session& s = session(ctx);
            // The format comes from the argument first, then from the session's date format, and
            // otherwise is "YYYY-MM-DD HH24:MI:SS".
            const QString f = !fmt.isEmpty()              ? fmt
                              : s.nlsDateFormat.isEmpty() ? QStringLiteral("YYYY-MM-DD HH24:MI:SS")
                                                          : s.nlsDateFormat;
            resultText(ctx, dateText(dt, f));
            return;
        }
        // A non-date text without a format comes back unchanged; with a format, a text that does
        // not parse as a date goes on to the numeric path, so TO_CHAR('12.5', '990.00') formats
        // 12.5.
        if (fmt.isEmpty()) {
            resultText(ctx, textOf(argv[0]));
            return;
        }
    }
    double d = 0;
    if (!numberOf(argv[0], d)) {
        resultError(ctx, QStringLiteral("ORA-01722: número inválido"));
        return;
    }
    // Without a format a number prints through numberText, e.g. 2.50 gives "2.5".
    if (fmt.isEmpty()) {
        resultText(ctx, numberText(d));
        return;
    }
    bool ok = false;
    const QString out = numberFormat(d, fmt, ok);
    if (!ok) {
        resultError(ctx, QStringLiteral("ORA-01481: modelo de formato de número inválido"));
        return;
    }
    resultText(ctx, out);
}

// ora_date(x): x, marked as a date when it is a text.
void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Non-text values pass through untagged.
    sqlite3_result_value(ctx, argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT)
        sqlite3_result_subtype(ctx, kDateSubtype);
}

bool isNumber(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

bool sameNumber(sqlite3_value* a, sqlite3_value* b)
{
    // Two integers compare exactly as int64, so values beyond 2^53 are not mixed up; any other
    // pair compares as doubles.
    if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER)
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    return sqlite3_value_double(a) == sqlite3_value_double(b);
}

// Whether a DECODE search matches the subject, as the CASE of a short subject
// compares them: NULL matches NULL; against a number the subject compares as
// a number ("subject + 0 = search"); a number against a text compares as
// numbers when the text is one; texts and blobs compare by their bytes.
bool decodeMatches(sqlite3_value* subject, sqlite3_value* search)
{
    if (isNull(subject) || isNull(search))
        return isNull(subject) && isNull(search);
    if (isNumber(search)) {
        if (isNumber(subject))
            return sameNumber(subject, search);
        // A text subject against a number is read by SQLite as a double, and a text that is not a
        // number reads as 0, the same as subject + 0.
        return sqlite3_value_double(subject) == sqlite3_value_double(search);
    }
    if (isNumber(subject)) {
        if (sqlite3_value_type(search) != SQLITE_TEXT)
            return false;
        bool ok = false;
        // The text search is trimmed before parsing, so ' 5 ' matches 5.
        const double d = textOf(search).trimmed().toDouble(&ok);
        return ok && d == sqlite3_value_double(subject);
    }
    // Both must have the same storage class and byte length, so a text never equals a blob holding
    // the same bytes.
    const int n = sqlite3_value_bytes(subject);
    if (sqlite3_value_type(subject) != sqlite3_value_type(search) ||
        n != sqlite3_value_bytes(search))
        return false;
    const void* a = sqlite3_value_type(subject) == SQLITE_BLOB ? sqlite3_value_blob(subject)
                                                               : sqlite3_value_text(subject);
    const void* b = sqlite3_value_type(search) == SQLITE_BLOB ? sqlite3_value_blob(search)
                                                              : sqlite3_value_text(search);
    // Two empty values match without reading their pointers, which can be null for a zero-length
    // blob.
    return n == 0 || std::memcmp(a, b, size_t(n)) == 0;
}

// ora_decode(subject, s1, s2, ...): the position (from 1) of the first
// search that matches the subject, or NULL. The rewriting of a DECODE whose
// subject is long branches on it, so that the subject is written and
// evaluated once.
void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The result is the argument index, so the first search is 1: ora_decode(x, 'A', 'B') with x =
    // 'B' gives 2.
    for (int i = 1; i < argc; ++i)
        if (decodeMatches(argv[0], argv[i])) {
            sqlite3_result_int(ctx, i);
            return;
        }
    sqlite3_result_null(ctx);
}

void fnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Numbers are returned unchanged, so a REAL 3.0 stays REAL; the second argument is never read.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER ||
        sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const QString t = textOf(argv[0]).trimmed();
    // A blank text gives NULL, a text that is not a number raises ORA-01722, and a parsed '3.0'
    // becomes the integer 3 through resultNumber.
    if (t.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) {
        resultError(ctx, QStringLiteral("ORA-01722: número inválido"));
        return;
    }
    resultNumber(ctx, d);
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString t = textOf(argv[0]).trimmed();
    // The ISO form is tried first, whatever format is given.
    QDateTime dt = parseIsoDateTime(t);
    if (!dt.isValid() && argc > 1) {
        // Oracle tokens become Qt ones, while MM stays and means the month in Qt: 'DD/MM/YYYY'
        // turns into "dd/MM/yyyy", MI into minutes and HH24 into HH.
        QString qf = textOf(argv[1]).toUpper();
        qf.replace(QLatin1String("YYYY"), QLatin1String("yyyy"))
            .replace(QLatin1String("HH24"), QLatin1String("HH"))
            .replace(QLatin1String("MI"), QLatin1String("mm"))
            .replace(QLatin1String("SS"), QLatin1String("ss"))
            .replace(QLatin1String("DD"), QLatin1String("dd"));
        dt = QDateTime::fromString(t, qf);
        // The date-only reading puts the time at midnight, so '05/03/2024' with 'DD/MM/YYYY' gives
        // 2024-03-05 00:00:00.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, qf), QTime(0, 0));
    }
    if (!dt.isValid()) {
        resultError(ctx, QStringLiteral("ORA-01861: o literal não corresponde ao formato"));
        return;
    }
    resultDate(ctx, isoDateTime(dt));
}

// ---------------------------------------------------------------- server objects

// Runs a statement of the server objects on the function's own connection.
// Returns false and sets the error on ctx when it fails.
bool runSql(sqlite3_context* ctx, const char* sql, const QVector<QVariant>& values,
            const std::function<void(sqlite3_stmt*)>& onRow = {})
{
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    // On a failed prepare the error is set and the null statement is finalized, which is a no-op.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        resultError(ctx, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(st);
        return false;
    }
    // Parameters are 1-based, so values[0] binds ?1; invalid or null variants bind NULL, LongLong
    // and Double bind as numbers, and any other type binds as the UTF-8 text of toString.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(st, i + 1, v.toDouble());
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
    int rc;
    // Every row goes to onRow; without a callback the statement just runs to its end.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (onRow)
            onRow(st);
    // Any end other than SQLITE_DONE sets the error on ctx; callers then return without another
    // result, so that error stands.
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        resultError(ctx, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(st);
    return ok;
}

QVariant valueOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant::fromValue(sqlite3_value_double(v));
    case SQLITE_NULL:
        return {};
    default:
        // Blobs become text here too.
        return textOf(v);
    }
}

void fnSetNls(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Any non-empty value switches appendAsciiText to its day-first layout, while fnToChar uses
    // this text itself as its default format.
    session(ctx).nlsDateFormat = QStringLiteral("DD/MM/YYYY");
    sqlite3_result_null(ctx);
}

void fnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    // A NULL or non-numeric code clears the company, which fnGetEmpresa then reports as NULL; a
    // number is rounded, so 12.6 stores 13.
    if (isNull(argv[0]) || !numberOf(argv[0], d)) {
        session(ctx).empresa = QVariant();
    } else {
        session(ctx).empresa = QVariant::fromValue(qlonglong(std::llround(d)));
    }
    sqlite3_result_null(ctx);
}

void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    const QVariant& e = session(ctx).empresa;
    if (!e.isValid())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, e.toLongLong());
}

void fnPermissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    // A NULL or non-numeric code gives 0 without a query.
    if (isNull(argv[0]) || !numberOf(argv[0], d)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool allowed = false;
    // The session user is bound as stored, against the upper-cased column, and the code binds as a
    // double; any row found sets allowed, and a failing query leaves runSql's error as the result.
    if (!runSql(ctx,
                "SELECT 1 FROM NORVA.PERMISSAO_USUARIO_EMPRESA WHERE upper(USUARIO) = ?1 AND "
                "CODIGO_EMPRESA = ?2",
                {session(ctx).user, QVariant::fromValue(d)},
                [&](sqlite3_stmt*) { allowed = true; }))
        return;
    sqlite3_result_int(ctx, allowed ? 1 : 0);
}

void fnMensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString msg = textOf(argv[0]);
    QString result = msg;
    bool done = false;
    // Rules are read in priority order with NULL priorities last and ties broken by id; the first
    // valid pattern that matches wins, later rows are still stepped but ignored, and a NULL
    // pattern or invalid expression is skipped.
    if (!runSql(ctx,
                "SELECT PADRAO, TEXTO FROM NORVA.ERRO_MENSAGEM ORDER BY PRIORIDADE NULLS LAST, "
                "ID_ERRO_MENSAGEM",
                {}, [&](sqlite3_stmt* st) {
                    if (done)
                        return;
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    if (!p)
                        return;
                    const QRegularExpression re(QString::fromUtf8(p),
                                                QRegularExpression::DotMatchesEverythingOption);
                    const QRegularExpressionMatch m = re.match(msg);
                    if (re.isValid() && m.hasMatch()) {
                        result = expandGroups(t ? QString::fromUtf8(t) : QString(), m);
                        done = true;
                    }
                }))
        return;
    // When no rule matches, the message comes back unchanged.
    resultText(ctx, result);
}

void fnRegistraInconsistencia(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The six arguments bind in column order; a text date in the second is normalized through
    // parseIsoDateTime and isoDateTime, otherwise kept as given.
    QVector<QVariant> values;
    for (int i = 0; i < 6; ++i)
        values.append(valueOf(argv[i]));
    if (values[1].typeId() == QMetaType::QString) {
        const QDateTime dt = parseIsoDateTime(values[1].toString());
        if (dt.isValid())
            values[1] = isoDateTime(dt);
    }
    // The rows go to the temp schema, which SQLite keeps per connection, so each connection sees
    // only its own pending rows.
    if (runSql(ctx,
               "INSERT INTO temp.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, "
               "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               values))
        sqlite3_result_null(ctx);
}

void fnValidaContabilizacao(sqlite3_context* ctx, int, sqlite3_value**)
{
    qlonglong pending = 0;
    if (!runSql(ctx, "SELECT count(*) FROM temp.INCONSISTENCIA_PENDENTE", {},
                [&](sqlite3_stmt* st) { pending = sqlite3_column_int64(st, 0); }))
        return;
    // Any pending row makes this fail with ORA-20100; the rows are not removed here.
    if (pending > 0) {
        resultError(ctx, QStringLiteral("ORA-20100: CTB_ONLINE - Existem inconsistências na "
                                        "contabilização on-line"));
        return;
    }
    sqlite3_result_null(ctx);
}

void fnGravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Pending rows are copied and stay in place until fnZeraInconsistencia deletes them.
    if (runSql(ctx,
               "INSERT INTO temp.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, "
               "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
               "DOCUMENTO, DESCRICAO_ERRO FROM temp.INCONSISTENCIA_PENDENTE",
               {}))
        sqlite3_result_null(ctx);
}

void fnZeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    if (runSql(ctx, "DELETE FROM temp.INCONSISTENCIA_PENDENTE", {}))
        sqlite3_result_null(ctx);
}

bool loadFormats(sqlite3_context* ctx, Session& s)
{
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const qint64 changes = sqlite3_total_changes64(db);
    // The cached formats are reused without a query when they are loaded, this connection has made
    // no change since, and elapsed() on formatsChecked is not above 200.
    bool recheck = !s.formatsLoaded || changes != s.formatsChanges || !s.formatsChecked.isValid() ||
                   s.formatsChecked.elapsed() > 200;
    if (!recheck)
        return true;
    qint64 version = -1;
    // The data_version of the NORVA_PCP schema changes when another connection commits to that
    // database, which total_changes64 does not see.
    if (!runSql(ctx, "PRAGMA NORVA_PCP.data_version", {},
                [&](sqlite3_stmt* st) { version = sqlite3_column_int64(st, 0); }))
        return false;
    // The timer restarts as soon as the version is read, even when the reload below fails.
    s.formatsChecked.start();
    if (s.formatsLoaded && changes == s.formatsChanges && version == s.formatsDataVersion)
        return true;
    QHash<qlonglong, Session::Format> formats;
    if (!runSql(
            ctx, "SELECT CODIGO_EMPRESA, PADRAO, FORMATO FROM NORVA_PCP.PARAMETRO_RASTREABILIDADE",
            {}, [&](sqlite3_stmt* st) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                const auto* f = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                Session::Format fmt;
                fmt.pattern = QRegularExpression(p ? QString::fromUtf8(p) : QString(),
                                                 QRegularExpression::DotMatchesEverythingOption);
                fmt.replacement = f ? QString::fromUtf8(f) : QString();
                // Rows are keyed by company; for a duplicate code QHash::insert replaces the
                // entry, so the last row read wins.
                formats.insert(sqlite3_column_int64(st, 0), fmt);
            }))
        return false;
    // The cache is replaced only after every row has loaded, so a failed query keeps the previous
    // formats.
    s.formats = std::move(formats);
    s.formatsLoaded = true;
    s.formatsChanges = changes;
    s.formatsDataVersion = version;
    return true;
}

void fnReformata(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString code = asText(ctx, argv[1]);
    double emp = 0;
    Session& s = session(ctx);
    // Formats are loaded even when the company is NULL, and a failure leaves runSql's error as the
    // result.
    if (!loadFormats(ctx, s))
        return;
    if (isNull(argv[0]) || !numberOf(argv[0], emp)) {
        resultText(ctx, code);
        return;
    }
    // The company is rounded; with no format, an invalid pattern or no match, the code comes back
    // unchanged.
    const auto it = s.formats.constFind(qlonglong(std::llround(emp)));
    if (it == s.formats.constEnd() || !it->pattern.isValid()) {
        resultText(ctx, code);
        return;
    }
    const QRegularExpressionMatch m = it->pattern.match(code);
    if (!m.hasMatch()) {
        resultText(ctx, code);
        return;
    }
    // Only the first match is replaced and the text around it is kept: pattern "(\d{3})(\d{3})"
    // with "\1.\2" turns "AB123456" into "AB123.456".
    resultText(ctx, code.left(m.capturedStart()) + expandGroups(it->replacement, m) +
                        code.mid(m.capturedEnd()));
}

void fnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString name = textOf(argv[0]).toUpper();
    const QString password = isNull(argv[1]) ? QString() : textOf(argv[1]);
    QString stored;
    bool found = false;
    // The role name is upper-cased and compared to the upper-cased column; if several rows match,
    // the last row's hash is kept.
    if (!runSql(ctx, "SELECT HASH_SENHA FROM NORVA.PAPEL_SESSAO WHERE upper(NOME_PAPEL) = ?1",
                {name}, [&](sqlite3_stmt* st) {
                    found = true;
                    const auto* h = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    stored = h ? QString::fromUtf8(h).toLower() : QString();
                }))
        return;
    // toHex gives lower-case hex, which is why the stored hash is lower-cased before the
    // comparison.
    const QString given = QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
    // An unknown role, an empty or NULL password and a wrong one all give the same ORA-01979, and
    // the session role changes only on success.
    if (!found || password.isEmpty() || stored != given) {
        resultError(ctx, QStringLiteral("ORA-01979: senha ausente ou inválida para o papel"));
        return;
    }
    session(ctx).role = name;
    sqlite3_result_null(ctx);
}

// Each entry registers one name for one argument count, so ora_trunc appears once for 1 argument
// and once for 2.
struct FunctionDef
{
    const char* name;
    int args; // -1: any number
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    // Maps to SQLITE_DETERMINISTIC, which lets SQLite treat calls with equal arguments as equal
    // results, e.g. in index expressions.
    bool deterministic;
};

// upper and lower take the place of SQLite's own functions, while ora_concat and ora_decode accept
// any number of arguments.
const FunctionDef kFunctions[] = {
    {"norva_session_key", 0, fnSessionKey, false},
    {"upper", 1, fnUpper, true},
    {"lower", 1, fnLower, true},
    {"ora_concat", -1, fnConcat, false},
    {"ora_sysdate", 0, fnSysdate, false},
    {"ora_trunc", 1, fnTrunc, true},
    {"ora_trunc", 2, fnTrunc, true},
    {"ora_lpad", 2, fnLpad, false},
    {"ora_lpad", 3, fnLpad, false},
    {"ora_substr", 2, fnSubstr, false},
    {"ora_substr", 3, fnSubstr, false},
    {"ora_to_char", 1, fnToChar, false},
    {"ora_to_char", 2, fnToChar, false},
    {"ora_to_number", 1, fnToNumber, true},
    {"ora_to_number", 2, fnToNumber, true},
    {"ora_to_date", 1, fnToDate, true},
    {"ora_to_date", 2, fnToDate, true},
    {"ora_date", 1, fnDate, true},
    {"ora_decode", -1, fnDecode, true},
    {"ora_set_role", 2, fnSetRole, false},
    {"norva__set_nls_parameters", 0, fnSetNls, false},
    {"norva__pkg_norva__set_empresa", 1, fnSetEmpresa, false},
    {"norva__pkg_norva__get_empresa", 0, fnGetEmpresa, false},
    {"norva__permissao_empresa", 1, fnPermissaoEmpresa, false},
    {"norva__pkg_erro__mensagem_erro", 1, fnMensagemErro, false},
    {"norva_fis__pkg_inconsistencia_contabil__registra_inconsistencia", 6, fnRegistraInconsistencia,
     false},
    {"norva_fis__pkg_inconsistencia_contabil__valida_contabilizacao", 0, fnValidaContabilizacao,
     false},
    {"norva_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0, fnGravaInconsistencia,
     false},
    {"norva_fis__pkg_inconsistencia_contabil__zera_inconsistencia", 0, fnZeraInconsistencia, false},
    {"norva_pcp__pkg_parametros__reformata_cod_rastreabilidade", 2, fnReformata, false},
};

} // namespace

QString expandGroups(const QString& replacement, const QRegularExpressionMatch& match)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c == u'\\' && i + 1 < replacement.size()) {
            const QChar d = replacement[i + 1];
            if (d.isDigit() && d != u'0') {
                out += match.captured(d.digitValue());
                ++i;
                continue;
            }
            if (d == u'\\' || d == u'&') {
                out += d == u'&' ? match.captured(0) : QString(d);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void registerFunctions(sqlite3* db, std::shared_ptr<Session> s)
{
    for (const FunctionDef& f : kFunctions) {
        // Each registration gets its own heap copy, freed by destroySession, so the Session lives
        // while any of these functions remains registered.
        auto* holder = new SessionPtr(s);
        // The session views and their triggers call the session key; the
        // built-ins have no side effects either.
        const QByteArray name(f.name);
        // With the schema not trusted, SQLite lets views, triggers and the schema call only
        // innocuous functions; the norva functions and ora_set_role change session state or tables
        // and stay callable only from top-level SQL.
        const bool innocuous =
            name == "norva_session_key" || (!name.startsWith("norva") && name != "ora_set_role");
        int flags = SQLITE_UTF8 | (innocuous ? SQLITE_INNOCUOUS : 0) |
                    (f.deterministic ? SQLITE_DETERMINISTIC : 0);
#ifdef SQLITE_RESULT_SUBTYPE
        // SQLITE_RESULT_SUBTYPE declares that the function sets subtypes and SQLITE_SUBTYPE that
        // it reads them, which keeps the date and text tags intact between functions; the #ifdef
        // lets this build against headers that lack the macro.
        flags |= SQLITE_RESULT_SUBTYPE | SQLITE_SUBTYPE;
#endif
        sqlite3_create_function_v2(db, f.name, f.args, flags, holder, f.fn, nullptr, nullptr,
                                   destroySession);
    }
}

} // namespace norva::db::sqlite
