#pragma once

#include "norva/norva_db_handle.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norva::db {

class Connection;
class Query;

// A named database connection with a parameter list of NAME=VALUE lines.
//
// It either adopts a host's open handle, which it only lets go and never
// closes, or connects by itself from its parameters: "SERVER NAME" is a
// folder (the embedded database) or a postgresql:// URI, "USER NAME" the
// user; the password comes from setPassword() or the "PASSWORD" line. The
// after-connect hook runs only when it connects by itself.
class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    QString databaseName() const { return m_name; }
    void setDatabaseName(const QString& name);

    QStringList params() const { return m_params; }
    // Replaces the whole list; refused while a handle is adopted.
    void setParams(const QStringList& lines);
    // Value of the first line whose name matches without regard to case;
    // an empty text when there is none.
    QString paramValue(const QString& name) const;
    bool hasParam(const QString& name) const;

    // Password for connections opened by this object; never logged.
    void setPassword(const QString& password) { m_password = password; }

    void setAfterConnect(std::function<void(Database&)> hook) { m_afterConnect = std::move(hook); }

    // Uses the host's handle. Closes the data sets and any own connection first.
    void adoptHandle(const NorvaDbHandle* handle);
    // Lets an adopted handle go (it stays open for its owner).
    void releaseHandle();
    bool isHandleAdopted() const;

    // Connects from the parameter list and runs the after-connect hook.
    void open();
    // Closes the data sets and the connection (an adopted handle is let go).
    void close();
    bool isConnected() const { return m_conn != nullptr; }

    // Closes every query open on this connection.
    void closeDataSets();

    // The live connection; connects from the parameters when needed.
    Connection& connection();

    // Wraps a connection made elsewhere (tools and tests).
    void attachConnection(std::unique_ptr<Connection> conn);

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // The connection registered under name, compared without regard to case.
    static Database* find(const QString& name);

private:
    friend class Query;
    void registerQuery(Query* q);
    void unregisterQuery(Query* q);

    QString m_name = QStringLiteral("Data_Base");
    QStringList m_params;
    QString m_password;
    std::function<void(Database&)> m_afterConnect;
    std::unique_ptr<Connection> m_conn;
    QList<Query*> m_queries;
    bool m_connecting = false;
};

} // namespace norva::db
