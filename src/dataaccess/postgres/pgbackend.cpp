// PostgreSQL backend of the data access layer, on libpq.
//
// Rows are read lazily through server cursors (DECLARE / FETCH), so that
// several result sets can be open on one connection while other statements
// run between fetches, and bulk rows travel through COPY.

#include "backend.h"
#include "errors.h"
#include "sessionmemory.h"
#include "sqltokens.h"
#include "value.h"

#include <libpq-fe.h>

#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <poll.h>
#include <vector>

namespace norva::db {

namespace {

// Server notices, hidden unless the category is enabled.
Q_LOGGING_CATEGORY(lcPostgres, "norva.db.postgres", QtWarningMsg)

// Type OIDs of the built-in types this backend sends or reads.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kCharOid = 18;
constexpr Oid kNameOid = 19;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kJsonOid = 114;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kUnknownOid = 705;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestamptzOid = 1184;
constexpr Oid kNumericOid = 1700;
constexpr Oid kVoidOid = 2278;

// Largest magnitude up to which every integer is exactly a double.
constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53

// Batches grow from one row so that reading the first rows costs little, up
// to this many rows per FETCH.
constexpr int kMaxFetchBatch = 2000;
// COPY data is sent in chunks of about this size.
constexpr qsizetype kCopyChunk = 1024 * 1024;

// Layer codes for failures that carry no SQLSTATE.
const QString kCodeConnectFailed = QStringLiteral("08001");
const QString kCodeConnectionLost = QStringLiteral("08006");
const QString kCodeNoConnection = QStringLiteral("08003");

struct ResultDeleter
{
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

struct CancelDeleter
{
    void operator()(PGcancel* c) const noexcept { PQfreeCancel(c); }
};
using CancelPtr = std::unique_ptr<PGcancel, CancelDeleter>;

// Closes the connection only when this side owns it. The session's rows in
// the session-private tables go first; when that cannot run (a transaction
// still open, a lost connection) the next session's start removes them.
struct ConnCloser
{
    bool owned = true;
    // False when the session wrote nothing to the tables (it kept its rows
    // in session settings, see sessionmemory.h).
    bool endSession = true;
    void operator()(PGconn* c) const noexcept
    {
        if (!owned)
            return;
        if (endSession && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE)
            PQclear(PQexec(c, "SELECT norva.encerra_sessao() "
                              "WHERE to_regproc('norva.encerra_sessao') IS NOT NULL"));
        PQfinish(c);
    }
};
using ConnPtr = std::unique_ptr<PGconn, ConnCloser>;

struct ConninfoDeleter
{
    void operator()(PQconninfoOption* o) const noexcept { PQconninfoFree(o); }
};
using ConninfoPtr = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

// Frees a result whose outcome does not matter.
void discard(PGresult* r) noexcept
{
    const ResultPtr holder(r);
}

// Reads and drops the remaining results of the command in progress.
void drainResults(PGconn* c) noexcept
{
    while (PGresult* r = PQgetResult(c))
        discard(r);
}

struct FreeMem
{
    void operator()(void* p) const noexcept { PQfreemem(p); }
};

QString trimmedUtf8(const char* text)
{
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

// "PostgreSQL host:port/dbname (user)", never with a password.
QString describeTarget(const QString& host, const QString& port, const QString& db,
                       const QString& user)
{
    QString s = QStringLiteral("PostgreSQL %1:%2/%3").arg(host, port, db);
    if (!user.isEmpty())
        s += QStringLiteral(" (%1)").arg(user);
    return s;
}

// Replaces every occurrence of the secrets in text.
QString scrub(QString text, const QStringList& secrets)
{
    for (const QString& s : secrets)
        if (!s.isEmpty())
            text.replace(s, QStringLiteral("***"));
    return text;
}

// The password part of a postgresql:// URI as written and decoded, so that it
// can be removed from libpq's messages about a URI it could not parse.
QStringList uriPasswords(const QString& uri)
{
    QStringList out;
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return out;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < uri.size() && uri[end] != u'@' && uri[end] != u'/')
        ++end;
    if (end >= uri.size() || uri[end] != u'@')
        return out;
    const QString userinfo = uri.mid(start, end - start);
    const qsizetype colon = userinfo.indexOf(u':');
    if (colon < 0)
        return out;
    const QString raw = userinfo.mid(colon + 1);
    out << raw << QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toUtf8()));
    return out;
}

// Text conversion in the connection's client encoding. Connections opened here
// use UTF-8; an adopted connection keeps the encoding its host chose.
class Codec
{
public:
    // With strict, an encoding that cannot be converted is refused; without,
    // it is read as UTF-8 (for error messages, which must get through).
    explicit Codec(const PGconn* conn, bool strict = true)
    {
        const char* enc = PQparameterStatus(conn, "client_encoding");
        if (!enc || std::strcmp(enc, "UTF8") == 0 || std::strcmp(enc, "SQL_ASCII") == 0)
            return;
        m_name = qtName(enc);
        if (!m_name.isEmpty() && !QStringEncoder(m_name.constData()).isValid())
            m_name.clear();
        if (m_name.isEmpty() && strict)
            throw ConnectionError(
                QStringLiteral("Codificação do cliente PostgreSQL não suportada: %1.")
                    .arg(QString::fromLatin1(enc)),
                QStringLiteral("NVDB-ENCODING"));
    }

    QByteArray encode(const QString& s) const
    {
        if (m_name.isEmpty())
            return s.toUtf8();
        QStringEncoder enc(m_name.constData());
        return enc.encode(s);
    }

    QString decode(const char* data, qsizetype len) const
    {
        if (m_name.isEmpty())
            return QString::fromUtf8(data, len);
        QStringDecoder dec(m_name.constData());
        return dec.decode(QByteArrayView(data, len));
    }

    QString decode(const char* data) const
    {
        return data ? decode(data, qstrlen(data)) : QString();
    }

private:
    static QByteArray qtName(const char* pg)
    {
        static const struct
        {
            const char* pg;
            const char* qt;
        } names[] = {
            {"LATIN1", "ISO-8859-1"},     {"LATIN2", "ISO-8859-2"},
            {"LATIN3", "ISO-8859-3"},     {"LATIN4", "ISO-8859-4"},
            {"LATIN5", "ISO-8859-9"},     {"LATIN6", "ISO-8859-10"},
            {"LATIN7", "ISO-8859-13"},    {"LATIN8", "ISO-8859-14"},
            {"LATIN9", "ISO-8859-15"},    {"LATIN10", "ISO-8859-16"},
            {"ISO_8859_5", "ISO-8859-5"}, {"ISO_8859_6", "ISO-8859-6"},
            {"ISO_8859_7", "ISO-8859-7"}, {"ISO_8859_8", "ISO-8859-8"},
            {"WIN1250", "windows-1250"},  {"WIN1251", "windows-1251"},
            {"WIN1252", "windows-1252"},  {"WIN1253", "windows-1253"},
            {"WIN1254", "windows-1254"},  {"WIN1255", "windows-1255"},
            {"WIN1256", "windows-1256"},  {"WIN1257", "windows-1257"},
            {"WIN1258", "windows-1258"},  {"WIN866", "IBM866"},
            {"WIN874", "windows-874"},    {"KOI8R", "KOI8-R"},
            {"KOI8U", "KOI8-U"},          {"SJIS", "Shift_JIS"},
            {"EUC_JP", "EUC-JP"},         {"EUC_KR", "EUC-KR"},
            {"EUC_CN", "GB2312"},         {"GBK", "GBK"},
            {"GB18030", "GB18030"},       {"BIG5", "Big5"},
            {"UHC", "windows-949"},
        };
        for (const auto& n : names)
            if (std::strcmp(n.pg, pg) == 0)
                return QByteArray(n.qt);
        return {};
    }

