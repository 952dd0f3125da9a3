#pragma once

// The checks that every command-line program of the module makes after its
// options are declared.

#include <QCommandLineParser>
#include <QList>
#include <functional>

namespace norva {

// Parses the program's arguments. Bad options and stray arguments are told
// through `err` (with a hint to --help) and give exit code 2, as does more
// than one of `outputs`; --help shows the help and ends the program. -1 when
// the run may go on.
int checkCommandLine(QCommandLineParser& p, const QList<QCommandLineOption>& outputs,
                     const std::function<void(const QString&)>& err);

} // namespace norva
