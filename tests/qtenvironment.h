#pragma once

#include <gtest/gtest.h>
#include <memory>

namespace norva::test {

// One Qt application object (QCoreApplication, QGuiApplication or
// QApplication) for a whole test binary, created before the first test.
template <class App> class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_app = std::make_unique<App>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<App> m_app;
};

} // namespace norva::test
