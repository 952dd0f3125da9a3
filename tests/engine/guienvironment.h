#pragma once

#include "qtenvironment.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace norva::test {

// A QGuiApplication for the whole test binary (fonts need one); the tests
// run on the offscreen platform.
using GuiEnvironment = QtEnvironment<QGuiApplication>;

} // namespace norva::test
