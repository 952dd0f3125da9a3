// The module library as a host drives it: loaded with dlopen, handed a real
// connection on each backend, its windows driven on the offscreen platform.

#include "moduletestsupport.h"
#include "qtenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::test;

namespace {

// The host's QApplication, created before the module is loaded.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment<QApplication>);

const QString kClockWarning =
    QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

class ModuleTest : public ::testing::TestWithParam<db::BackendKind>
{
protected:
    void SetUp() override { host = std::make_unique<HostSession>(GetParam()); }
    void TearDown() override
    {
        module.reset();
        host.reset();
    }
    void load() { module = std::make_unique<LoadedModule>(); }
    void sync()
    {
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
    }
    QString title(QWidget* w) const { return w ? w->windowTitle() : QStringLiteral("<none>"); }

    std::unique_ptr<HostSession> host;
    std::unique_ptr<LoadedModule> module;
};

} // namespace

TEST_P(ModuleTest, HandOverRowsReplaceTheParameterListAndAreDeleted)
{
    load();
    // The initial list until the first DBSync.
    EXPECT_TRUE(moduleParams().contains(QStringLiteral("NET PROTOCOL=TNS")));

    host->writeRow(QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("X"), 2);
    host->writeRow(QStringLiteral("*BDE*A*BDE*B"), QStringLiteral("v"), 1);
    host->writeRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 3);
    host->writeRow(QStringLiteral("*BDE*EMPTY"), QString(), 4);
    // Rows whose names do not begin with "*BDE*" are neither read nor deleted.
    host->writeRow(QStringLiteral("x*BDE*Y"), QStringLiteral("no"), 0);
    host->writeRow(QStringLiteral("*bde*LOWER"), QStringLiteral("no"), 0);
    host->writeRow(QStringLiteral(" *BDE*BLANK"), QStringLiteral("no"), 0);
    sync();

    EXPECT_EQ(moduleParams(),
              (QStringList{QStringLiteral("AB=v"), QStringLiteral("SERVER NAME=X"),
                           QStringLiteral("LANGUAGE=3"), QStringLiteral("EMPTY=")}));
    EXPECT_EQ(moduleLanguage(), 3);
    EXPECT_EQ(host->sessionRowNames(),
              (QStringList{QStringLiteral(" *BDE*BLANK"), QStringLiteral("*bde*LOWER"),
                           QStringLiteral("x*BDE*Y")}));
}

TEST_P(ModuleTest, EachDBSyncSetsTheLanguageAndOpenWindowsFollowIt)
{
    load();
    host->handOver({QStringLiteral("LANGUAGE=3")});
    sync();
    ASSERT_EQ(module->report(0), 0) << module->lastError().toStdString();
    ASSERT_EQ(reportWindows().size(), 1);
    QWidget* window = reportWindows().front();
    EXPECT_EQ(title(window), QStringLiteral("Product Movement by Traceability"));

    host->handOver({QStringLiteral("LANGUAGE=2")});
    sync();
    EXPECT_EQ(title(window), QStringLiteral("Movimiento de Productos por Trazabilidad"));

    // No rows at all: an empty list, and the language goes back to 1.
    sync();
    EXPECT_EQ(moduleParams(), QStringList());
    EXPECT_EQ(moduleLanguage(), 1);
    EXPECT_EQ(title(window), QStringLiteral("Movimentação de Produtos por Rastreabilidade"));
}

TEST_P(ModuleTest, LanguageValues)
{
    load();
    struct Case
    {
        const char* rows; // LANGUAGE value, or nullptr for no row
        int language;     // active afterwards
        bool warned;
    };
    const Case cases[] = {
        {"3", 3, false}, {"7", 3, true},      {"abc", 1, false}, {" 2 ", 2, false},
        {"0", 2, true},  {nullptr, 1, false}, {"2.0", 1, false}, {"-1", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows ? c.rows : "<none>");
        if (c.rows)
            host->handOver({QStringLiteral("LANGUAGE=") + QString::fromLatin1(c.rows)});
        WarningLog log;
        sync();
        EXPECT_EQ(moduleLanguage(), c.language);
        const bool warned =
            !log.messages().filter(QStringLiteral("siLangDispatcher_Main")).isEmpty();
        EXPECT_EQ(warned, c.warned) << log.messages().join(u'\n').toStdString();
    }
}

TEST_P(ModuleTest, ModalCallChecksTheServerClockBothWays)
{
    load();
    sync();
    struct Case
    {
        qint64 serverAhead;
        bool shown;
    };
    const qint64 h3 = 3 * 3600;
    const Case cases[] = {{h3, true}, {-h3, true}, {h3 + 1, false}, {-h3 - 1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverAhead);
        host->setServerClockAhead(c.serverAhead);
        ModalWatcher watcher;
        waitForFreshSecond();
        EXPECT_EQ(module->report(1), 0) << module->lastError().toStdString();
        ASSERT_EQ(watcher.seen.size(), 1);
        if (c.shown) {
            EXPECT_EQ(watcher.seen[0].objectName,
                      QStringLiteral("F_RMovimentacaoProdutosRastreabilidade"));
        } else {
            // The module's own warning, and then nothing: the silent abort
            // that ends the call reaches no handler.
            EXPECT_EQ(watcher.seen[0].className, QStringLiteral("QMessageBox"));
            EXPECT_EQ(watcher.seen[0].text, kClockWarning);
        }
        // The modal window is destroyed before the call returns.
        EXPECT_TRUE(reportWindows().isEmpty());
    }
}

