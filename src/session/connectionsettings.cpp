/*
 * Builds and applies the settings of the connection "Data_Base". fromEnvironment reads server,
 * user and password from environment variables. setUpDatabase names the connection, hands it the
 * list from initialDatabaseParams and gives the password apart through setPassword. openTarget
 * sets only a server name, reads the password from the environment again, installs an
 * after-connect hook that runs a stored procedure, then opens the connection.
 */
#include "connectionsettings.h"

#include "database.h"
#include "query.h"

namespace norva {

ConnectionSettings ConnectionSettings::fromEnvironment()
{
    ConnectionSettings s;
    // An unset variable gives an empty string, and nothing here checks for that.
    s.serverName = qEnvironmentVariable("NORVA_SERVER_NAME");
    s.userName = qEnvironmentVariable("NORVA_USER_NAME");
    s.password = qEnvironmentVariable("NORVA_DB_PASSWORD");
    return s;
}

QStringList initialDatabaseParams(const ConnectionSettings& settings)
{
    // The PASSWORD line stays empty, and the password goes through setPassword instead.
    return {
        QStringLiteral("SERVER NAME=") + settings.serverName,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + settings.userName,
        QStringLiteral("PASSWORD="),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

void setUpDatabase(db::Database& database, const ConnectionSettings& settings)
{
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams(initialDatabaseParams(settings));
    database.setPassword(settings.password);
}

void openTarget(db::Database& database, const QString& target)
{
    // The password is taken from NORVA_DB_PASSWORD directly and not from a ConnectionSettings.
    database.setParams({QStringLiteral("SERVER NAME=") + target});
    database.setPassword(qEnvironmentVariable("NORVA_DB_PASSWORD"));
    database.setAfterConnect([](db::Database& d) {
        // The query is local to the hook and lives only for this one call.
        db::Query q(&d);
        q.setSqlText(QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
        q.execSql();
    });
    database.open();
}

} // namespace norva
