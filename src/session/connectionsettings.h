#pragma once

#include <QString>
#include <QStringList>

namespace norva {

namespace db {
class Database;
}

// Where the module's own connection goes when it connects by itself. None of
// these has a built-in value: they come from the environment
// (NORVA_SERVER_NAME, NORVA_USER_NAME, NORVA_DB_PASSWORD) or from the caller.
struct ConnectionSettings
{
    QString serverName;
    QString userName;
    QString password;

    static ConnectionSettings fromEnvironment();
};

// The parameter list of the connection "Data_Base" until the host hands over
// its own: the Oracle driver's settings, the target and user, and the default
// company. The password is not written into the list (its line stays empty);
// it goes to the connection apart, so that no listing of the parameters
// shows it.
QStringList initialDatabaseParams(const ConnectionSettings& settings);

// Names the connection "Data_Base" and gives it the initial parameters and
// the password.
void setUpDatabase(db::Database& database, const ConnectionSettings& settings);

// Opens a connection of a program run from scripts on a folder (embedded) or
// a postgresql:// address, with the password from NORVA_DB_PASSWORD and the
// session's date and number formats set after each connect.
void openTarget(db::Database& database, const QString& target);

} // namespace norva
