/*
 * Lets tests act as a host for the module library. LoadedModule opens the library and resolves its
 * four exports. HostSession builds a scratch Postgres or SQLite database, writes the hand-over
 * rows and packs its connection into the handle that dbSync takes. ModalWatcher polls the event
 * loop to record and dismiss modal windows. WarningLog collects Qt warnings through a process-wide
 * message handler that shares global state with its free function.
 */
#include "moduletestsupport.h"

#include "query.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace norva::test {

// ---------------------------------------------------------------- LoadedModule

LoadedModule::LoadedModule()
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    m_handle = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    m_dbSync = reinterpret_cast<NorvaDBSyncFn>(dlsym(m_handle, "DBSync"));
    m_report = reinterpret_cast<NorvaReportFn>(
        dlsym(m_handle, "Ex_F_RMovimentacaoProdutosRastreabilidade"));
    m_libExit = reinterpret_cast<NorvaLibExitFn>(dlsym(m_handle, "LibExit"));
    m_lastError = reinterpret_cast<NorvaLastErrorFn>(dlsym(m_handle, "norvaLastError"));
    // All four exports must resolve; any null pointer makes construction throw.
    if (!m_dbSync || !m_report || !m_libExit || !m_lastError)
        throw std::runtime_error("the module library lacks an export");
}

LoadedModule::~LoadedModule()
{
    unload();
}

void LoadedModule::unload()
{
    if (!m_handle)
        return;
    // m_exited makes LibExit run at most once, even after a direct libExit() call; a nonzero
    // result becomes a non-fatal gtest failure carrying the module's last error.
    if (!m_exited) {
        m_exited = true;
        if (m_libExit() != 0)
            ADD_FAILURE() << "LibExit: " << m_lastError();
    }
    dlclose(m_handle);
    // A null handle makes a second unload, such as the destructor's after an explicit call, return
    // at once.
    m_handle = nullptr;
}

// ----------------------------------------------------------------- HostSession

HostSession::HostSession(db::BackendKind kind)
{
    m_db = std::make_unique<db::Database>();
    m_db->setDatabaseName(QStringLiteral("Host"));
    if (kind == db::BackendKind::Postgres) {
        m_pg = std::make_unique<PgDatabase>(true);
        m_db->attachConnection(db::openPostgres(m_pg->uri(), {}, {}));
        // On Postgres the user is whatever the server reports for this session.
        m_user = value(QStringLiteral("select session_user from dual")).toString().toUtf8();
    } else {
        m_lite = std::make_unique<SqliteFolder>(true);
        // SQLite has no server login, so a fixed name is both stored and passed when opening.
        m_user = "NORVA";
        m_db->attachConnection(db::openSqlite(m_lite->path(), QString::fromUtf8(m_user), false));
    }
}

HostSession::~HostSession()
{
    // Releases the connection explicitly before the scratch database members are destroyed.
    m_db.reset();
}

QString HostSession::server() const
{
    return m_pg ? m_pg->uri() : m_lite->path();
}

QString HostSession::user() const
{
    return QString::fromUtf8(m_user);
}

const NorvaDbHandle* HostSession::handle()
{
    // Rebuilt on each call from the current native connection; the user field points into m_user,
    // so the returned pointer is only usable while this session lives.
    m_handle = NorvaDbHandle{NORVA_DB_HANDLE_MAGIC, m_pg ? NORVA_DB_POSTGRES : NORVA_DB_SQLITE,
                             m_db->connection().nativeHandle(), m_user.constData()};
    return &m_handle;
}

void HostSession::exec(const QString& sql, const QVariantList& values)
{
    db::Query q(m_db.get());
    q.setSqlText(sql);
    // Placeholders are bound by position: values[0] goes to ":1", values[1] to ":2".
    for (int i = 0; i < values.size(); ++i)
        q.paramByName(QString::number(i + 1)).setValue(values[i]);
    q.execSql();
}

QVariant HostSession::value(const QString& sql)
{
    db::Query q(m_db.get());
    q.setSqlText(sql);
    q.open();
    // An empty result gives an invalid QVariant rather than an error.
    return q.eof() ? QVariant() : q.field(0).value();
}

void HostSession::writeRow(const QString& name, const QString& cValue, double nValue)
{
    exec(QStringLiteral("insert into norva.norva_session (name, c_value, n_value) values (:1, :2, "
                        ":3)"),
         {name, cValue, nValue});
}

void HostSession::handOver(const QStringList& lines)
{
    int order = 0;
    // "LANGUAGE=1" as the first line becomes name "*BDE*LANGUAGE", c_value "1", n_value 1; "A=B=C"
    // keeps "B=C" as the value, and a line without '=' gets an empty value.
    for (const QString& line : lines)
        writeRow(QStringLiteral("*BDE*") + line.section(u'=', 0, 0), line.section(u'=', 1),
                 ++order);
}

