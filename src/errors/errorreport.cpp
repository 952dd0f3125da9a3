#include "errorreport.h"

#include "errors.h"

#include <QRegularExpression>

namespace norva::errors {

ErrorPath pathFor(const QString& message)
{
    return message.contains(QStringView(kMarcadorContabil), Qt::CaseSensitive)
               ? ErrorPath::Inconsistencies
               : ErrorPath::Translated;
}

QString gravaInconsistenciaSql()
{
    return QStringLiteral("BEGIN") +
           QStringLiteral("  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
           QStringLiteral("END;");
}

QString zeraInconsistenciaSql()
{
    return QStringLiteral("BEGIN") +
           QStringLiteral("  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
           QStringLiteral("  DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;") +
           QStringLiteral("END;");
}

QString mensagemErroSql()
{
    return QStringLiteral("select norva.pkg_erro.mensagem_erro(:1) mensagem from dual");
}

QString conexaoPerdidaTexto()
{
    return QStringLiteral("A conexão com o banco de dados foi perdida e a operação não foi "
                          "concluída.\nSaia do sistema e entre novamente. Se o problema "
                          "continuar, chame o suporte.");
}

bool needsPrimary(const QString& code)
{
    return code == QLatin1String("25006") || code == QLatin1String("42501");
}

QString precisaServidorPrincipalTexto()
{
    return QStringLiteral("Existem inconsistências na contabilização, mas a lista de "
                          "inconsistências precisa gravar no banco de dados e esta conexão é "
                          "somente leitura (servidor réplica ou usuário sem permissão de "
                          "gravação).\nRepita a operação conectado ao servidor principal.");
}

bool isConnectionLost(const QString& code, const QString& message)
{
    Q_UNUSED(message);
    // PostgreSQL: connection exceptions (class 08) and the server shutting
    // the session down (57P01 administrator command, 57P02 crash, 57P03
    // cannot connect now).
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
        code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return true;
    // SQLite's extended result codes (at most four digits, where a SQLSTATE
    // always has five): the primary code is the low byte.
    if (code.size() > 4)
        return false;
    bool numeric = false;
    const int rc = code.toInt(&numeric);
    if (!numeric)
        return false;
    constexpr int kIoErr = 10;
    constexpr int kCantOpen = 14;
    constexpr int kReadOnlyDbMoved = 8 | (4 << 8);
    return rc == kReadOnlyDbMoved || (rc & 0xFF) == kIoErr || (rc & 0xFF) == kCantOpen;
}

bool isConnectionLost(const std::exception& error)
{
    if (dynamic_cast<const db::ConnectionError*>(&error))
        return true;
    if (const auto* e = dynamic_cast<const db::DatabaseError*>(&error))
        return isConnectionLost(e->code(), e->message());
    return false;
}

namespace {

QString crlf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

} // namespace

QString clipboardText(const QString& displayed, const QString& technical)
{
    const QString eol = QStringLiteral("\r\n");
    return QStringLiteral("****** Mensagem Exibida ******") + eol + crlf(displayed) + eol + eol +
           QStringLiteral("****** Mensagem Técnica ******") + eol + crlf(technical) + eol;
}

QString maskSecrets(const QString& text, const QStringList& knownSecrets)
{
    static const QString kMask = QStringLiteral("****");
    QString out = text;
    // Longest first, so that a secret holding another is masked whole.
    QStringList secrets;
    for (const QString& s : knownSecrets)
        if (s.size() >= 4 && !secrets.contains(s))
            secrets << s;
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& s : std::as_const(secrets))
        out.replace(s, kMask);

    // scheme://user:password@host
    static const QRegularExpression uri(QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s:/@]*:)"
                                                       "[^\\s@/]+(@)"));
    out.replace(uri, QStringLiteral("\\1") + kMask + QStringLiteral("\\2"));
    // password=value, password = 'value', PASSWORD=value (parameter lines)
    static const QRegularExpression keyValue(
        QStringLiteral("(\\b(?:password|passwd|pwd|senha)\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|"
                       "\"[^\"]*\"|[^\\s&;,)]+)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(keyValue, QStringLiteral("\\1") + kMask);
    // SET ROLE name IDENTIFIED BY password
    static const QRegularExpression identified(
        QStringLiteral("(\\bIDENTIFIED\\s+BY\\s+)(\"[^\"]*\"|'[^']*'|[^\\s;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(identified, QStringLiteral("\\1") + kMask);
    return out;
}

bool ErrorSequencer::canRunNow(const PendingError& error) const
{
    if (m_dialogShown)
        return false;
    // The list of inconsistencies is recorded and cleared as a whole: a second
    // one waits until the first is done. Ordinary errors raised by the
    // inconsistency window itself are shown over it.
    return !(error.path == ErrorPath::Inconsistencies && m_inconsistencies > 0);
}

bool ErrorSequencer::enqueue(PendingError error)
{
    if (int(m_queue.size()) >= kMaxQueued)
        return false;
    m_queue.push_back(std::move(error));
    return true;
}

std::optional<PendingError> ErrorSequencer::takeRunnable()
{
    if (m_queue.empty() || !canRunNow(m_queue.front()))
        return std::nullopt;
    PendingError e = std::move(m_queue.front());
    m_queue.pop_front();
    return e;
}

} // namespace norva::errors
