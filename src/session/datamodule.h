#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace norva {

namespace db {
class Database;
}
class LangDispatcher;
class Localizer;
class QtTranslations;

// The database role that a connection opened by the module enables. Neither
// value is built in: SessionRoleName comes from NORVA_SESSION_ROLE, and
// SessionRolePassword from NORVA_SESSION_ROLE_PASSWORD or, to keep it out of
// the environment, from the first line of the file that
// NORVA_SESSION_ROLE_PASSWORD_FILE names. The password is never logged or
// shown.
struct SessionRoleSettings
{
    QString SessionRoleName;
    QString SessionRolePassword;

    static SessionRoleSettings fromEnvironment();
};

// The session module: the module's one database connection "Data_Base"
// (Database1), the hand-over of connection parameters from the host, the
// preparation of a connection the module opens by itself, the language
// dispatcher and the widget kit's localiser.
class TDataModule_Library : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList databaseParams READ databaseParams)
public:
    // Receives an error of the creation step (an unreadable translation
    // file); without one it is written to standard error. The module is
    // created all the same.
    using ErrorSink = std::function<void(QObject* sender, std::exception_ptr error)>;

    explicit TDataModule_Library(QObject* parent = nullptr, ErrorSink creationErrors = {});
    ~TDataModule_Library() override;

    db::Database* const Database1;
    LangDispatcher* const siLangDispatcher_Main;
    Localizer* const cxLocalizer;
    // Qt's own dialogs and menus in the dispatcher's language.
    QtTranslations* const qtTranslations;

    void setSessionRole(const SessionRoleSettings& settings) { m_role = settings; }

    // Reads the hand-over rows the host left in norva.norva_session ("*BDE*"
    // followed by a parameter name, in n_value order) as NAME=VALUE lines,
    // each ended by CR LF, and deletes them.
    QString LeParametrosSessao();

    // Makes codigo_empresa the session's current company.
    void SetEmpresa(double codigo_empresa);

    // Prepares a connection the module opened by itself: the session role,
    // the server's date conventions and the current company ("DEFAULT
    // COMPANY" of the parameter list, 1 when missing or not a number).
    void Database1AfterConnect(db::Database& database);

    // Loads the widget kit's translations from "traducaodevexpress.ini" beside
    // the host executable, when the file exists.
    void DataModuleCreate();

    // Where DataModuleCreate looks for the translation file.
    static QString translationFilePath();

    QStringList databaseParams() const;

private:
    SessionRoleSettings m_role;
};

// The session module of the loaded library, while it exists.
extern TDataModule_Library* DataModule_Library;

} // namespace norva
