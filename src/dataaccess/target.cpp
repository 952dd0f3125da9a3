#include "target.h"

#include <QRegularExpression>

namespace norva::db {

namespace {

// "user:password@", after a "scheme:" with any number of slashes or alone
// (a password never starts with "/", so "scheme://user@" is no password).
const QRegularExpression& userInfoPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(((?:[A-Za-z][A-Za-z0-9+.\-]*:/*)?[^\s/:@]*:)((?:[^\s@/][^\s@]*)?)@)"));
    return re;
}

// "password=value", the value quoted ('...' with \' inside) or up to a
// blank or '&' (a URI query).
const QRegularExpression& passwordPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s&]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& identifiedByPattern()
{
    static const QRegularExpression re(QStringLiteral(R"((identified\s+by\s+)("[^"]*"?|\S+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// libpq keywords of a "key=value" connection string.
const QRegularExpression& keywordPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"((^|\s)(host|hostaddr|port|dbname|user|password|passfile|sslmode|)"
                       R"(service|options|application_name|connect_timeout)\s*=)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A URI scheme at the start: "name:" followed by "/" (a folder name such as
// "a:b" stays a folder).
const QRegularExpression& schemePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*:/)"));
    return re;
}

QString replaceGroup(const QString& text, const QRegularExpression& re)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedEnd(1) - last);
        out += QLatin1String("***");
        last = m.capturedEnd(2);
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

TargetKind targetKind(const QString& target)
{
    const QString t = target.trimmed();
    if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return TargetKind::PostgresUri;
    if (schemePattern().match(t).hasMatch() ||
        (t.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) && t.contains(u':')) ||
        keywordPattern().match(t).hasMatch() || maskSecrets(t) != t)
        return TargetKind::ConnectionString;
    return TargetKind::Folder;
}

QString maskSecrets(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = replaceGroup(text, userInfoPattern());
    out = replaceGroup(out, passwordPattern());
    return replaceGroup(out, identifiedByPattern());
}

QString connectionStringMessage(const QString& target)
{
    return QStringLiteral("O destino \"%1\" parece um texto de conexão e não uma pasta; ele não é "
                          "usado como pasta. Para o PostgreSQL use um URI "
                          "postgresql://usuario@servidor/banco (a senha em NORVA_DB_PASSWORD).")
        .arg(maskSecrets(target));
}

} // namespace norva::db
