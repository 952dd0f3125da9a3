// norva-host: stands in for the suite's host application. It opens the
// database, hands its connection over to the report module, opens the report
// window and unloads the module again.

#include "backend.h"
#include "connectionsettings.h"
#include "database.h"
#include "demogenerator.h"
#include "errors.h"
#include "heap.h"
#include "norva_module.h"
#include "outputfile.h"
#include "query.h"
#include "target.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <cstdio>
#include <dlfcn.h>
#include <memory>

using namespace norva;

namespace {

// Messages go out with whatever looks like a password masked.
void say(const QString& text)
{
    std::fprintf(stderr, "norva-host: %s\n", db::maskSecrets(text).toLocal8Bit().constData());
}

bool isUri(const QString& target)
{
    return db::targetKind(target) == db::TargetKind::PostgresUri;
}

// The target as the hand-over rows may carry it: a URI loses its password.
QString withoutSecret(const QString& target)
{
    if (!isUri(target))
        return QDir(target).absolutePath();
    QUrl url(target);
    url.setPassword({});
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}

// The module library beside this program (the build folder), or else in the
// installed module folder, found from this program's own folder.
QString defaultModulePath()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("libnorva_rastreabilidade.so");
    const QString beside = bin.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(bin.filePath(QStringLiteral(NORVA_MODULE_FROM_BIN) + u'/' + name));
}

// With --create-demo, creates the embedded demo database when the folder
// does not exist or is empty; it appears there only when complete. Any other
// folder is left as it is: opening it refuses it unless it holds a complete
// database.
void ensureDemo(const QString& folder, const demo::Options& options)
{
    if (!demo::isNewFolder(folder))
        return;
    say(QStringLiteral("criando o banco de demonstração em %1 (%2 caixas)...")
            .arg(folder)
            .arg(options.boxes));
    demo::createFolder(folder, options);
}

// The loaded module; unloads it when it goes.
class ModuleLibrary
{
public:
    explicit ModuleLibrary(const QString& path)
    {
        m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_error = QString::fromLocal8Bit(dlerror());
            return;
        }
        dbSync = reinterpret_cast<NorvaDBSyncFn>(symbol("DBSync"));
        report =
            reinterpret_cast<NorvaReportFn>(symbol("Ex_F_RMovimentacaoProdutosRastreabilidade"));
        libExit = reinterpret_cast<NorvaLibExitFn>(symbol("LibExit"));
        // Newer than the three exports every module has: looked up without
        // failing the load.
        trace = reinterpret_cast<NorvaTraceFn>(dlsym(m_handle, "Ex_F_RastreioRastreabilidade"));
        lastError = reinterpret_cast<NorvaLastErrorFn>(symbol("norvaLastError"));
    }
    ~ModuleLibrary()
    {
        if (m_handle && dlclose(m_handle) != 0)
            say(QStringLiteral("dlclose: %1").arg(QString::fromLocal8Bit(dlerror())));
    }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    bool isLoaded() const { return m_handle && m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Reports a failed export; true when it succeeded.
    bool check(const char* what, int result) const
    {
        if (result == 0)
            return true;
        say(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lastError())));
        return false;
    }

    NorvaDBSyncFn dbSync = nullptr;
    NorvaReportFn report = nullptr;
    NorvaLibExitFn libExit = nullptr;
    NorvaTraceFn trace = nullptr;
    NorvaLastErrorFn lastError = nullptr;

private:
    void* symbol(const char* name)
    {
        void* s = dlsym(m_handle, name);
        if (!s && m_error.isEmpty())
            m_error = QStringLiteral("a biblioteca não exporta %1").arg(QLatin1String(name));
        return s;
    }
    void* m_handle = nullptr;
    QString m_error;
};

// For runs without a screen: saves a picture of the first module window that
// shows up and closes it.
class Snapshot : public QObject
{
public:
    Snapshot(const QString& file, QObject* parent) : QObject(parent), m_file(file)
    {
        m_timer.setInterval(150);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // True when a picture could not be saved.
    bool failed() const { return m_failed; }

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->isWindow())
                    w = t;
        }
        if (!w || w != m_seen) {
            m_seen = w; // let it paint once before taking the picture
            return;
        }
        try {
            OutputFile out(m_file);
            if (!w->grab().save(&out.device(), "PNG"))
                throw OutputError(
                    QStringLiteral("%1: %2").arg(m_file, out.device().errorString()).toStdString());
            out.commit();
            say(QStringLiteral("janela \"%1\" salva em %2").arg(w->windowTitle(), m_file));
        } catch (const OutputError& e) {
            say(QStringLiteral("não foi possível salvar %1").arg(QString::fromUtf8(e.what())));
            m_failed = true;
        }
        m_seen = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->done(QMessageBox::Ok);
        else
            w->close();
    }

    QString m_file;
    QTimer m_timer;
    QPointer<QWidget> m_seen;
    bool m_failed = false;
};

