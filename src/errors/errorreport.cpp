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
    return kindText(ErrorKind::ConnectionLost, 1);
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

ErrorKind kindOf(const QString& code, const QString& message)
{
    const QString m = message.toLower();
    // Passwords: PostgreSQL's authentication codes, a refused login reported
    // while connecting, and a role's password refused (ORA-01979).
    if (code == QLatin1String("28P01") || code == QLatin1String("28000") ||
        m.contains(QLatin1String("password authentication failed")) ||
        m.contains(QLatin1String("ora-01979")) || m.contains(QLatin1String("no password supplied")))
        return ErrorKind::WrongPassword;
    if (code == QLatin1String("42501") || m.contains(QLatin1String("permission denied")) ||
        m.contains(QLatin1String("permissão negada")))
        return ErrorKind::NoPermission;
    if (code == QLatin1String("NVDB-NOTFOUND") || code == QLatin1String("NVDB-INCOMPLETE"))
        return ErrorKind::MissingFile;
    // SQLite's extended result codes: the primary code is the low byte.
    bool numeric = false;
    const int rc = code.size() <= 4 ? code.toInt(&numeric) : 0;
    if (numeric) {
        constexpr int kPerm = 3;
        constexpr int kReadOnly = 8;
        constexpr int kReadOnlyDbMoved = 8 | (4 << 8);
        constexpr int kCorrupt = 11;
        constexpr int kCantOpen = 14;
        constexpr int kAuth = 23;
        constexpr int kNotADb = 26;
        const int primary = rc & 0xFF;
        if (primary == kCorrupt || primary == kNotADb)
            return ErrorKind::DamagedFile;
        if (rc == kReadOnlyDbMoved)
            return ErrorKind::MissingFile;
        if (primary == kPerm || primary == kAuth || primary == kReadOnly)
            return ErrorKind::NoPermission;
        if (primary == kCantOpen)
            return ErrorKind::MissingFile;
    }
    if (isConnectionLost(code, message))
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

ErrorKind kindOf(const std::exception& error)
{
    const auto* e = dynamic_cast<const db::DatabaseError*>(&error);
    if (!e)
        return ErrorKind::Other;
    const ErrorKind kind = kindOf(e->code(), e->message());
    if (kind == ErrorKind::Other && dynamic_cast<const db::ConnectionError*>(&error))
        return ErrorKind::ConnectionLost;
    return kind;
}

namespace {

struct KindText
{
    ErrorKind kind;
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

const KindText kKindTexts[] = {
    {ErrorKind::DamagedFile,
     u"O arquivo do banco de dados está danificado e não pode ser lido.\nNão continue usando "
     u"este banco: restaure a cópia de segurança mais recente ou chame o suporte.",
     u"El archivo de la base de datos está dañado y no se puede leer.\nNo siga usando esta "
     u"base: restaure la copia de seguridad más reciente o llame al soporte.",
     u"The database file is damaged and cannot be read.\nStop using this database: restore the "
     u"latest backup or call support."},
    {ErrorKind::MissingFile,
     u"O arquivo do banco de dados não foi encontrado ou está incompleto.\nVerifique se a pasta "
     u"do banco está no lugar e completa (ou restaure a cópia de segurança) e entre novamente.",
     u"El archivo de la base de datos no se encontró o está incompleto.\nCompruebe que la "
     u"carpeta de la base está en su lugar y completa (o restaure la copia de seguridad) y "
     u"vuelva a entrar.",
     u"The database file was not found or is incomplete.\nCheck that the database folder is in "
     u"place and complete (or restore the backup) and sign in again."},
    {ErrorKind::NoPermission,
     u"Você não tem permissão para acessar estes dados.\nPeça ao administrador do sistema a "
     u"permissão necessária.",
     u"No tiene permiso para acceder a estos datos.\nPida al administrador del sistema el "
     u"permiso necesario.",
     u"You do not have permission to access this data.\nAsk the system administrator for the "
     u"permission you need."},
    {ErrorKind::ConnectionLost,
     u"A conexão com o banco de dados foi perdida e a operação não foi concluída.\nSaia do "
     u"sistema e entre novamente. Se o problema continuar, chame o suporte.",
     u"Se perdió la conexión con la base de datos y la operación no se completó.\nSalga del "
     u"sistema y vuelva a entrar. Si el problema continúa, llame al soporte.",
     u"The connection to the database was lost and the operation was not completed.\nSign out "
     u"and sign in again. If the problem continues, call support."},
    {ErrorKind::WrongPassword,
     u"O usuário ou a senha do banco de dados não foram aceitos.\nVerifique o usuário e a senha "
     u"(maiúsculas e minúsculas contam) e tente de novo; se continuar, chame o administrador.",
     u"El usuario o la contraseña de la base de datos no fueron aceptados.\nCompruebe el "
     u"usuario y la contraseña (mayúsculas y minúsculas cuentan) e inténtelo de nuevo; si "
     u"continúa, llame al administrador.",
     u"The database user or password was not accepted.\nCheck the user and the password "
     u"(upper and lower case count) and try again; if it goes on, call the administrator."},
};

QString inLanguage(const char16_t* pt, const char16_t* es, const char16_t* en, int language)
{
    return QString::fromUtf16(language == 2 ? es : language == 3 ? en : pt);
}

QString crlf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

} // namespace

QString kindText(ErrorKind kind, int language)
{
    for (const KindText& t : kKindTexts)
        if (t.kind == kind)
            return inLanguage(t.pt, t.es, t.en, language);
    return {};
}

ErrorDialogTexts errorDialogTexts(int language)
{
    return {inLanguage(u"Mensagem", u"Mensaje", u"Message", language),
            inLanguage(u"&OK", u"&OK", u"&OK", language),
            inLanguage(u"Copiar informações técnicas", u"Copiar información técnica",
                       u"Copy technical details", language),
            inLanguage(u"Fechar", u"Cerrar", u"Close", language)};
}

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