    QByteArray m_name; // empty: UTF-8
};

// Shortest text that reads back as the same double; integral values within
// the exact range as integers, so that integer columns accept them.
QByteArray doubleText(double v, Oid* type)
{
    if (std::isnan(v)) {
        *type = kNumericOid;
        return QByteArrayLiteral("NaN");
    }
    if (std::isinf(v)) {
        *type = kNumericOid;
        return v > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    }
    if (v == std::trunc(v) && std::fabs(v) <= kExactIntegerLimit) {
        *type = kInt8Oid;
        return QByteArray::number(static_cast<qlonglong>(v));
    }
    *type = kNumericOid;
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

// One value in the form PostgreSQL receives it.
struct Encoded
{
    bool null = true;
    bool binary = false; // bytea, sent as raw bytes
    bool text = false;   // character data that COPY must escape
    Oid type = 0;
    QByteArray data;
};

Encoded encodeValue(const QVariant& v, const Codec& codec)
{
    Encoded e;
    if (!v.isValid() || v.isNull())
        return e;
    e.null = false;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        e.type = kInt8Oid;
        e.data = QByteArray::number(v.toLongLong());
        return e;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = v.toULongLong();
        e.type = u > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()) ? kNumericOid
                                                                                    : kInt8Oid;
        e.data = QByteArray::number(u);
        return e;
    }
    case QMetaType::Bool:
        e.type = kInt8Oid;
        e.data = v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        return e;
    case QMetaType::Double:
    case QMetaType::Float:
        e.data = doubleText(v.toDouble(), &e.type);
        return e;
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return Encoded{};
        e.type = kTimestampOid;
        e.data = isoDateTime(d).toLatin1();
        return e;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return Encoded{};
        e.type = kTimestampOid;
        e.data = isoDateTime(dt).toLatin1();
        return e;
    }
    case QMetaType::QByteArray: {
        // As on Oracle, an empty byte string is NULL.
        QByteArray b = v.toByteArray();
        if (b.isEmpty())
            return Encoded{};
        e.type = kByteaOid;
        e.binary = true;
        e.data = std::move(b);
        return e;
    }
    default: {
        // Text goes untyped so that the server converts it from the context,
        // as Oracle does implicitly; as on Oracle, an empty text is NULL.
        if (!v.canConvert<QString>())
            throw ParameterError(QStringLiteral("Valor de tipo %1 não pode ser enviado ao banco.")
                                     .arg(QString::fromLatin1(v.typeName())),
                                 QStringLiteral("NVDB-PARAM"));
        const QString s = v.toString();
        if (s.isEmpty())
            return Encoded{};
        e.type = 0;
        e.text = true;
        e.data = codec.encode(s);
        return e;
    }
    }
}

// Parameter arrays for PQexecParams; the byte arrays keep the values alive.
struct BoundParams
{
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    int count() const { return static_cast<int>(values.size()); }
};

BoundParams bindValues(const QVector<QVariant>& values, const Codec& codec)
{
    BoundParams p;
    const auto n = static_cast<size_t>(values.size());
    p.storage.reserve(n);
    p.values.reserve(n);
    p.lengths.reserve(n);
    p.formats.reserve(n);
    p.types.reserve(n);
    for (const QVariant& v : values) {
        Encoded e = encodeValue(v, codec);
        p.types.push_back(e.null ? 0 : e.type);
        p.formats.push_back(e.binary ? 1 : 0);
        p.lengths.push_back(e.null ? 0 : static_cast<int>(e.data.size()));
        p.storage.push_back(std::move(e.data));
        p.values.push_back(e.null ? nullptr : p.storage.back().constData());
    }
    return p;
}

FieldType fieldTypeOfOid(Oid oid)
{
    switch (oid) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kNumericOid:
    case kFloat4Oid:
    case kFloat8Oid:
    case kOidOid:
    case kBoolOid:
        return FieldType::Number;
    case kDateOid:
    case kTimestampOid:
    case kTimestamptzOid:
        return FieldType::Date;
    case kByteaOid:
        return FieldType::Blob;
    case kTextOid:
    case kVarcharOid:
    case kBpcharOid:
    case kNameOid:
    case kCharOid:
    case kUnknownOid:
    case kJsonOid:
    case kVoidOid:
    default:
        return FieldType::Text;
    }
}

QVariant parseDouble(const char* s, size_t len)
{
    double d = 0;
    const auto r = std::from_chars(s, s + len, d);
    if (r.ec != std::errc() || r.ptr != s + len)
        return QString::fromLatin1(s, static_cast<qsizetype>(len));
    return d;
}

QVariant parseInteger(const char* s, size_t len)
{
    qlonglong n = 0;
    const auto r = std::from_chars(s, s + len, n);
    if (r.ec != std::errc() || r.ptr != s + len)
        return parseDouble(s, len);
    return n;
}

// Date and time text in the ISO, SQL or German output style (the session's
// DateStyle; dayFirst when it reads DMY); a time zone offset, when present,
// is dropped, keeping the wall-clock time the server shows.
QVariant parseTimestamp(const char* s, size_t len, bool dayFirst)
{
    size_t n = len;
    if (n >= 10 && (s[2] == '/' || s[2] == '.') && s[5] == s[2]) {
        // "dd/mm/yyyy", "mm/dd/yyyy" or "dd.mm.yyyy", then the time as in ISO.
        const bool german = s[2] == '.';
        const QByteArray day(german || dayFirst ? s : s + 3, 2);
        const QByteArray month(german || dayFirst ? s + 3 : s, 2);
        QByteArray iso = QByteArray(s + 6, 4) + '-' + month + '-' + day;
        iso += QByteArray(s + 10, static_cast<qsizetype>(len - 10));
        return parseTimestamp(iso.constData(), static_cast<size_t>(iso.size()), dayFirst);
    }
    if (n > 19 && s[10] == ' ') {
        for (size_t i = 19; i < n; ++i) {
            if (s[i] == '+' || s[i] == '-') {
                n = i;
                break;
            }
        }
    }
    const QDateTime dt = parseIsoDateTime(s, static_cast<qsizetype>(n));
    if (!dt.isValid()) // infinity, BC dates, years past 9999
        return QString::fromLatin1(s, static_cast<qsizetype>(len));
    return dt;
}

QVariant cellValue(const PGresult* r, int row, int col, Oid type, const Codec& codec,
                   bool dayFirst);

// cellValue through the cursor's memo for dates and texts, which long reads
// repeat row after row.
QVariant memoCellValue(const PGresult* r, int row, int col, Oid type, const Codec& codec,
                       bool dayFirst, CellMemo& memo)
{
    switch (type) {
    case kDateOid:
    case kTimestampOid:
    case kTimestamptzOid:
    case kTextOid:
    case kVarcharOid:
    case kBpcharOid:
    case kNameOid:
    case kUnknownOid:
        break;
    default:
        return cellValue(r, row, col, type, codec, dayFirst);
    }
    if (PQgetisnull(r, row, col))
        return {};
    const char* s = PQgetvalue(r, row, col);
    const qsizetype len = PQgetlength(r, row, col);
    if (const QVariant* known = memo.find(col, s, len))
        return *known;
    if ((type == kDateOid || type == kTimestampOid) && len <= 26 && len >= 10 && s[4] == '-') {
        // ISO output without a zone: one date often fills several columns of a row.
        QVariant dt = memo.dateTime(s, len);
        if (dt.isValid())
            return memo.store(col, s, len, std::move(dt));
    }
    return memo.store(col, s, len, cellValue(r, row, col, type, codec, dayFirst));
}

