#pragma once

// Drives the module library as a host does: a real database session that
// writes the hand-over rows, the library loaded with dlopen, and the modal
// windows it opens recorded and closed with QTest events.

#include "backend.h"
#include "database.h"
#include "norva_module.h"
#include "testsupport.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

namespace norva::test {

// The module library, loaded with dlopen; LibExit and dlclose when it goes.
class LoadedModule
{
public:
    LoadedModule();
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    int dbSync(const NorvaDbHandle* handle) { return m_dbSync(nullptr, handle, nullptr); }
    int report(unsigned int modal) { return m_report(nullptr, modal); }
    int libExit()
    {
        m_exited = true;
        return m_libExit();
    }
    QString lastError() const { return QString::fromUtf8(m_lastError()); }
    // LibExit (when not called yet) and dlclose.
    void unload();

private:
    void* m_handle = nullptr;
    NorvaDBSyncFn m_dbSync = nullptr;
    NorvaReportFn m_report = nullptr;
    NorvaLibExitFn m_libExit = nullptr;
    NorvaLastErrorFn m_lastError = nullptr;
    bool m_exited = false;
};

// A scratch database on one backend and the host's session on it.
class HostSession
{
public:
    explicit HostSession(db::BackendKind kind);
    ~HostSession();

    bool isPostgres() const { return m_pg != nullptr; }
    // "SERVER NAME" of the database: a folder or a URI.
    QString server() const;
    QString user() const;
    const NorvaDbHandle* handle();
    db::Database& database() { return *m_db; }

    // Runs a statement (Oracle dialect) with :1, :2 ... bound in order.
    void exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row.
    QVariant value(const QString& sql);

    void writeRow(const QString& name, const QString& cValue, double nValue);
    // Hand-over rows "*BDE*" + name, in order.
    void handOver(const QStringList& lines);
    // Names of the rows of norva.norva_session this session sees, sorted.
    QStringList sessionRowNames();

    // Moves the server clock so that it is offset seconds ahead of the local
    // clock (behind when negative), whatever the server's time zone.
    void setServerClockAhead(qint64 offset);
    // Lets the module's SET ROLE enable role with password.
    void allowRole(const QString& role, const QString& password);

private:
    std::unique_ptr<SqliteFolder> m_lite;
    std::unique_ptr<PgDatabase> m_pg;
    std::unique_ptr<db::Database> m_db;
    QByteArray m_user;
    NorvaDbHandle m_handle{};
};

// What a modal window showed when it came up.
struct SeenWindow
{
    QString objectName;
    QString className;
    QString title;
    QString text; // a message box's text, or the error dialog's message
};

// While it exists, records every modal window that comes up and closes it:
// a message box through its default button, any other window with Escape.
// onShown runs first, with the window still open.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> onShown = {});
    QList<SeenWindow> seen;

private:
    void poll();
    QTimer m_timer;
    QPointer<QWidget> m_handled;
    std::function<void(QWidget*)> m_onShown;
};

// Warnings the process wrote while it exists.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    QStringList messages() const;
};

// The module's objects, found by name under the application.
QObject* moduleObject(const QString& name);
QStringList moduleParams();
int moduleLanguage();
// Report windows of the module (shown or hidden), in creation order.
QList<QWidget*> reportWindows();
int visibleReportWindows();

// Waits until the clock is early in a second, so that a server read and a
// local read that follow fall within the same second.
void waitForFreshSecond();

} // namespace norva::test
