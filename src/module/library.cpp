#include "library.h"

#include "abort.h"
#include "database.h"
#include "databasehelpers.h"
#include "datamodule.h"
#include "formatsettings.h"
#include "langdispatcher.h"
#include "libraryapplication.h"
#include "messagedlg.h"
#include "tf_erro.h"
#include "tf_pesquisaglobal.h"
#include "tf_pesquisaglobal2.h"
#include "tf_pesquisaglobal5.h"
#include "tf_pesquisaglobal5report.h"
#include "tf_rastreiorastreabilidade.h"
#include "tf_rmovimentacaoprodutosrastreabilidade.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QRegularExpression>
#include <QThread>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace norva::module {

namespace {

enum class Phase
{
    Loaded,   // shared objects exist
    Finished, // LibExit has run
    Failed    // the load-time step could not run
};

struct LibraryState
{
    QPointer<LibraryApplication> app;
    QApplication* ownApplication = nullptr; // created by the module, destroyed at unload
    Phase phase = Phase::Failed;
    QString failure;
    int modalCalls = 0;
};

LibraryState* g_state = nullptr;

// Arguments of a QApplication the module creates; they must outlive it.
int g_argc = 1;
char g_arg0[PATH_MAX] = "norva_rastreabilidade";
char* g_argv[] = {g_arg0, nullptr};

[[noreturn]] void refuse(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

// The module as the exports find it; refuses when it cannot work.
LibraryApplication& usableApplication()
{
    if (!g_state || g_state->phase == Phase::Failed)
        refuse(g_state ? g_state->failure
                       : QStringLiteral("O módulo não foi inicializado ao ser carregado."));
    if (g_state->phase == Phase::Finished)
        refuse(QStringLiteral("O módulo já foi finalizado por LibExit; carregue a biblioteca de "
                              "novo para usá-lo."));
    if (!g_state->app || !QCoreApplication::instance())
        refuse(QStringLiteral("O aplicativo Qt do processo foi destruído; o módulo não pode mais "
                              "abrir janelas."));
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        refuse(QStringLiteral("O módulo só pode ser chamado pela linha de execução da interface "
                              "do aplicativo."));
    return *g_state->app;
}

// Lines of a parameter text: CR LF, LF or CR end a line; the last line
// break ends the text without adding an empty line.
QStringList linesOf(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Date and time as written, to the second, without any time zone: the
// server's clock has whole seconds and no zone.
qint64 wallSeconds(const QDateTime& dt)
{
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC)
        .toSecsSinceEpoch();
}

// Qt ends the process when its platform cannot start; without any of these
// the default one cannot, so the module refuses to start instead.
bool hasWindowSystem()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

// The process's QApplication is going: the module's windows must go first,
// while the widget kit still works.
void applicationGoing()
{
    if (g_state)
        delete g_state->app.data();
}

void createApplicationArguments()
{
    const ssize_t n = ::readlink("/proc/self/exe", g_arg0, sizeof g_arg0 - 1);
    if (n > 0)
        g_arg0[n] = '\0';
}

} // namespace

void load() noexcept
{
    if (g_state)
        return;
    g_state = new LibraryState;
    try {
        QCoreApplication* core = QCoreApplication::instance();
        if (!core && !hasWindowSystem()) {
            g_state->failure = QStringLiteral(
                "Não há tela para as janelas do módulo: defina DISPLAY, WAYLAND_DISPLAY ou "
                "QT_QPA_PLATFORM (por exemplo offscreen).");
        } else if (!core) {
            createApplicationArguments();
            g_state->ownApplication = new QApplication(g_argc, g_argv);
        } else if (!qobject_cast<QApplication*>(core)) {
            g_state->failure =
                QStringLiteral("O aplicativo usa QCoreApplication; o módulo precisa de uma "
                               "QApplication para abrir janelas.");
        }
        if (g_state->failure.isEmpty()) {
            // The widget kit needs no deferred initialisation of its own.
            auto* app = new LibraryApplication(QCoreApplication::instance());
            g_state->app = app;
            F_PesquisaGlobal = app->own(new TF_PesquisaGlobal);
            F_PesquisaGlobal2 = app->own(new TF_PesquisaGlobal2);
            F_PesquisaGlobal5 = app->own(new TF_PesquisaGlobal5);
            F_PesquisaGlobal5Report = app->own(new TF_PesquisaGlobal5Report);
            F_Erro = app->own(new TF_Erro);
            DataModule_Library =
                new TDataModule_Library(app, [app](QObject* sender, std::exception_ptr error) {
                    app->handleException(sender, error);
                });
            FormatSettings::current().shortDatePattern = QStringLiteral("dd/mm/yyyy");
            qAddPostRoutine(applicationGoing);
            g_state->phase = Phase::Loaded;
        }
    } catch (const std::exception& e) {
        g_state->failure = QStringLiteral("O módulo não pôde ser inicializado: %1")
                               .arg(QString::fromUtf8(e.what()));
    } catch (...) {
        g_state->failure = QStringLiteral("O módulo não pôde ser inicializado.");
    }
    // Registered last, so that it runs before the destructors of everything
    // the library has built so far, on dlclose and at process exit alike.
    std::atexit(unload);
}

void unload() noexcept
{
    if (!g_state)
        return;
    qRemovePostRoutine(applicationGoing);
    try {
        delete g_state->app.data();
    } catch (...) {
    }
    if (g_state->ownApplication) {
        delete g_state->ownApplication;
        g_state->ownApplication = nullptr;
    }
    delete g_state;
    g_state = nullptr;
}

void dbSync(const NorvaDbHandle* handle)
{
    LibraryApplication& app = usableApplication();
    if (!DataModule_Library)
        refuse(QStringLiteral("O módulo de sessão não existe."));

    // 1. A QApplication has its window-system connection already.
    // 2. The error dialog becomes the exception handler.
    app.setExceptionHandler([](QObject* sender, const std::exception& error) {
        if (!F_Erro)
            throw std::runtime_error(error.what());
        F_Erro->Translate(sender, error);
    });
    db::Database& database = *DataModule_Library->Database1;
    // 3. An adopted handle is only let go; an own connection is closed.
    database.closeDataSets();
    database.close();
    // 4. to 8. The parameter list can only change while no handle is adopted.
    database.adoptHandle(handle);
    const QString params = DataModule_Library->LeParametrosSessao();
    database.releaseHandle();
    database.setParams(linesOf(params));
    database.adoptHandle(handle);
    // 9.
    bool ok = false;
    int language = database.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    if (!ok)
        language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void showReport(bool modal)
{
    LibraryApplication& app = usableApplication();
    QPointer<TF_RMovimentacaoProdutosRastreabilidade> window =
        app.own(new TF_RMovimentacaoProdutosRastreabilidade);
    F_RMovimentacaoProdutosRastreabilidade = window;

    // A failure here leaves the window, unshown, with the application object.
    const QDateTime server = DataHoraServidor();
    const QDateTime local = QDateTime::currentDateTime();

    if (!modal) {
        window->show();
        return;
    }

    struct DestroyWindow
    {
        LibraryApplication& app;
        QPointer<TF_RMovimentacaoProdutosRastreabilidade>& window;
        ~DestroyWindow() { app.destroyWindow(window.data()); }
    } destroyAfterwards{app, window};

    const qint64 difference = wallSeconds(local) - wallSeconds(server);
    if (difference > kServerClockTolerance || -difference > kServerClockTolerance) {
        showWarning(QStringLiteral("Data/hora do servidor é muito diferente do computador "
                                   "local."));
        abortSilently();
    }
    ++g_state->modalCalls;
    struct Count
    {
        int& calls;
        ~Count() { --calls; }
    } count{g_state->modalCalls};
    window->exec();
}

void showTrace(bool modal, const QByteArray& code)
{
    LibraryApplication& app = usableApplication();
    QPointer<TF_RastreioRastreabilidade> window = app.own(new TF_RastreioRastreabilidade);
    struct DestroyWindow
    {
        LibraryApplication& app;
        QPointer<TF_RastreioRastreabilidade>& window;
        bool modal;
        ~DestroyWindow()
        {
            if (modal)
                app.destroyWindow(window.data());
        }
    } destroyAfterwards{app, window, modal};
    window->edtCodigo->setText(QString::fromUtf8(code).trimmed());
    if (!window->edtCodigo->text().isEmpty())
        window->Rastrear();
    if (!modal) {
        window->show();
        return;
    }
    window->exec();
}

void finish()
{
    if (g_state && g_state->phase == Phase::Finished)
        return;
    // Nothing to destroy: the load failed, or the host's QApplication has
    // already taken the module's objects with it.
    if (!g_state || g_state->phase == Phase::Failed || !g_state->app) {
        if (g_state)
            g_state->phase = Phase::Finished;
        return;
    }
    LibraryApplication& app = usableApplication();
    if (g_state->modalCalls > 0 || QApplication::activeModalWidget())
        refuse(QStringLiteral("LibExit chamado com uma janela modal aberta; feche-a antes de "
                              "finalizar o módulo."));
    // Report windows use the session module's connection, which goes now.
    const int open = app.destroyReportWindows();
    if (open > 0)
        qWarning("LibExit: %d janela(s) do relatório ainda aberta(s) foram fechadas.", open);
    app.destroySharedObjects();
    // The handler was the error dialog's, which is gone.
    app.setExceptionHandler({});
    // The widget kit needs no finalisation of its own.
    g_state->phase = Phase::Finished;
}

} // namespace norva::module