QVariant cellValue(const PGresult* r, int row, int col, Oid type, const Codec& codec, bool dayFirst)
{
    if (PQgetisnull(r, row, col))
        return {};
    const char* s = PQgetvalue(r, row, col);
    const auto len = static_cast<size_t>(PQgetlength(r, row, col));
    switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
        return parseInteger(s, len);
    case kNumericOid:
        if (std::memchr(s, '.', len) || std::memchr(s, 'e', len) || std::memchr(s, 'E', len))
            return parseDouble(s, len);
        return parseInteger(s, len);
    case kFloat4Oid:
    case kFloat8Oid:
        return parseDouble(s, len);
    case kBoolOid:
        return qlonglong(len > 0 && s[0] == 't' ? 1 : 0);
    case kDateOid:
    case kTimestampOid:
    case kTimestamptzOid:
        return parseTimestamp(s, len, dayFirst);
    case kByteaOid: {
        size_t outLen = 0;
        std::unique_ptr<unsigned char, FreeMem> raw(
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &outLen));
        if (!raw)
            throw std::bad_alloc();
        return QByteArray(reinterpret_cast<const char*>(raw.get()), static_cast<qsizetype>(outLen));
    }
    default:
        return codec.decode(s, static_cast<qsizetype>(len));
    }
}

// True when the statement can be read through a WITH HOLD cursor: a query
// (SELECT, VALUES, TABLE, WITH) that changes no data, creates no table and
// locks no rows. Anything else is run at once and its rows kept in memory.
bool readsThroughCursor(const QString& sql)
{
    const std::vector<dialect::Token> tokens = dialect::tokenize(sql);
    QStringList words;
    for (const dialect::Token& t : tokens) {
        if (t.kind == dialect::TokenKind::Word)
            words << t.text.toUpper();
        else if (t.kind == dialect::TokenKind::Punct && words.isEmpty() && t.text == u'(')
            continue; // a parenthesized query
        else if (t.kind == dialect::TokenKind::Punct && words.isEmpty())
            return false;
    }
    if (words.isEmpty())
        return false;
    static const QStringList queryStarts = {QStringLiteral("SELECT"), QStringLiteral("VALUES"),
                                            QStringLiteral("TABLE"), QStringLiteral("WITH")};
    if (!queryStarts.contains(words.front()))
        return false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == u"INTO" || w == u"INSERT" || w == u"UPDATE" || w == u"DELETE" || w == u"MERGE")
            return false;
        if (w == u"FOR" && i + 1 < words.size()) {
            const QString& next = words[i + 1];
            if (next == u"SHARE" || next == u"NO" || next == u"KEY")
                return false;
        }
    }
    return true;
}

