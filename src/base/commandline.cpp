/*
 * Runs the shared argument checks in order and stops at the first failure, reporting it through
 * the callback and returning exit code 2.
 */
#include "commandline.h"

#include <QCoreApplication>

namespace norva {

int checkCommandLine(QCommandLineParser& p, const QList<QCommandLineOption>& outputs,
                     const std::function<void(const QString&)>& err)
{
    if (!p.parse(QCoreApplication::arguments())) {
        err(p.errorText());
        err(QStringLiteral("Use --help para ver as opções."));
        return 2;
    }
    // showHelp prints the help and exits the process with code 0, so nothing after it runs.
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);
    if (!p.positionalArguments().isEmpty()) {
        err(QStringLiteral("Argumento inesperado: %1").arg(p.positionalArguments().join(u' ')));
        return 2;
    }
    // Counts the exclusive output options given: none or one is fine, two or more fail.
    int chosen = 0;
    for (const QCommandLineOption& o : outputs)
        chosen += p.isSet(o) ? 1 : 0;
    if (chosen > 1) {
        err(QStringLiteral("Use só uma saída: --csv, --pdf ou --xlsx."));
        return 2;
    }
    return -1;
}

} // namespace norva
