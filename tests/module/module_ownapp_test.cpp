// A host without Qt's application object: the module creates its own
// QApplication when it is loaded and destroys it when it is unloaded.

#include "moduletestsupport.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::test;

TEST(ModuleOwnApplication, CreatedAtLoadDestroyedAtUnloadAndLoadableAgain)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    HostSession host(db::BackendKind::Sqlite);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LoadedModule module;
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        // Each load starts afresh, with the initial parameter list.
        EXPECT_TRUE(moduleParams().contains(QStringLiteral("NET PROTOCOL=TNS")));
        EXPECT_EQ(moduleLanguage(), 1);
        host.handOver({QStringLiteral("LANGUAGE=3")});
        ASSERT_EQ(module.dbSync(host.handle()), 0) << module.lastError().toStdString();
        EXPECT_EQ(moduleLanguage(), 3);
        ASSERT_EQ(module.report(0), 0) << module.lastError().toStdString();
        EXPECT_EQ(visibleReportWindows(), 1);
        module.unload();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

TEST(ModuleOwnApplication, CoreApplicationOnlyIsRefusedClearly)
{
    int argc = 1;
    char arg0[] = "module_ownapp_test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    HostSession host(db::BackendKind::Sqlite);
    LoadedModule module;
    EXPECT_EQ(module.dbSync(host.handle()), 1);
    EXPECT_TRUE(module.lastError().contains(QStringLiteral("QApplication")))
        << module.lastError().toStdString();
    EXPECT_EQ(module.report(1), 1);
    EXPECT_EQ(module.libExit(), 0);
}

TEST(ModuleOwnApplication, NoWindowSystemIsRefusedClearly)
{
    // Without a platform Qt would end the process; the module refuses instead.
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = qgetenv(names[i]);
        qunsetenv(names[i]);
    }
    {
        HostSession host(db::BackendKind::Sqlite);
        LoadedModule module;
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_EQ(module.dbSync(host.handle()), 1);
        EXPECT_TRUE(module.lastError().contains(QStringLiteral("QT_QPA_PLATFORM")))
            << module.lastError().toStdString();
        EXPECT_EQ(module.libExit(), 0);
    }
    for (int i = 0; i < 3; ++i)
        if (!saved[i].isNull())
            qputenv(names[i], saved[i]);
}

TEST(ModuleOwnApplication, HostDestroyingItsApplicationFirstIsSafe)
{
    HostSession host(db::BackendKind::Sqlite);
    std::unique_ptr<LoadedModule> module;
    {
        int argc = 1;
        char arg0[] = "module_ownapp_test";
        char* argv[] = {arg0, nullptr};
        QApplication app(argc, argv);
        module = std::make_unique<LoadedModule>();
        ASSERT_EQ(module->dbSync(host.handle()), 0) << module->lastError().toStdString();
        ASSERT_EQ(module->report(0), 0) << module->lastError().toStdString();
        EXPECT_EQ(visibleReportWindows(), 1);
    }
    // The module's windows went before the application did; LibExit finds
    // nothing left, and the module refuses further work.
    EXPECT_EQ(module->libExit(), 0);
    EXPECT_EQ(module->report(0), 1);
    module.reset();
}