// A name of up to maxParts dot-separated parts, each a plain or a
// double-quoted identifier; such a name is used in COPY as written.
bool isIdentifierPath(const QString& name, int maxParts)
{
    qsizetype i = 0;
    const qsizetype n = name.size();
    for (int part = 1; part <= maxParts; ++part) {
        if (i >= n)
            return false;
        if (name[i] == u'"') {
            const qsizetype open = i++;
            while (true) {
                if (i >= n)
                    return false;
                if (name[i] == u'"') {
                    if (i + 1 < n && name[i + 1] == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            if (i - open == 2) // ""
                return false;
        } else {
            if (!(name[i].isLetter() || name[i] == u'_'))
                return false;
            ++i;
            while (i < n && (name[i].isLetterOrNumber() || name[i] == u'_' || name[i] == u'$'))
                ++i;
        }
        if (i == n)
            return true;
        if (name[i] != u'.')
            return false;
        ++i;
    }
    return false;
}

std::atomic<quint64> g_cursorCounter{0};

void logNotice(void*, const char* message)
{
    qCDebug(lcPostgres, "%s", message);
}

// A cursor declared without hold inside the transaction the session opened
// for such cursors; it becomes a held cursor when the transaction must end.
class BatchCursor
{
public:
    // True when a held cursor was declared (to be filled at commit).
    virtual bool keepAfterCommit() = 0;

protected:
    ~BatchCursor() = default;
};

// The connection and what cursors and bulk sinks share with it; they keep it
// alive, so a cursor may outlive the Connection object that opened it.
class Session
{
public:
    Session(ConnPtr conn, bool adopted, QString target)
        : m_conn(std::move(conn)), m_adopted(adopted), m_target(std::move(target))
    {
    }

    ~Session()
    {
        if (m_memory.value_or(false))
            m_conn.get_deleter().endSession = false;
    }

    PGconn* conn() const { return m_conn.get(); }
    bool adopted() const { return m_adopted; }

    // Whether the session keeps its session-private rows in settings: the
    // server is a standby, the transaction is read-only, or the role may not
    // write the session-private views. Asked once, when a statement first
    // names one of the tables; a failed question (a failed transaction) is
    // asked again next time.
    bool keepsRowsInMemory()
    {
        if (m_memory)
            return *m_memory;
        const ResultPtr r(PQexec(m_conn.get(), pg::memoryModeQuery()));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1)
            return false;
        m_memory = PQgetvalue(r.get(), 0, 0)[0] == 't';
        return *m_memory;
    }

    // The statement as this session runs it: with the session-private rows
    // in settings when it keeps them there.
    pg::MemoryStatement prepare(const QString& sql)
    {
        if (!pg::namesMemoryTable(sql) || !keepsRowsInMemory())
            return {sql, false};
        return pg::rewriteForMemory(sql);
    }
    const QString& target() const { return m_target; }
    Codec codec() const { return Codec(m_conn.get()); }

    // Throws the error that r (or the connection, when r is null) reports.
    [[noreturn]] void fail(const PGresult* r, const QString& display) const
    {
        const Codec c(m_conn.get(), false);
        QString message;
        QString code;
        if (r) {
            message = c.decode(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            if (message.isEmpty())
                message = c.decode(PQresultErrorMessage(r)).trimmed();
        }
        if (message.isEmpty())
            message = c.decode(PQerrorMessage(m_conn.get())).trimmed();
        if (PQstatus(m_conn.get()) == CONNECTION_BAD)
            throw ConnectionError(message, kCodeConnectionLost, display);
        if (code.isEmpty())
            code = QStringLiteral("NVDB-LIBPQ");
        if (code == QLatin1String("57014") && m_interruptRequested.load())
            throw InterruptedError(message, code, display);
        throw StatementError(message, code, display);
    }

    void check(const PGresult* r, const QString& display) const
    {
        if (!r)
            fail(nullptr, display);
        switch (PQresultStatus(r)) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_EMPTY_QUERY:
            return;
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            endUnexpectedCopy();
            throw StatementError(QStringLiteral("COPY só é aceito pela carga em massa."),
                                 QStringLiteral("NVDB-COPY"), display);
        default:
            fail(r, display);
        }
    }

    ResultPtr run(const QByteArray& sql, const QString& display)
    {
        beginStatement();
        if (!PQsendQuery(m_conn.get(), sql.constData()))
            fail(nullptr, display);
        ResultPtr r = await(display);
        check(r.get(), display);
        return r;
    }

    ResultPtr runParams(const QByteArray& sql, const BoundParams& p, const QString& display)
    {
        beginStatement();
        if (!PQsendQueryParams(m_conn.get(), sql.constData(), p.count(), p.types.data(),
                               p.values.data(), p.lengths.data(), p.formats.data(), 0))
            fail(nullptr, display);
        ResultPtr r = await(display);
        check(r.get(), display);
        return r;
    }

    // Runs a statement whose work the server does when the implicit
    // transaction commits: a DECLARE ... WITH HOLD outside a transaction
    // block fills the held cursor at commit, after the server has already
    // switched off statement_timeout. The session's own statement_timeout is
    // therefore enforced here: past it the statement is cancelled and fails
    // as the server's timeout would (SQLSTATE 57014).
    ResultPtr runParamsTimed(const QByteArray& sql, const BoundParams& p, const QString& display)
    {
        const qint64 limitMs = statementTimeoutMs();
        if (limitMs <= 0)
            return runParams(sql, p, display);
        beginStatement();
        if (!PQsendQueryParams(m_conn.get(), sql.constData(), p.count(), p.types.data(),
                               p.values.data(), p.lengths.data(), p.formats.data(), 0))
            fail(nullptr, display);
        ResultPtr r = await(display, limitMs);
        check(r.get(), display);
        return r;
    }

    // Marks the start of a statement: an interruption asked for before it
    // belonged to the statement before.
    void beginStatement() { m_interruptRequested.store(false, std::memory_order_relaxed); }

    // The result of the statement sent last. While it runs, the wait handler
    // is called every 50 ms and may stop it, and a statement running past
    // limitMs (when above 0) is cancelled. With several results (a script)
    // the first failure or else the last result is returned; a COPY result
    // ends the reading, as PQexec does.
    ResultPtr await(const QString& display, qint64 limitMs = 0)
    {
        PGconn* c = m_conn.get();
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        bool cancelSent = false;
        bool timedOut = false;
        while (PQisBusy(c)) {
            if (!cancelSent && m_waitHandler.ask()) {
                cancelSent = true;
                interrupt();
            }
            int wait = m_waitHandler ? 50 : -1;
            if (limitMs > 0 && !cancelSent) {
                const qint64 left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                        .count();
                if (left <= 0) {
                    cancelSent = true;
                    timedOut = true;
                    sendCancel();
                } else {
                    wait = wait < 0 ? int(std::min<qint64>(left, 1000))
                                    : int(std::min<qint64>(left, wait));
                }
            }
            pollfd pfd{PQsocket(c), POLLIN, 0};
            if (::poll(&pfd, 1, wait) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(c))
                break;
        }
        ResultPtr kept;
        while (ResultPtr r{PQgetResult(c)}) {
            const ExecStatusType st = PQresultStatus(r.get());
            if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH)
                return r;
            if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
                kept = std::move(r);
        }
        if (timedOut && !m_interruptRequested.load() && kept &&
            PQresultStatus(kept.get()) == PGRES_FATAL_ERROR) {
            const char* code = PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE);
            if (code && std::strcmp(code, "57014") == 0)
                throw StatementError(QStringLiteral("canceling statement due to statement timeout"),
                                     QStringLiteral("57014"), display);
        }
        return kept;
    }

    // Asks the server to stop the running statement. Only the cancel object
    // made when the session started is used: PQcancel with a buffer on the
    // stack is safe in a signal handler.
    void interrupt() noexcept
    {
        m_interruptRequested.store(true);
        sendCancel();
    }

    void setWaitHandler(std::function<bool()> handler) { m_waitHandler.set(std::move(handler)); }

    // The wait handler asked as await() asks it; false without one.
    bool pollWaitHandler() noexcept { return m_waitHandler.ask(); }

    // The session's statement_timeout in milliseconds (0: none).
    qint64 statementTimeoutMs()
    {
        ResultPtr r(PQexec(m_conn.get(), "SELECT setting FROM pg_catalog.pg_settings "
                                         "WHERE name = 'statement_timeout'"));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1)
            return 0;
        return std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
    }

    // Closes a cursor without ever failing. Inside a transaction the cursor
    // may already be gone (declared in a block that was rolled back), and a
    // failing CLOSE would abort the caller's transaction, so it is looked up
    // first; in a failed transaction or during a COPY it is closed later.
    void closeCursor(const QByteArray& name) noexcept
    {
        try {
            PGconn* c = m_conn.get();
            if (PQstatus(c) != CONNECTION_OK)
                return;
            switch (PQtransactionStatus(c)) {
            case PQTRANS_IDLE:
                discard(PQexec(c, ("CLOSE " + name).constData()));
                return;
            case PQTRANS_INTRANS: {
                const ResultPtr found(
                    PQexec(c, ("SELECT 1 FROM pg_catalog.pg_cursors WHERE name = '" + name + "'")
                                  .constData()));
                if (found && PQresultStatus(found.get()) == PGRES_TUPLES_OK &&
                    PQntuples(found.get()) > 0)
                    discard(PQexec(c, ("CLOSE " + name).constData()));
                return;
            }
            default:
                m_pendingClose.push_back(name);
                return;
            }
        } catch (...) {
            // Closing is best effort; the server drops cursors with the session.
        }
    }

    // Cursors read in batches (the lookups' grids) are declared without hold
    // inside a transaction of their own, so that a FETCH computes only the
    // rows it returns: a held cursor declared outside a transaction is filled
    // with every row at commit. The transaction is repeatable read, so that a
    // cursor made again as a held one (keepAfterCommit) sees the same rows,
    // and the server's idle-in-transaction limit is off within it, as a grid
    // may wait for its user. It ends when its last cursor closes, and before
    // any other statement of this layer (yieldCursorTransaction), so that
    // statements run as they would without it.
    bool inCursorTransaction() const { return m_cursorTxn; }

    void joinCursorTransaction(BatchCursor* cursor)
    {
        if (m_cursorTxn && PQtransactionStatus(m_conn.get()) != PQTRANS_INTRANS)
            yieldCursorTransaction();
        if (!m_cursorTxn) {
            run("BEGIN ISOLATION LEVEL REPEATABLE READ", QStringLiteral("BEGIN"));
            m_cursorTxn = true;
            try {
                run("SET LOCAL idle_in_transaction_session_timeout = 0",
                    QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = 0"));
            } catch (...) {
                endCursorTransaction();
                throw;
            }
        }
        m_txnCursors.push_back(cursor);
    }

    void leaveCursorTransaction(BatchCursor* cursor) noexcept
    {
        std::erase(m_txnCursors, cursor);
        if (m_cursorTxn && m_txnCursors.empty())
            endCursorTransaction();
    }

    // Ends the cursors' transaction before another statement: each cursor
    // still open goes on as a held cursor (one that cannot be made again
    // fails on its next fetch).
    void yieldCursorTransaction() noexcept
    {
        if (!m_cursorTxn)
            return;
        std::vector<BatchCursor*> cursors;
        cursors.swap(m_txnCursors);
        bool held = false;
        for (BatchCursor* c : cursors) {
            try {
                held |= c->keepAfterCommit();
            } catch (...) {
                // Its next FETCH reports that the cursor is gone.
            }
        }
        if (held && PQtransactionStatus(m_conn.get()) == PQTRANS_INTRANS) {
            // The commit fills the held cursors: under the session's
            // statement timeout and the wait handler, as a statement.
            m_cursorTxn = false;
            try {
                runParamsTimed("COMMIT", BoundParams{}, QStringLiteral("COMMIT"));
            } catch (...) {
                // Rolled back: the held cursors are gone with it.
            }
        }
        endCursorTransaction();
    }

    // transaction block, where a failing CLOSE harms nothing.
    void closePending() noexcept
    {
        if (m_pendingClose.empty() || PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE)
            return;
        std::vector<QByteArray> names;
        names.swap(m_pendingClose);
        for (const QByteArray& n : names)
            discard(PQexec(m_conn.get(), ("CLOSE " + n).constData()));
    }

private:
    // Leaves a COPY that a statement started outside the bulk interface.
    void endUnexpectedCopy() const
    {
        PGconn* c = m_conn.get();
        while (true) {
            ResultPtr r(PQgetResult(c));
            if (!r)
                return;
            const ExecStatusType st = PQresultStatus(r.get());
            if (st == PGRES_COPY_IN) {
                PQputCopyEnd(c, "COPY not supported here");
            } else if (st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) {
                char* buf = nullptr;
                while (PQgetCopyData(c, &buf, 0) > 0) {
                    PQfreemem(buf);
                    buf = nullptr;
                }
            }
        }
    }

    void endCursorTransaction() noexcept
    {
        m_cursorTxn = false;
        PGconn* c = m_conn.get();
        if (PQstatus(c) != CONNECTION_OK)
            return;
        switch (PQtransactionStatus(c)) {
        case PQTRANS_INTRANS:
            discard(PQexec(c, "COMMIT"));
            break;
        case PQTRANS_INERROR:
            discard(PQexec(c, "ROLLBACK"));
            break;
        default:
            break;
        }
    }

    void sendCancel() const noexcept
    {
        if (m_cancel) {
            char err[256];
            PQcancel(m_cancel.get(), err, sizeof err);
        }
    }

    ConnPtr m_conn;
    bool m_adopted;
    QString m_target;
    std::vector<QByteArray> m_pendingClose;
    std::optional<bool> m_memory;
    CancelPtr m_cancel{PQgetCancel(m_conn.get())};
    std::atomic<bool> m_interruptRequested{false};
    WaitHandler m_waitHandler;
    bool m_cursorTxn = false;
    std::vector<BatchCursor*> m_txnCursors;
};