TEST_P(ModuleTest, NonModalCallsMakeIndependentWindowsWithoutClockCheck)
{
    load();
    sync();
    host->setServerClockAhead(24 * 3600);
    ModalWatcher watcher;
    ASSERT_EQ(module->report(0), 0) << module->lastError().toStdString();
    const QList<QWidget*> first = reportWindows();
    ASSERT_EQ(first.size(), 1);
    // Only the lowest byte of the flag counts: 0x100 is not modal.
    ASSERT_EQ(module->report(0x100), 0) << module->lastError().toStdString();
    QList<QWidget*> both = reportWindows();
    ASSERT_EQ(both.size(), 2);
    both.removeAll(first.front());
    QWidget* second = both.front();
    EXPECT_TRUE(watcher.seen.isEmpty());
    EXPECT_EQ(visibleReportWindows(), 2);
    EXPECT_EQ(moduleObject(QStringLiteral("Application"))
                  ->property("F_RMovimentacaoProdutosRastreabilidade")
                  .value<QObject*>(),
              second);

    // Escape does not close a report window; "&Sair" does, and closing only
    // hides it: the window lives on with the application object.
    QTest::keyClick(first.front(), Qt::Key_Escape);
    EXPECT_TRUE(first.front()->isVisible());
    auto* sair = first.front()->findChild<QAbstractButton*>(QStringLiteral("B_Sair"));
    ASSERT_NE(sair, nullptr);
    QTest::mouseClick(sair, Qt::LeftButton);
    EXPECT_FALSE(first.front()->isVisible());
    EXPECT_EQ(reportWindows().size(), 2);

    // LibExit with a window still open closes and destroys them all.
    WarningLog log;
    EXPECT_EQ(module->libExit(), 0);
    EXPECT_TRUE(reportWindows().isEmpty());
    EXPECT_EQ(log.messages().filter(QStringLiteral("LibExit")).size(), 1);
}

TEST_P(ModuleTest, HandlerErrorsReachTheErrorDialogOnceInstalled)
{
    if (host->isPostgres())
        host->exec(QStringLiteral("drop table norva_fis.empresa cascade"));
    else
        host->exec(QStringLiteral("drop table norva_fis.empresa"));
    load();
    sync();
    for (unsigned int modal : {0u, 1u}) {
        SCOPED_TRACE(modal);
        ModalWatcher watcher;
        // The window's show handler fails on the missing table; the error
        // reaches F_Erro's Translate and the call itself succeeds.
        EXPECT_EQ(module->report(modal), 0) << module->lastError().toStdString();
        ASSERT_GE(watcher.seen.size(), 1);
        EXPECT_EQ(watcher.seen[0].objectName, QStringLiteral("F_Erro"));
        EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("empresa"), Qt::CaseInsensitive))
            << watcher.seen[0].text.toStdString();
    }
    EXPECT_EQ(visibleReportWindows(), 1);
}

TEST_P(ModuleTest, BadHandlesAndFailingHandOverReachTheHost)
{
    load();
    NorvaDbHandle good = *host->handle();
    NorvaDbHandle badKind = good;
    badKind.kind = 99;
    NorvaDbHandle badMagic = good;
    badMagic.magic = 0x12345678u;
    NorvaDbHandle noNative = good;
    noNative.native = nullptr;
    const NorvaDbHandle* const handles[] = {&badKind, &badMagic, &noNative, nullptr};
    for (const NorvaDbHandle* h : handles) {
        EXPECT_EQ(module->dbSync(h), 1);
        EXPECT_FALSE(module->lastError().isEmpty());
    }
    EXPECT_TRUE(module->lastError().contains(QStringLiteral("inválida")))
        << module->lastError().toStdString();

    // A failing read of the hand-over leaves the parameter list as it was.
    // (A view on the server, a temporary table of the connection on the
    // embedded backend.)
    host->exec(GetParam() == db::BackendKind::Sqlite
                   ? QStringLiteral("drop table norva.norva_session")
                   : QStringLiteral("drop view norva.norva_session"));
    EXPECT_EQ(module->dbSync(&good), 1);
    EXPECT_TRUE(module->lastError().contains(QStringLiteral("norva_session"), Qt::CaseInsensitive))
        << module->lastError().toStdString();
    EXPECT_TRUE(moduleParams().contains(QStringLiteral("NET PROTOCOL=TNS")));
}