QStringList HostSession::sessionRowNames()
{
    db::Query q(m_db.get());
    q.setSqlText(QStringLiteral("select name from norva.norva_session order by name"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.field(0).asString();
    return names;
}

void HostSession::setServerClockAhead(qint64 offset)
{
    // Zeroing the offset first makes the sysdate read below show the server's unshifted clock.
    exec(QStringLiteral("update norva.relogio_servidor set deslocamento_segundos = 0"));
    const QDateTime server = value(QStringLiteral("select sysdate from dual")).toDateTime();
    const QDateTime local = QDateTime::currentDateTime();
    // Reads each date-time's calendar fields as if UTC, so subtracting compares wall-clock
    // readings whatever their zones.
    const auto wall = [](const QDateTime& d) {
        return QDateTime(d.date(), d.time(), Qt::UTC).toSecsSinceEpoch();
    };
    // The zones of the server and of this process differ by whole quarters.
    const qint64 zone = qRound64(double(wall(server) - wall(local)) / 900.0) * 900;
    // Example: server wall time 03:00:05 against local 00:00:04 differs by 10801 s, rounding to
    // zone 10800; offset 60 then stores -10740.
    exec(QStringLiteral("update norva.relogio_servidor set deslocamento_segundos = :1"),
         {QVariant::fromValue<qlonglong>(offset - zone)});
}

void HostSession::allowRole(const QString& role, const QString& password)
{
    // Stores the lowercase hex SHA-256 of the password's UTF-8 bytes.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
    exec(QStringLiteral("insert into norva.papel_sessao (nome_papel, hash_senha) values (:1, :2)"),
         {role, hash});
}

// ---------------------------------------------------------------- ModalWatcher

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> onShown) : m_onShown(std::move(onShown))
{
    // Polling runs from the event loop, so windows are seen only while a loop runs, such as a
    // modal exec.
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

void ModalWatcher::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    // m_handled is a QPointer, so once the handled window is deleted it reads as null and the next
    // window counts as new.
    if (!w || w == m_handled || !w->isVisible())
        return;
    m_handled = w;
    auto* box = qobject_cast<QMessageBox*>(w);
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    seen.append({w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                 w->windowTitle(),
                 box    ? box->text()
                 : memo ? memo->toPlainText()
                        : QString()});
    // Runs before the window is answered, while it is still open for inspection.
    if (m_onShown)
        m_onShown(w);
    if (box) {
        QAbstractButton* button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().front();
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QTest::keyClick(w, Qt::Key_Escape);
        // Report windows do not close on Escape: they close as "&Sair" does.
        if (w->isVisible())
            w->close();
    }
}

// ------------------------------------------------------------------ WarningLog

namespace {

QMutex g_logMutex;
QStringList g_log;
// The previously installed handler, chained so output still reaches it and restored by the
// destructor.
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only warnings are recorded; every message type is still passed on.
    if (type == QtWarningMsg) {
        QMutexLocker lock(&g_logMutex);
        g_log << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

WarningLog::WarningLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
    // Clearing under the lock drops anything kept from an earlier log.
    g_previous = qInstallMessageHandler(collect);
}

WarningLog::~WarningLog()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QStringList WarningLog::messages() const
{
    QMutexLocker lock(&g_logMutex);
    // Returns a copy taken under the lock, so other threads may keep writing.
    return g_log;
}

// ------------------------------------------------------------ module objects

QObject* moduleObject(const QString& name)
{
    // Searches all descendants of the application object; with no application, null.
    return QCoreApplication::instance() ? QCoreApplication::instance()->findChild<QObject*>(name)
                                        : nullptr;
}

QStringList moduleParams()
{
    QObject* dm = moduleObject(QStringLiteral("DataModule_Library"));
    // "?" marks a missing data module, unlike an empty parameter list.
    return dm ? dm->property("databaseParams").toStringList() : QStringList{QStringLiteral("?")};
}

int moduleLanguage()
{
    QObject* d = moduleObject(QStringLiteral("siLangDispatcher_Main"));
    // -1 when the dispatcher is not found.
    return d ? d->property("activeLanguage").toInt() : -1;
}

QList<QWidget*> reportWindows()
{
    QList<QWidget*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_RMovimentacaoProdutosRastreabilidade"))
            list << w;
    return list;
}

int visibleReportWindows()
{
    int n = 0;
    for (QWidget* w : reportWindows())
        n += w->isVisible() ? 1 : 0;
    return n;
}

void waitForFreshSecond()
{
    // Sleeps in 20 ms steps until the millisecond part is at most 300, leaving about 700 ms before
    // the second changes.
    while (QTime::currentTime().msec() > 300)
        QThread::msleep(20);
}

} // namespace norva::test