// Rows of a statement, read from a server cursor in growing batches, or, for
// statements a cursor cannot hold, from the complete result.
class PgCursor final : public Cursor, private BatchCursor
{
public:
    PgCursor(std::shared_ptr<Session> session, const dialect::Statement& st,
             const QVector<QVariant>& values, QString display)
        : m_session(std::move(session)), m_display(std::move(display))
    {
        m_session->closePending();
        const Codec codec = m_session->codec();
        m_params = bindValues(values, codec);
        m_text = codec.encode(st.text);
        if (!readsThroughCursor(st.text)) {
            m_session->yieldCursorTransaction();
            m_batch = m_session->runParams(m_text, m_params, m_display);
            m_done = true;
            m_received = PQntuples(m_batch.get());
            describe(m_batch.get());
            readBatchStyle();
            return;
        }
        m_name = newName();
        if (PQtransactionStatus(m_session->conn()) == PQTRANS_IDLE ||
            m_session->inCursorTransaction()) {
            m_session->joinCursorTransaction(this);
            m_inTxn = true;
            try {
                m_session->runParams("DECLARE " + m_name + " NO SCROLL CURSOR FOR " + m_text,
                                     m_params, m_display);
            } catch (...) {
                leaveTransaction();
                throw;
            }
        } else {
            // In the caller's transaction: held, so that it outlives the
            // caller's commit.
            m_session->runParams("DECLARE " + m_name + " NO SCROLL CURSOR WITH HOLD FOR " + m_text,
                                 m_params, m_display);
        }
        m_declared = true;
        try {
            ResultPtr d(PQdescribePortal(m_session->conn(), m_name.constData()));
            m_session->check(d.get(), m_display);
            describe(d.get());
        } catch (...) {
            m_session->closeCursor(m_name);
            m_declared = false;
            leaveTransaction();
            throw;
        }
    }

    ~PgCursor() override
    {
        if (m_declared)
            m_session->closeCursor(m_name);
        leaveTransaction();
    }

    int columnCount() const override { return static_cast<int>(m_columns.size()); }

    ColumnInfo column(int index) const override
    {
        if (index < 0 || index >= columnCount())
            return {};
        return m_columns[static_cast<size_t>(index)];
    }

    bool fetch(QVector<QVariant>& row) override
    {
        if (!m_batch || m_pos >= PQntuples(m_batch.get())) {
            if (m_done || !fetchBatch())
                return false;
        }
        const int n = columnCount();
        row.resize(n);
        for (int c = 0; c < n; ++c)
            row[c] = memoCellValue(m_batch.get(), m_pos, c, m_types[static_cast<size_t>(c)],
                                   *m_batchCodec, m_batchDayFirst, m_memo);
        ++m_pos;
        if (m_wanted > 0)
            --m_wanted;
        return true;
    }

    qint64 fetchedFromServer() const override { return m_received; }

    void setRowsWanted(int rows) override { m_wanted = std::max(0, rows); }

private:
    void describe(const PGresult* r)
    {
        const Codec codec = m_session->codec();
        const int n = PQnfields(r);
        m_columns.reserve(static_cast<size_t>(n));
        m_types.reserve(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            const Oid t = PQftype(r, c);
            m_types.push_back(t);
            m_columns.push_back(ColumnInfo{codec.decode(PQfname(r, c)), fieldTypeOfOid(t)});
        }
        m_memo = CellMemo(n);
    }

    // How the server writes texts and dates, read once per batch rather than
    // once per row.
    void readBatchStyle()
    {
        m_batchCodec.emplace(m_session->codec());
        const char* style = PQparameterStatus(m_session->conn(), "DateStyle");
        m_batchDayFirst = style && std::strstr(style, "DMY") != nullptr;
    }

    // Reads the next batch; false when the cursor has no more rows.
    bool fetchBatch()
    {
        const int want = m_wanted > 0 ? std::min(m_nextBatch, m_wanted) : m_nextBatch;
        m_nextBatch = m_batchesRead == 0 ? 1 : std::min(m_nextBatch * 2, kMaxFetchBatch);
        ++m_batchesRead;
        m_batch.reset();
        m_pos = 0;
        try {
            m_batch =
                m_session->run("FETCH " + QByteArray::number(want) + " FROM " + m_name, m_display);
        } catch (...) {
            // A failed FETCH ends the cursor and, inside the cursors'
            // transaction, that transaction.
            m_done = true;
            if (m_inTxn)
                m_declared = false;
            leaveTransaction();
            throw;
        }
        const int got = PQntuples(m_batch.get());
        m_received += got;
        readBatchStyle();
        if (got < want) {
            // The end: release the cursor now rather than when this object goes.
            m_done = true;
            m_declared = false;
            m_session->closeCursor(m_name);
            leaveTransaction();
        }
        return got > 0;
    }

    static QByteArray newName()
    {
        // The counter's address tells apart the copies of this code that share
        // one connection (a host and the module it loads each have one).
        return "norva_cur_" + QByteArray::number(quintptr(&g_cursorCounter), 36) + '_' +
               QByteArray::number(++g_cursorCounter);
    }

    void leaveTransaction() noexcept
    {
        if (m_inTxn) {
            m_inTxn = false;
            m_session->leaveCursorTransaction(this);
        }
    }

    // Another statement needs the connection: the cursor is declared again
    // as a held one in the same snapshot, moved past the rows already read,
    // and the cursor without hold closed.
    bool keepAfterCommit() override
    {
        m_inTxn = false;
        if (!m_declared)
            return false;
        const QByteArray held = newName();
        m_session->runParams("DECLARE " + held + " NO SCROLL CURSOR WITH HOLD FOR " + m_text,
                             m_params, m_display);
        const QByteArray old = m_name;
        m_name = held;
        if (m_received > 0)
            m_session->run("MOVE FORWARD " + QByteArray::number(m_received) + " IN " + m_name,
                           m_display);
        m_session->run("CLOSE " + old, m_display);
        return true;
    }

    std::shared_ptr<Session> m_session;
    QString m_display;
    QByteArray m_text;
    BoundParams m_params;
    QByteArray m_name;
    bool m_declared = false;
    bool m_inTxn = false; // declared without hold in the cursors' transaction
    bool m_done = false;
    std::vector<ColumnInfo> m_columns;
    std::vector<Oid> m_types;
    CellMemo m_memo;
    std::optional<Codec> m_batchCodec;
    bool m_batchDayFirst = false;
    ResultPtr m_batch;
    int m_pos = 0;
    int m_nextBatch = 1;
    int m_batchesRead = 0;
    int m_wanted = 0; // rows still wanted; 0: no limit
    qint64 m_received = 0;
};

