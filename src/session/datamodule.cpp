/*
 * Builds the session module, which owns the library's database connection, language dispatcher,
 * widget-kit localizer and Qt translations, and holds the session role settings. The constructor
 * first wires the dispatcher to the Qt translations and the localizer. It then configures
 * Database1 from the environment, gives it Database1AfterConnect as its after-connect handler,
 * reads the role, and finally loads the translation file through DataModuleCreate. The handler
 * enables the role, sets the server's conventions and picks a company. LeParametrosSessao and
 * SetEmpresa run their statements on Database1.
 */
#include "datamodule.h"

#include "connectionsettings.h"
#include "database.h"
#include "errors.h"
#include "formatsettings.h"
#include "langdispatcher.h"
#include "localizer.h"
#include "qttranslations.h"
#include "query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace norva {

// The destructor clears this only while it points at the module being destroyed, so destroying
// another module leaves it in place.
TDataModule_Library* DataModule_Library = nullptr;

namespace {

// A quoted identifier, so that the setting is taken as one name whatever it
// holds.
QString quotedName(QString text)
{
    // Every double quote is doubled, so a"b becomes "a""b" and cannot close the identifier early.
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

SessionRoleSettings SessionRoleSettings::fromEnvironment()
{
    SessionRoleSettings s;
    s.SessionRoleName = qEnvironmentVariable("NORVA_SESSION_ROLE");
    s.SessionRolePassword = qEnvironmentVariable("NORVA_SESSION_ROLE_PASSWORD");
    const QString file = qEnvironmentVariable("NORVA_SESSION_ROLE_PASSWORD_FILE");
    // The variable takes precedence over the file. The file is read only when the variable is
    // empty, and then only its first line, trimmed. A file that cannot be opened leaves the
    // password empty, with no error.
    if (s.SessionRolePassword.isEmpty() && !file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            s.SessionRolePassword = QString::fromUtf8(f.readLine()).trimmed();
    }
    return s;
}

TDataModule_Library::TDataModule_Library(QObject* parent, ErrorSink creationErrors)
    : QObject(parent), Database1(new db::Database(this)),
      siLangDispatcher_Main(new LangDispatcher(this)), cxLocalizer(new Localizer(this)),
      qtTranslations(new QtTranslations(this))
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1->setObjectName(QStringLiteral("Database1"));
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));
    // Qt's texts follow the module's language from the start; the widget
    // kit's translation file, when there is one, keeps the last word.
    connect(siLangDispatcher_Main, &LangDispatcher::languageChanged, this, [this](int language) {
        qtTranslations->activate(language);
        if (cxLocalizer->isActive()) {
            cxLocalizer->setActive(false);
            cxLocalizer->setActive(true);
        }
    });
    // Applies the dispatcher's starting language, because languageChanged fires only on later
    // changes.
    qtTranslations->activate(siLangDispatcher_Main->activeLanguage());

    setUpDatabase(*Database1, ConnectionSettings::fromEnvironment());
    Database1->setAfterConnect([this](db::Database& d) { Database1AfterConnect(d); });
    // The hook reads m_role when it runs, so setSessionRole can still replace the role before a
    // connection is opened.
    m_role = SessionRoleSettings::fromEnvironment();

    try {
        DataModuleCreate();
    } catch (...) {
        if (creationErrors) {
            creationErrors(this, std::current_exception());
        } else {
            try {
                // Rethrown only to tell a std::exception apart from other exceptions.
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            } catch (...) {
            }
        }
    }
}

TDataModule_Library::~TDataModule_Library()
{
    if (DataModule_Library == this)
        DataModule_Library = nullptr;
}

QString TDataModule_Library::translationFilePath()
{
    // Without an application object, the folder is taken from /proc/self/exe, which exists on
    // Linux, resolved to the real executable's folder.
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString name = QStringLiteral("traducaodevexpress.ini");
    const QString beside = QDir(dir).filePath(name);
    // Installed programs lie in a folder of programs: the file then comes
    // from the package's data folder when none lies beside the program.
    const QString installed =
        QDir::cleanPath(QDir(dir).filePath(QStringLiteral(NORVA_DATA_FROM_BIN) + u'/' + name));
    // The file beside the program is used when it exists, and also when neither file exists;
    // DataModuleCreate then finds nothing and loads nothing. Only a file that exists solely in the
    // data folder is taken from there.
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = translationFilePath();
    if (!QFileInfo::exists(path))
        return;
    // A load error propagates to the constructor's catch.
    cxLocalizer->loadFromFile(path);
    // Index 1 is the file's second section. setLanguageIndex caps it at the last section, so a
    // file with a single section uses that one.
    cxLocalizer->setLanguageIndex(1);
    cxLocalizer->setActive(true);
}

QString TDataModule_Library::LeParametrosSessao()
{
    db::Query q(Database1);
    q.setSqlText(QStringLiteral(
        "select * from norva.norva_session where name like '*BDE*%' order by n_value"));
    q.open();
    QString text;
    while (!q.eof()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        text += name + u'=' + q.fieldByName(QStringLiteral("c_value")).asString() +
                QStringLiteral("\r\n");
        q.next();
    }
    q.close();
    // The rows are deleted after being read, so a second call finds none unless the host writes
    // them again.
    q.setSqlText(QStringLiteral("delete norva.norva_session where name like '*BDE*%'"));
    q.execSql();
    return text;
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    db::Query q(Database1);
    q.setSqlText(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setFloat(codigo_empresa);
    q.execSql();
}

void TDataModule_Library::Database1AfterConnect(db::Database& database)
{
    // Checked before any statement: a role name that is blank once trimmed stops the setup with
    // ConnectionError.
    if (m_role.SessionRoleName.trimmed().isEmpty())
        throw db::ConnectionError(
            QStringLiteral("O papel da sessão (SessionRoleName) não foi configurado: informe-o em "
                           "NORVA_SESSION_ROLE."),
            QStringLiteral("NVDB-ROLE"));
    db::Query q(&database);
    // Role and password go to the server as bound values; the text is only
    // held in memory and masked in any error.
    q.setSqlText(
        QStringLiteral("SET ROLE %1 IDENTIFIED BY %2")
            .arg(quotedName(m_role.SessionRoleName), quotedName(m_role.SessionRolePassword)));
    q.execSql();
    q.clearSql();

    q.setSqlText(QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
    q.execSql();

    bool ok = false;
    // DEFAULT COMPANY is parsed with the module's number format, and a missing or unparsable value
    // falls back to company 1. For example, "3" gives 3 and "" gives 1.
    double empresa = FormatSettings::current().parseNumber(
        database.paramValue(QStringLiteral("DEFAULT COMPANY")), &ok);
    if (!ok)
        empresa = 1;
    // Same call as SetEmpresa, but run on the database being connected rather than on Database1.
    q.setSqlText(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setFloat(empresa);
    q.execSql();
}

QStringList TDataModule_Library::databaseParams() const
{
    return Database1->params();
}

} // namespace norva