// Saves a picture to file through OutputFile; false (with a message) when it
// cannot be written.
bool savePicture(QWidget* w, const QString& file)
{
    try {
        OutputFile out(file);
        if (!w->grab().save(&out.device(), "PNG"))
            throw OutputError(
                QStringLiteral("%1: %2").arg(file, out.device().errorString()).toStdString());
        out.commit();
        say(QStringLiteral("janela \"%1\" salva em %2").arg(w->windowTitle(), file));
        return true;
    } catch (const OutputError& e) {
        say(QStringLiteral("não foi possível salvar %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// For runs without a screen: drives the report window as a person would.
// Saves its picture, clicks "&Visualiza" with the default filters and saves
// the preview once its first page shows, prints the run to a PDF file through
// "&Imprime" and the print dialog, and closes the window. Message boxes that
// come up are written to standard error, answered and count as a failure.
class DemoRun : public QObject
{
public:
    DemoRun(const QString& windowName, const QString& windowPicture, const QString& previewPicture,
            const QString& pdf)
        : m_windowName(windowName), m_windowPicture(windowPicture),
          m_previewPicture(previewPicture), m_pdf(pdf)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
        m_clock.start();
    }
    bool failed() const { return m_failed || m_step != Step::Done; }

private:
    enum class Step
    {
        Window,
        Preview,
        Print,
        Printing,
        Close,
        Done
    };

    static QWidget* named(const QString& name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    // Runs action from the event loop, outside this timer's handler: the
    // action may open a modal window whose loop must go on polling.
    void later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }
    void fail(const QString& why)
    {
        say(why);
        m_failed = true;
    }

    void poll()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            fail(QStringLiteral("mensagem: %1").arg(box->text()));
            box->done(QMessageBox::Ok);
            return;
        }
        // The module's error dialog: its text and the technical reason go to
        // standard error, it is closed, and the run counts as failed.
        if (QWidget* d = QApplication::activeModalWidget();
            d && d->objectName() == QLatin1String("F_Erro")) {
            const auto* memo = d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            fail(QStringLiteral("erro: %1 (%2)")
                     .arg(memo ? memo->toPlainText().simplified() : QString(),
                          d->property("sMensagemTecnica").toString()));
            if (m_step == Step::Printing)
                m_printFailed = true;
            static_cast<QDialog*>(d)->reject();
            return;
        }
        if (m_clock.elapsed() > 600000 && m_step != Step::Done) {
            fail(QStringLiteral("a execução não terminou em 10 minutos."));
            if (QWidget* w = named(QStringLiteral("F_Preview")))
                w->close();
            m_step = Step::Close;
        }
        QWidget* window = named(m_windowName);
        switch (m_step) {
        case Step::Window:
            if (!window)
                return;
            if (!m_painted) { // let it paint once first
                m_painted = true;
                return;
            }
            if (!m_windowPicture.isEmpty() && !savePicture(window, m_windowPicture))
                m_failed = true;
            m_step = Step::Preview;
            if (!m_previewPicture.isEmpty()) {
                say(QStringLiteral("visualizando o relatório com os filtros iniciais..."));
                later([window] { click(window, "B_Visualiza"); });
            }
            return;
        case Step::Preview:
            if (!m_previewPicture.isEmpty()) {
                QWidget* preview = named(QStringLiteral("F_Preview"));
                auto* status =
                    preview ? preview->findChild<QLabel*>(QStringLiteral("L_Status")) : nullptr;
                if (!status || !(status->text().startsWith(QStringLiteral("Página")) ||
                                 status->text().startsWith(QStringLiteral("Calculando"))))
                    return;
                if (!savePicture(preview, m_previewPicture))
                    m_failed = true;
                preview->close();
            }
            m_step = Step::Print;
            return;
        case Step::Print:
            if (named(QStringLiteral("F_Preview")) || !window)
                return;
            if (m_pdf.isEmpty()) {
                m_step = Step::Close;
                return;
            }
            if (auto* dialog = window->findChild<QPrintDialog*>(QStringLiteral("PrintDialog1")))
                dialog->printer()->setOutputFileName(QFileInfo(m_pdf).absoluteFilePath());
            say(QStringLiteral("imprimindo o relatório em %1...").arg(m_pdf));
            m_step = Step::Printing;
            later([window] { click(window, "B_Imprime"); });
            return;
        case Step::Printing:
            if (auto* d = QApplication::activeModalWidget();
                d && d->objectName() == QLatin1String("ppPrintDialog")) {
                static_cast<QDialog*>(d)->accept();
                return;
            }
            if (window && isRunning(window))
                return;
            // A failed print has shown the error dialog (and failed the run);
            // the file may then be the old one, which stays.
            if (m_printFailed || !QFileInfo::exists(m_pdf))
                fail(QStringLiteral("o PDF %1 não foi gravado.").arg(m_pdf));
            else
                say(QStringLiteral("relatório impresso em %1").arg(m_pdf));
            m_step = Step::Close;
            return;
        case Step::Close:
            if (window)
                later([window] { window->close(); });
            m_step = Step::Done;
            m_timer.stop();
            return;
        case Step::Done:
            return;
        }
    }

    static void click(QWidget* window, const char* name)
    {
        if (auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            b->click();
    }
    static bool isRunning(QWidget* window)
    {
        QObject* run = window->findChild<QObject*>(QStringLiteral("ReportWindowRun"));
        return run && run->property("running").toBool();
    }

    QString m_windowName;
    QString m_windowPicture;
    QString m_previewPicture;
    QString m_pdf;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Step m_step = Step::Window;
    bool m_painted = false;
    bool m_failed = false;
    bool m_printFailed = false;
};

bool anyWindowVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

// The command line, read before the application's window system starts: help
// and bad options work without a display.
struct HostOptions
{
    bool modal = true;
    QString target;
    QString user;
    QString language;
    QString company;
    QString module;
    QString snapshot;
    QString previewSnapshot;
    QString pdf;
    bool traceSet = false; // --trace: the trace window instead of the report window
    QString trace;
    bool createDemo = false; // demo data for a folder that does not exist or is empty
    demo::Options demo;
};

// Fills options; returns -1 to go on, or the exit code (0 after --help,
// 2 for bad input, with a message).
int readOptions(const QStringList& arguments, HostOptions& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens the report \"Movimentação de Produtos por Rastreabilidade\" through the module "
        "library, as the suite's host application does.\n"
        "The database password of a postgresql:// target comes from NORVA_DB_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("Embedded database folder (a complete database; see --create-demo) or "
                       "postgresql:// URI. Default: demo-db."),
        QStringLiteral("TARGET"), QStringLiteral("demo-db"));
    const QCommandLineOption userOption(
        QStringLiteral("user"),
        QStringLiteral("Database user (default NORVA on the embedded database, the URI's user "
                       "on PostgreSQL)."),
        QStringLiteral("NAME"));
    const QCommandLineOption languageOption(
        QStringLiteral("language"),
        QStringLiteral("LANGUAGE handed over: 1 Portuguese, 2 Spanish, 3 English (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption companyOption(
        QStringLiteral("company"), QStringLiteral("DEFAULT COMPANY handed over (default 1)."),
        QStringLiteral("CODE"), QStringLiteral("1"));
    const QCommandLineOption modalOption(QStringLiteral("modal"),
                                         QStringLiteral("Open the report window modally "
                                                        "(default)."));
    const QCommandLineOption nonModalOption(
        QStringLiteral("non-modal"),
        QStringLiteral("Open the report window non-modally and run until it is closed."));
    const QCommandLineOption moduleOption(
        QStringLiteral("module"),
        QStringLiteral("Module library (default libnorva_rastreabilidade.so beside this "
                       "program)."),
        QStringLiteral("PATH"));
    const QCommandLineOption createDemoOption(
        QStringLiteral("create-demo"),
        QStringLiteral("Create the embedded demo database when the --db folder does not exist or "
                       "is empty. Without it, and for any other folder, nothing is created."));
    const QCommandLineOption boxesOption(
        QStringLiteral("boxes"),
        QStringLiteral("Boxes of the demo database that --create-demo creates (default 20000)."),
        QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption snapshotOption(
        QStringLiteral("snapshot"),
        QStringLiteral("Save a picture of the first window the module shows to FILE (PNG) and "
                       "close it; for runs without a screen."),
        QStringLiteral("FILE"));
    const QCommandLineOption previewOption(
        QStringLiteral("preview-snapshot"),
        QStringLiteral("Click \"&Visualiza\" with the window's initial filters and save a "
                       "picture of the preview once its first page shows to FILE (PNG); for "
                       "runs without a screen."),
        QStringLiteral("FILE"));
    const QCommandLineOption pdfOption(
        QStringLiteral("pdf"),
        QStringLiteral("Print the report with the window's initial filters to FILE (PDF) "
                       "through \"&Imprime\" and the print dialog, then close the window; for "
                       "runs without a screen."),
        QStringLiteral("FILE"));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Open the recall trace window on a traceability code instead of the "
                       "report window (the picture options then show the trace)."),
        QStringLiteral("CODE"));
    parser.addOptions({dbOption, userOption, languageOption, companyOption, modalOption,
                       nonModalOption, moduleOption, createDemoOption, boxesOption, snapshotOption,
                       previewOption, pdfOption, traceOption});
    if (!parser.parse(arguments)) {
        say(parser.errorText());
        say(QStringLiteral("use --help para ver as opções."));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        const QByteArray help = parser.helpText().toLocal8Bit();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        say(QStringLiteral("argumento inesperado: %1")
                .arg(parser.positionalArguments().join(u' ')));
        return 2;
    }
    if (parser.isSet(modalOption) && parser.isSet(nonModalOption)) {
        say(QStringLiteral("escolha --modal ou --non-modal, não ambos."));
        return 2;
    }
    options.modal = !parser.isSet(nonModalOption);
    options.target = parser.value(dbOption);
    if (db::targetKind(options.target) == db::TargetKind::ConnectionString) {
        say(db::connectionStringMessage(options.target));
        return 2;
    }
    options.createDemo = parser.isSet(createDemoOption);
    if (isUri(options.target) && options.createDemo) {
        say(QStringLiteral("--create-demo vale só para pastas do banco embutido."));
        return 2;
    }
    bool ok = false;
    options.demo.boxes = parser.value(boxesOption).toLongLong(&ok);
    const QString demoProblem =
        ok ? demo::checkOptions(options.demo)
           : QStringLiteral("--boxes: número inválido: %1").arg(parser.value(boxesOption));
    if (!demoProblem.isEmpty()) {
        say(demoProblem);
        return 2;
    }
    options.user = parser.value(userOption);
    if (options.user.isEmpty())
        options.user =
            isUri(options.target) ? QUrl(options.target).userName() : QStringLiteral("NORVA");
    options.language = parser.value(languageOption);
    options.company = parser.value(companyOption);
    if (parser.isSet(moduleOption))
        options.module = parser.value(moduleOption);
    options.snapshot = parser.value(snapshotOption);
    if (parser.isSet(previewOption))
        options.previewSnapshot = parser.value(previewOption);
    if (parser.isSet(pdfOption))
        options.pdf = parser.value(pdfOption);
    options.traceSet = parser.isSet(traceOption);
    options.trace = parser.value(traceOption);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    HostOptions options;
    {
        // Without the window system, which needs a display.
        QCoreApplication parsing(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("norva-host"));
        const int code = readOptions(QCoreApplication::arguments(), options);
        if (code >= 0)
            return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("norva-host"));
    QApplication::setQuitOnLastWindowClosed(false);

    const bool modal = options.modal;
    const QString target = options.target;
    const bool postgres = isUri(target);
    const demo::Options demoOptions = options.demo;
    const QString user = options.user;

    // The host's own connection; it outlives the module, which is unloaded
    // first (declared after it).
    db::Database hostDb;
    hostDb.setDatabaseName(QStringLiteral("norva-host"));

    // 1. Load the library; its load-time step runs.
    const QString modulePath = !options.module.isEmpty() ? options.module : defaultModulePath();
    ModuleLibrary module(modulePath);
    if (!module.isLoaded()) {
        say(QStringLiteral("não foi possível carregar %1: %2").arg(modulePath, module.error()));
        return 1;
    }

    // 2. Open the database and write the hand-over rows: the parameters of
    // this connection (never its password), the language and the default
    // company.
    try {
        if (postgres) {
            hostDb.attachConnection(
                db::openPostgres(target, user, qEnvironmentVariable("NORVA_DB_PASSWORD")));
        } else {
            if (options.createDemo)
                ensureDemo(target, demoOptions);
            hostDb.attachConnection(db::openSqlite(target, user, false));
        }
        // The suite's login makes its company the connection's current one;
        // an adopted handle keeps it, so the report window opens on it.
        bool numeric = false;
        const double company = options.company.toDouble(&numeric);
        if (numeric) {
            db::Query setCompany(&hostDb);
            setCompany.setSqlText(
                QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"));
            setCompany.paramByName(QStringLiteral("empresa")).setFloat(company);
            setCompany.execSql();
        }
        ConnectionSettings settings;
        settings.serverName = withoutSecret(target);
        settings.userName = user;
        QStringList params;
        for (const QString& line : initialDatabaseParams(settings)) {
            const QString name = line.section(u'=', 0, 0);
            if (name == QLatin1String("PASSWORD") || name == QLatin1String("DEFAULT COMPANY"))
                continue;
            params << line;
        }
        params << QStringLiteral("DEFAULT COMPANY=") + options.company
               << QStringLiteral("LANGUAGE=") + options.language;
        db::Query insert(&hostDb);
        insert.setSqlText(QStringLiteral("insert into norva.norva_session (name, c_value, n_value) "
                                         "values (:name, :c_value, :n_value)"));
        int order = 0;
        for (const QString& line : std::as_const(params)) {
            insert.paramByName(QStringLiteral("name"))
                .setText(QStringLiteral("*BDE*") + line.section(u'=', 0, 0));
            insert.paramByName(QStringLiteral("c_value")).setText(line.section(u'=', 1));
            insert.paramByName(QStringLiteral("n_value")).setInteger(++order);
            insert.execSql();
        }
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DatabaseError*>(&e);
        say(dbError ? dbError->message() : QString::fromUtf8(e.what()));
        module.check("LibExit", module.libExit());
        return 1;
    }

    const QByteArray userName = user.toUtf8();
    const NorvaDbHandle handle{NORVA_DB_HANDLE_MAGIC,
                               postgres ? NORVA_DB_POSTGRES : NORVA_DB_SQLITE,
                               hostDb.connection().nativeHandle(), userName.constData()};

    std::unique_ptr<Snapshot> snapshot;
    std::unique_ptr<DemoRun> demoRun;
    if (!options.previewSnapshot.isEmpty() || !options.pdf.isEmpty())
        demoRun = std::make_unique<DemoRun>(
            options.traceSet ? QStringLiteral("F_RastreioRastreabilidade")
                             : QStringLiteral("F_RMovimentacaoProdutosRastreabilidade"),
            options.snapshot, options.previewSnapshot, options.pdf);
    else if (!options.snapshot.isEmpty())
        snapshot = std::make_unique<Snapshot>(options.snapshot, nullptr);

    // 3. Hand the connection over and open the report window.
    int status = 0;
    if (!module.check("DBSync", module.dbSync(nullptr, &handle, nullptr))) {
        status = 1;
    } else if (options.traceSet && !module.trace) {
        say(QStringLiteral("a biblioteca não exporta Ex_F_RastreioRastreabilidade"));
        status = 1;
    } else if (options.traceSet ? !module.check("Ex_F_RastreioRastreabilidade",
                                                module.trace(nullptr, modal ? 1u : 0u,
                                                             options.trace.toUtf8().constData()))
                                : !module.check("Ex_F_RMovimentacaoProdutosRastreabilidade",
                                                module.report(nullptr, modal ? 1u : 0u))) {
        status = 1;
    } else if (!modal) {
        // The host's message loop runs the window until it is closed.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [] {
            if (!anyWindowVisible())
                QCoreApplication::quit();
        });
        watch.start(200);
        QApplication::exec();
    }
    if (snapshot && snapshot->failed())
        status = 1;
    if (demoRun && demoRun->failed())
        status = 1;
    snapshot.reset();
    demoRun.reset();

    // 4. Finish; the library is unloaded when module goes.
    if (!module.check("LibExit", module.libExit()))
        status = 1;
    return status;
}