// Rows of a query read forward from a cursor without hold, inside the
// connection's transaction or one of its own, in batches of a fixed size.
class PgStream final : public RowStream
{
public:
    PgStream(std::shared_ptr<Session> session, const dialect::Statement& st,
             const QVector<QVariant>& values, QString display, const PlannerSettings& planner)
        : m_session(std::move(session)), m_display(std::move(display)), m_codec(m_session->codec())
    {
        m_session->yieldCursorTransaction();
        m_session->closePending();
        PGconn* c = m_session->conn();
        m_ownTransaction = PQtransactionStatus(c) == PQTRANS_IDLE;
        if (m_ownTransaction)
            m_session->run("BEGIN", QStringLiteral("BEGIN"));
        m_name = "norva_str_" + QByteArray::number(quintptr(&g_cursorCounter), 36) + '_' +
                 QByteArray::number(++g_cursorCounter);
        try {
            const BoundParams params = bindValues(values, m_codec);
            // A stream is read to its end: the plan is chosen for all its
            // rows, not for the first tenth as a cursor's is by default
            // (cursor_tuple_fraction), which prefers nested loops over hash
            // joins for long results. That and the caller's planner settings
            // go back as they were once the cursor is declared, so the rest
            // of the transaction is unchanged.
            PlannerSettings settings{{"cursor_tuple_fraction", "1"}};
            settings.insert(settings.end(), planner.begin(), planner.end());
            PlannerSettings previous;
            for (const auto& [name, value] : settings)
                previous.emplace_back(name, setLocal(name, value));
            m_session->runParams("DECLARE " + m_name + " NO SCROLL CURSOR FOR " +
                                     m_codec.encode(st.text),
                                 params, m_display);
            m_open = true;
            for (auto it = previous.rbegin(); it != previous.rend(); ++it)
                setLocal(it->first, it->second);
            ResultPtr d(PQdescribePortal(c, m_name.constData()));
            m_session->check(d.get(), m_display);
            const int n = PQnfields(d.get());
            for (int i = 0; i < n; ++i) {
                m_names.push_back(m_codec.decode(PQfname(d.get(), i)));
                m_types.push_back(PQftype(d.get(), i));
            }
        } catch (...) {
            end(false);
            throw;
        }
        const char* style = PQparameterStatus(c, "DateStyle");
        m_dayFirst = style && std::strstr(style, "DMY") != nullptr;
        const char* encoding = PQparameterStatus(c, "client_encoding");
        m_utf8 = encoding &&
                 (std::strcmp(encoding, "UTF8") == 0 || std::strcmp(encoding, "SQL_ASCII") == 0);
    }

    ~PgStream() override { end(false); }

    // Sets a setting for the rest of the transaction and returns its value
    // before. Name and value are bound, never part of the statement's text.
    QByteArray setLocal(const QByteArray& name, const QByteArray& value)
    {
        BoundParams p;
        p.storage = {name, value};
        for (const QByteArray& s : p.storage) {
            p.values.push_back(s.constData());
            p.lengths.push_back(int(s.size()));
            p.formats.push_back(0);
            p.types.push_back(0);
        }
        const ResultPtr was = m_session->runParams(
            "SELECT current_setting($1), set_config($1, $2, true)", p, m_display);
        return QByteArray(PQgetvalue(was.get(), 0, 0));
    }

    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int column) const override { return m_names.at(size_t(column)); }

    bool next() override
    {
        if (m_batch && ++m_pos < PQntuples(m_batch.get())) {
            // Takes in what the server has sent of the next batch, so that it
            // goes on producing rather than waiting for a full socket.
            if (m_inFlight && (m_pos & 1023) == 0)
                PQconsumeInput(m_session->conn());
            return true;
        }
        if (!m_open)
            return false;
        m_batch.reset();
        m_pos = 0;
        try {
            m_batch = m_inFlight ? awaitFetch() : m_session->run(fetchCommand(), m_display);
        } catch (...) {
            end(false);
            throw;
        }
        const int got = PQntuples(m_batch.get());
        m_rows += got;
        if (got < kStreamBatch) {
            end(true);
        } else {
            m_session->beginStatement();
            if (PQsendQuery(m_session->conn(), fetchCommand().constData()) == 1) {
                // The server computes the next batch while this one is read.
                m_inFlight = true;
            }
        }
        return got > 0;
    }

    bool isNull(int column) const override { return PQgetisnull(m_batch.get(), m_pos, column); }

    qint64 integer(int column) const override
    {
        const QByteArrayView b = bytes(column);
        qint64 v = 0;
        const auto r = std::from_chars(b.data(), b.data() + b.size(), v);
        if (r.ec == std::errc() && (r.ptr == b.data() + b.size() || *r.ptr == '.'))
            return v;
        return qint64(number(column));
    }

    double number(int column) const override
    {
        const QByteArrayView b = bytes(column);
        if (b.isEmpty())
            return 0;
        if (m_types[size_t(column)] == kBoolOid)
            return b[0] == 't' ? 1 : 0;
        double v = 0;
        const auto r = std::from_chars(b.data(), b.data() + b.size(), v);
        return r.ec == std::errc() ? v : 0;
    }

    QByteArrayView bytes(int column) const override
    {
        if (PQgetisnull(m_batch.get(), m_pos, column))
            return {};
        return QByteArrayView(PQgetvalue(m_batch.get(), m_pos, column),
                              PQgetlength(m_batch.get(), m_pos, column));
    }

    bool bytesAreUtf8() const override { return m_utf8; }

    QString text(int column) const override
    {
        const QByteArrayView b = bytes(column);
        return m_utf8 ? QString::fromUtf8(b.data(), b.size()) : m_codec.decode(b.data(), b.size());
    }

    bool dateTime(int column, DateTimeParts& out) const override
    {
        const QByteArrayView b = bytes(column);
        if (b.isEmpty())
            return false;
        if (parseDateTimeParts(b.data(), b.size(), m_dayFirst, out))
            return true;
        const QVariant v = parseTimestamp(b.data(), size_t(b.size()), m_dayFirst);
        if (v.typeId() != QMetaType::QDateTime)
            return false;
        const QDateTime dt = v.toDateTime();
        out = {dt.date().year(), dt.date().month(),  dt.date().day(),
               dt.time().hour(), dt.time().minute(), dt.time().second()};
        return true;
    }

    qint64 rowsRead() const override { return m_rows; }

private:
    QByteArray fetchCommand() const
    {
        return "FETCH " + QByteArray::number(kStreamBatch) + " FROM " + m_name;
    }

    // The result of the FETCH sent ahead; the connection is free again after.
    ResultPtr awaitFetch()
    {
        m_inFlight = false;
        ResultPtr r = m_session->await(m_display);
        m_session->check(r.get(), m_display);
        return r;
    }

    // Closes the cursor and ends the stream's own transaction: committed after
    // the last row, rolled back on a failure (which also drops the cursor).
    void end(bool complete) noexcept
    {
        const bool wasOpen = m_open;
        m_open = false;
        try {
            PGconn* c = m_session->conn();
            if (m_inFlight) {
                // A stream left before its end: the batch sent ahead is read
                // and dropped, so that the connection can run the next command.
                m_inFlight = false;
                while (PGresult* r = PQgetResult(c))
                    PQclear(r);
            }
            if (PQstatus(c) != CONNECTION_OK)
                return;
            if (m_ownTransaction) {
                m_ownTransaction = false;
                if (complete && PQtransactionStatus(c) == PQTRANS_INTRANS)
                    discard(PQexec(c, "COMMIT"));
                else if (PQtransactionStatus(c) != PQTRANS_IDLE)
                    discard(PQexec(c, "ROLLBACK"));
            } else if (wasOpen) {
                m_session->closeCursor(m_name);
            }
        } catch (...) {
            // The server drops the cursor with the transaction or the session.
        }
    }

    static constexpr int kStreamBatch = 10000;
    std::shared_ptr<Session> m_session;
    QString m_display;
    Codec m_codec;
    QByteArray m_name;
    bool m_ownTransaction = false;
    bool m_open = false;
    bool m_inFlight = false; // a FETCH sent ahead whose result is not read yet
    bool m_dayFirst = false;
    bool m_utf8 = true;
    std::vector<QString> m_names;
    std::vector<Oid> m_types;
    ResultPtr m_batch;
    int m_pos = 0;
    qint64 m_rows = 0;
};

