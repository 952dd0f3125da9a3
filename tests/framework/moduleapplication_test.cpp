// The event guard and the exception-handler slot of the module's application
// object.

#include "abort.h"
#include "moduleapplication.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace norva;

TEST(ModuleApplication, GuardRoutesErrorsAndSwallowsAbort)
{
    QStringList shown;
    ModuleApplication::setDefaultDisplay([&](const QString& t) { shown << t; });
    ModuleApplication app;
    ASSERT_EQ(ModuleApplication::instance(), &app);

    // Before a handler is installed, errors go to the default display.
    ModuleApplication::guard(nullptr, [] { throw std::runtime_error("antes"); });
    EXPECT_EQ(shown, QStringList{QStringLiteral("antes")});

    QStringList handled;
    QObject sender;
    QObject* seen = nullptr;
    app.setExceptionHandler([&](QObject* s, const std::exception& e) {
        seen = s;
        handled << QString::fromUtf8(e.what());
    });
    ModuleApplication::guard(&sender, [] { throw std::runtime_error("depois"); });
    EXPECT_EQ(handled, QStringList{QStringLiteral("depois")});
    EXPECT_EQ(seen, &sender);

    // A silent abort reaches neither the handler nor the display.
    ModuleApplication::guard(&sender, [] { abortSilently(); });
    EXPECT_EQ(handled.size(), 1);
    EXPECT_EQ(shown.size(), 1);

    // A handler that fails is not called again for its own failure.
    int calls = 0;
    app.setExceptionHandler([&](QObject*, const std::exception&) {
        ++calls;
        throw std::runtime_error("no tratador");
    });
    ModuleApplication::guard(&sender, [] { throw std::runtime_error("x"); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shown.last(), QStringLiteral("no tratador"));
    ModuleApplication::setDefaultDisplay({});
}