TEST_P(ModuleTest, ExportsAfterLibExitAreRefused)
{
    load();
    sync();
    // LibExit is refused while a modal report window runs.
    int refused = -1;
    QString why;
    {
        ModalWatcher watcher([&](QWidget*) {
            refused = module->libExit();
            why = module->lastError();
        });
        ASSERT_EQ(module->report(1), 0) << module->lastError().toStdString();
    }
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(why.contains(QStringLiteral("modal"))) << why.toStdString();

    EXPECT_EQ(module->libExit(), 0);
    EXPECT_EQ(moduleObject(QStringLiteral("DataModule_Library")), nullptr);
    EXPECT_EQ(moduleObject(QStringLiteral("F_Erro")), nullptr);
    EXPECT_EQ(module->dbSync(host->handle()), 1);
    EXPECT_TRUE(module->lastError().contains(QStringLiteral("LibExit")));
    EXPECT_EQ(module->report(0), 1);
    EXPECT_TRUE(reportWindows().isEmpty());
    EXPECT_EQ(module->libExit(), 0);
}

TEST_P(ModuleTest, OwnConnectionIsPreparedWithTheSessionRole)
{
    const QString password = QStringLiteral("Q7W1ZK4D9M2B8X5C3V6N0P1L7R4TY");
    host->allowRole(QStringLiteral("NORVA_SESSAO"), password);
    qputenv("NORVA_SERVER_NAME", host->server().toUtf8());
    qputenv("NORVA_USER_NAME", host->isPostgres() ? QByteArray() : QByteArray("NORVA"));
    qputenv("NORVA_SESSION_ROLE", "NORVA_SESSAO");
    struct ClearEnvironment
    {
        ~ClearEnvironment()
        {
            for (const char* name : {"NORVA_SERVER_NAME", "NORVA_USER_NAME", "NORVA_SESSION_ROLE",
                                     "NORVA_SESSION_ROLE_PASSWORD"})
                qunsetenv(name);
        }
    } clear;

    // A wrong password: the server refuses the role, and the module's own
    // connection fails without ever showing the password.
    qputenv("NORVA_SESSION_ROLE_PASSWORD", "WRONG" + password.toUtf8());
    load();
    EXPECT_EQ(module->report(0), 1);
    EXPECT_TRUE(module->lastError().contains(QStringLiteral("ORA-01979")))
        << module->lastError().toStdString();
    EXPECT_FALSE(module->lastError().contains(password));
    module.reset();

    // The right one: the connection opens and the window's handler runs
    // before any DBSync; its errors still go to the plain message box.
    qputenv("NORVA_SESSION_ROLE_PASSWORD", password.toUtf8());
    load();
    {
        ModalWatcher watcher;
        EXPECT_EQ(module->report(0), 0) << module->lastError().toStdString();
        EXPECT_TRUE(watcher.seen.isEmpty());
    }
    EXPECT_EQ(visibleReportWindows(), 1);
    module.reset();
    if (host->isPostgres())
        host->exec(QStringLiteral("drop table norva_fis.empresa cascade"));
    else
        host->exec(QStringLiteral("drop table norva_fis.empresa"));
    load();
    ModalWatcher watcher;
    EXPECT_EQ(module->report(0), 0) << module->lastError().toStdString();
    ASSERT_EQ(watcher.seen.size(), 1);
    EXPECT_EQ(watcher.seen[0].className, QStringLiteral("QMessageBox"));
    EXPECT_NE(watcher.seen[0].objectName, QStringLiteral("F_Erro"));
}

NORVA_BOTH_BACKENDS(ModuleTest);

// The widget kit's translation file beside the host executable.
class TranslationFileTest : public ::testing::Test
{
protected:
    QString path() const
    {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("traducaodevexpress.ini"));
    }
    void write(const QByteArray& text)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void TearDown() override { QFile::remove(path()); }
};

TEST_F(TranslationFileTest, LoadedAtLoadAndRemovedAtLibExit)
{
    write("; built-in texts\n"
          "[English]\n"
          "QPlatformTheme|Cancel=Cancel\n"
          "[Português]\n"
          "QPlatformTheme|Cancel=Cancelar\n"
          "QPlatformTheme|OK=Confirmar\n");
    LoadedModule module;
    // The language at index 1 is the file's second.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    QObject* localizer = moduleObject(QStringLiteral("cxLocalizer"));
    ASSERT_NE(localizer, nullptr);
    EXPECT_TRUE(localizer->property("active").toBool());
    EXPECT_EQ(module.libExit(), 0);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(TranslationFileTest, UnreadableFileIsShownAndTheModuleWorksWithoutIt)
{
    write("[Português]\nQPlatformTheme|OK\n");
    ModalWatcher watcher;
    LoadedModule module;
    ASSERT_EQ(watcher.seen.size(), 1);
    EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("linha 2")))
        << watcher.seen[0].text.toStdString();
    QObject* localizer = moduleObject(QStringLiteral("cxLocalizer"));
    ASSERT_NE(localizer, nullptr);
    EXPECT_FALSE(localizer->property("active").toBool());

    HostSession host(db::BackendKind::Sqlite);
    EXPECT_EQ(module.dbSync(host.handle()), 0) << module.lastError().toStdString();
}