void appendCopyText(QByteArray& out, const QByteArray& data)
{
    for (const char ch : data) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
}

// Rows sent with COPY ... FROM STDIN in text format.
class PgBulkSink final : public BulkSink
{
public:
    PgBulkSink(std::shared_ptr<Session> session, const QString& table, const QStringList& columns)
        : m_session(std::move(session)), m_columnCount(columns.size())
    {
        m_display = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u", "));
        if (!isIdentifierPath(table, 2))
            throw StatementError(QStringLiteral("Nome de tabela inválido: %1.").arg(table),
                                 QStringLiteral("NVDB-NAME"), m_display);
        if (columns.isEmpty())
            throw StatementError(QStringLiteral("Carga em massa sem colunas."),
                                 QStringLiteral("NVDB-NAME"), m_display);
        for (const QString& c : columns)
            if (!isIdentifierPath(c, 1))
                throw StatementError(QStringLiteral("Nome de coluna inválido: %1.").arg(c),
                                     QStringLiteral("NVDB-NAME"), m_display);
        m_session->closePending();
        const ResultPtr r(
            PQexec(m_session->conn(), m_session->codec().encode(m_display).constData()));
        if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
            m_session->fail(r.get(), m_display);
        m_copying = true;
        m_buffer.reserve(kCopyChunk + 64 * 1024);
    }

    ~PgBulkSink() override
    {
        if (!m_copying)
            return;
        try {
            PQputCopyEnd(m_session->conn(), "aborted");
            drainResults(m_session->conn());
        } catch (...) {
            // Nothing more can be done for a copy being abandoned.
        }
    }

    void addRow(const QVector<QVariant>& values) override
    {
        if (!m_copying)
            throw StatementError(QStringLiteral("A carga em massa já foi encerrada."),
                                 QStringLiteral("NVDB-CLOSED"), m_display);
        if (values.size() != m_columnCount)
            throw StatementError(QStringLiteral("A linha tem %1 valores para %2 colunas.")
                                     .arg(values.size())
                                     .arg(m_columnCount),
                                 QStringLiteral("NVDB-PARAM"), m_display);
        const Codec codec = m_session->codec();
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_buffer += '\t';
            const Encoded e = encodeValue(values[i], codec);
            if (e.null) {
                m_buffer += "\\N";
            } else if (e.binary) {
                m_buffer += "\\\\x";
                m_buffer += e.data.toHex();
            } else if (e.text) {
                appendCopyText(m_buffer, e.data);
            } else {
                m_buffer += e.data;
            }
        }
        m_buffer += '\n';
        if (m_buffer.size() >= kCopyChunk)
            flush();
    }

    void finish() override
    {
        if (!m_copying)
            return;
        flush();
        m_copying = false;
        PGconn* c = m_session->conn();
        if (PQputCopyEnd(c, nullptr) != 1)
            m_session->fail(nullptr, m_display);
        ResultPtr first(PQgetResult(c));
        drainResults(c);
        m_session->check(first.get(), m_display);
    }

private:
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_session->conn(), m_buffer.constData(),
                          static_cast<int>(m_buffer.size())) != 1)
            m_session->fail(nullptr, m_display);
        m_buffer.clear();
    }

    std::shared_ptr<Session> m_session;
    qsizetype m_columnCount;
    QString m_display;
    QByteArray m_buffer;
    bool m_copying = false;
};

QString targetOf(const PGconn* c);

class PgConnection final : public Connection
{
public:
    explicit PgConnection(std::shared_ptr<Session> s) : m_s(std::move(s)) {}

    BackendKind kind() const override { return BackendKind::Postgres; }

    std::unique_ptr<Cursor> open(const dialect::Statement& st, const QVector<QVariant>& values,
                                 const QString& display) override
    {
        m_s->closePending();
        return std::make_unique<PgCursor>(m_s, prepared(st), values, display);
    }

    std::unique_ptr<RowStream> stream(const dialect::Statement& st, const QVector<QVariant>& values,
                                      const QString& display,
                                      const PlannerSettings& planner) override
    {
        m_s->closePending();
        return std::make_unique<PgStream>(m_s, prepared(st), values, display, planner);
    }

    qint64 execute(const dialect::Statement& st, const QVector<QVariant>& values,
                   const QString& display) override
    {
        m_s->yieldCursorTransaction();
        m_s->closePending();
        const pg::MemoryStatement run = m_s->prepare(st.text);
        const Codec codec = m_s->codec();
        const ResultPtr r =
            m_s->runParams(codec.encode(run.text), bindValues(values, codec), display);
        if (run.write) // one row: whether the setting was written, and the rows changed
            return PQntuples(r.get()) == 1 ? QByteArray(PQgetvalue(r.get(), 0, 1)).toLongLong() : 0;
        const char* tuples = PQcmdTuples(r.get());
        return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
    }

    bool keepsSessionRowsInMemory() override { return m_s->keepsRowsInMemory(); }

    void executeScript(const QString& sql) override
    {
        m_s->yieldCursorTransaction();
        m_s->closePending();
        m_s->run(m_s->codec().encode(sql), dialect::redact(sql));
    }

    void begin() override
    {
        m_s->yieldCursorTransaction();
        m_s->closePending();
        m_s->run("BEGIN", QStringLiteral("BEGIN"));
    }

    void commit() override
    {
        // COMMIT of a failed transaction block rolls it back without an error;
        // the caller must learn that nothing was kept.
        m_s->yieldCursorTransaction();
        const ResultPtr r = m_s->run("COMMIT", QStringLiteral("COMMIT"));
        const bool rolledBack = std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0;
        m_s->closePending();
        if (rolledBack)
            throw StatementError(
                QStringLiteral("A transação falhou antes do COMMIT e foi desfeita."),
                QStringLiteral("25P02"), QStringLiteral("COMMIT"));
    }

    void rollback() override
    {
        m_s->yieldCursorTransaction();
        m_s->run("ROLLBACK", QStringLiteral("ROLLBACK"));
        m_s->closePending();
    }

    bool inTransaction() const override
    {
        // The cursors' own transaction is none of the caller's.
        const PGTransactionStatusType t = PQtransactionStatus(m_s->conn());
        return (t == PQTRANS_INTRANS || t == PQTRANS_INERROR) && !m_s->inCursorTransaction();
    }

    std::unique_ptr<BulkSink> bulkInsert(const QString& table, const QStringList& columns) override
    {
        return std::make_unique<PgBulkSink>(m_s, table, columns);
    }

    void interrupt() override
    {
        m_s->interrupt();
        interruptPartner();
    }
    void setWaitHandler(std::function<bool()> handler) override
    {
        m_s->setWaitHandler(std::move(handler));
    }
    bool pollWaitHandler() override { return m_s->pollWaitHandler(); }

    // A new session with the options this one was made with (libpq keeps
    // them, the password included, for as long as the connection lives).
    std::unique_ptr<Connection> openSibling() override
    {
        if (m_s->adopted())
            return nullptr;
        const ConninfoPtr opts(PQconninfo(m_s->conn()));
        if (!opts)
            return nullptr;
        std::vector<const char*> keys, vals;
        for (const PQconninfoOption* o = opts.get(); o->keyword; ++o) {
            if (o->val && *o->val) {
                keys.push_back(o->keyword);
                vals.push_back(o->val);
            }
        }
        keys.push_back(nullptr);
        vals.push_back(nullptr);
        ConnPtr conn(PQconnectdbParams(keys.data(), vals.data(), 0), ConnCloser{true});
        if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
            throw ConnectionError(
                QStringLiteral("Não foi possível abrir a segunda conexão a %1: %2")
                    .arg(m_s->target(),
                         conn ? trimmedUtf8(PQerrorMessage(conn.get())) : QStringLiteral("-")),
                kCodeConnectFailed);
        PQsetNoticeProcessor(conn.get(), logNotice, nullptr);
        const QString target = targetOf(conn.get());
        return std::make_unique<PgConnection>(
            std::make_shared<Session>(std::move(conn), false, target));
    }

    // The sibling's transaction imports this one's snapshot
    // (pg_export_snapshot, SET TRANSACTION SNAPSHOT), both repeatable read.
    bool beginSharedRead(Connection& other) override
    {
        auto* sibling = dynamic_cast<PgConnection*>(&other);
        if (!sibling || sibling == this)
            return false;
        m_s->yieldCursorTransaction();
        m_s->closePending();
        sibling->m_s->yieldCursorTransaction();
        sibling->m_s->closePending();
        if (PQtransactionStatus(m_s->conn()) != PQTRANS_IDLE ||
            PQtransactionStatus(sibling->m_s->conn()) != PQTRANS_IDLE)
            return false;
        auto endBoth = [&]() noexcept {
            for (Session* s : {m_s.get(), sibling->m_s.get()})
                if (PQstatus(s->conn()) == CONNECTION_OK &&
                    PQtransactionStatus(s->conn()) != PQTRANS_IDLE)
                    discard(PQexec(s->conn(), "ROLLBACK"));
        };
        try {
            const QString display = QStringLiteral("pg_export_snapshot");
            m_s->run("BEGIN ISOLATION LEVEL REPEATABLE READ", display);
            const ResultPtr r = m_s->run("SELECT pg_catalog.pg_export_snapshot()", display);
            const QByteArray id =
                PQntuples(r.get()) == 1 ? QByteArray(PQgetvalue(r.get(), 0, 0)) : QByteArray();
            // The identifier goes into the statement's text (SET TRANSACTION
            // takes no parameter): only the server's own form is accepted.
            const bool wellFormed =
                !id.isEmpty() && id.size() < 64 && std::all_of(id.begin(), id.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
                });
            if (!wellFormed) {
                endBoth();
                return false;
            }
            sibling->m_s->run("BEGIN ISOLATION LEVEL REPEATABLE READ", display);
            sibling->m_s->run("SET TRANSACTION SNAPSHOT '" + id + "'", display);
        } catch (const InterruptedError&) {
            endBoth();
            throw;
        } catch (const StatementError&) {
            endBoth();
            return false;
        } catch (...) {
            endBoth();
            throw;
        }
        return true;
    }

    QString target() const override { return m_s->target(); }
    void* nativeHandle() const override { return m_s->conn(); }
    bool isAdopted() const override { return m_s->adopted(); }

private:
    dialect::Statement prepared(const dialect::Statement& st)
    {
        dialect::Statement out = st;
        out.text = m_s->prepare(st.text).text;
        return out;
    }

    std::shared_ptr<Session> m_s;
};

QString targetOf(const PGconn* c)
{
    const QString host = trimmedUtf8(PQhost(c));
    return describeTarget(host.isEmpty() ? QStringLiteral("localhost") : host,
                          trimmedUtf8(PQport(c)), trimmedUtf8(PQdb(c)), trimmedUtf8(PQuser(c)));
}

// The target named by uri and user, for messages about a failed connection.
QString targetOf(const ConninfoPtr& opts, const QString& user)
{
    QString host, hostaddr, port, db, uriUser;
    for (const PQconninfoOption* o = opts.get(); o && o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString val = QString::fromUtf8(o->val);
        if (std::strcmp(o->keyword, "host") == 0)
            host = val;
        else if (std::strcmp(o->keyword, "hostaddr") == 0)
            hostaddr = val;
        else if (std::strcmp(o->keyword, "port") == 0)
            port = val;
        else if (std::strcmp(o->keyword, "dbname") == 0)
            db = val;
        else if (std::strcmp(o->keyword, "user") == 0)
            uriUser = val;
    }
    const QString who = user.isEmpty() ? uriUser : user;
    if (host.isEmpty())
        host = hostaddr.isEmpty() ? QStringLiteral("localhost") : hostaddr;
    return describeTarget(host, port.isEmpty() ? QStringLiteral("5432") : port,
                          db.isEmpty() ? who : db, who);
}

QString uriPassword(const ConninfoPtr& opts)
{
    for (const PQconninfoOption* o = opts.get(); o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val)
            return QString::fromUtf8(o->val);
    return {};
}

} // namespace

std::unique_ptr<Connection> openPostgres(const QString& uri, const QString& user,
                                         const QString& password)
{
    const QByteArray uriUtf8 = uri.toUtf8();
    const QByteArray userUtf8 = user.toUtf8();
    const QByteArray passwordUtf8 = password.toUtf8();
    QStringList secrets{password};
    char* parseError = nullptr;
    const ConninfoPtr opts(PQconninfoParse(uriUtf8.constData(), &parseError));
    if (!opts) {
        const std::unique_ptr<char, FreeMem> err(parseError);
        secrets << uriPasswords(uri);
        // libpq quotes parts of an address it cannot parse; only a URI's
        // password can be told apart and removed, so other forms are not quoted.
        QString detail =
            uri.contains(QLatin1String("://")) ? scrub(trimmedUtf8(err.get()), secrets) : QString();
        QString message = QStringLiteral("Endereço de conexão PostgreSQL inválido");
        message += detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail;
        throw ConnectionError(message, kCodeConnectFailed);
    }
    secrets << uriPassword(opts) << uriPasswords(uri);

    std::vector<const char*> keys{"connect_timeout", "application_name", "dbname"};
    std::vector<const char*> vals{"15", "norva", uriUtf8.constData()};
    if (!user.isEmpty()) {
        keys.push_back("user");
        vals.push_back(userUtf8.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        vals.push_back(passwordUtf8.constData());
    }
    keys.push_back("client_encoding");
    vals.push_back("UTF8");
    // Without JIT unless the address sets its own options: the reports' long
    // statements spend more in compiling (seconds) than they gain, and the
    // short ones never reach its threshold.
    bool ownOptions = false;
    for (const PQconninfoOption* o = opts.get(); o && o->keyword; ++o)
        ownOptions |= std::strcmp(o->keyword, "options") == 0 && o->val && *o->val;
    if (!ownOptions) {
        keys.push_back("options");
        vals.push_back("-c jit=off");
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);

    ConnPtr conn(PQconnectdbParams(keys.data(), vals.data(), 1), ConnCloser{true});
    if (!conn)
        throw ConnectionError(
            QStringLiteral("Não foi possível conectar a %1: memória insuficiente.")
                .arg(targetOf(opts, user)),
            kCodeConnectFailed);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const QString detail = scrub(trimmedUtf8(PQerrorMessage(conn.get())), secrets);
        throw ConnectionError(
            QStringLiteral("Não foi possível conectar a %1: %2").arg(targetOf(opts, user), detail),
            kCodeConnectFailed);
    }
    PQsetNoticeProcessor(conn.get(), logNotice, nullptr);
    const QString target = targetOf(conn.get());
    return std::make_unique<PgConnection>(
        std::make_shared<Session>(std::move(conn), false, target));
}

std::unique_ptr<Connection> adoptPostgres(void* handle)
{
    auto* c = static_cast<PGconn*>(handle);
    if (!c)
        throw ConnectionError(QStringLiteral("Conexão PostgreSQL do aplicativo ausente."),
                              kCodeNoConnection);
    if (PQstatus(c) != CONNECTION_OK)
        throw ConnectionError(
            QStringLiteral("A conexão PostgreSQL do aplicativo não está aberta: %1")
                .arg(trimmedUtf8(PQerrorMessage(c))),
            kCodeConnectionLost);
    Codec check(c); // refuses a client encoding this side cannot convert
    return std::make_unique<PgConnection>(
        std::make_shared<Session>(ConnPtr(c, ConnCloser{false}), true, targetOf(c)));
}

} // namespace norva::db
