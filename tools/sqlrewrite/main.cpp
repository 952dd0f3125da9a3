// norva-sqlrewrite: prints how the data access layer rewrites an
// Oracle-dialect statement (read from standard input) for a backend.
//   norva-sqlrewrite postgres|sqlite < statement.sql

#include "sqldialect.h"

#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    // The help check applies only when exactly one argument is given; help goes to standard output
    // and exits 0, unlike the usage error below.
    if (argc == 2 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: norva-sqlrewrite postgres|sqlite < statement.sql\n"
                    "Prints how the data access layer rewrites an Oracle-dialect statement, read "
                    "from standard input, for a backend.\n\n"
                    "Options:\n"
                    "  -h, --help  Displays help on commandline options.\n");
        return 0;
    }
    // Any other argument count or backend name prints usage on standard error and exits 2, which
    // keeps misuse apart from a failed rewrite (exit 1).
    if (argc != 2 || (qstrcmp(argv[1], "postgres") != 0 && qstrcmp(argv[1], "sqlite") != 0)) {
        std::fprintf(stderr, "usage: norva-sqlrewrite postgres|sqlite < statement.sql\n");
        return 2;
    }
    QTextStream in(stdin);
    // readAll takes all of standard input, so a statement may span several lines.
    const QString sql = in.readAll();
    const auto backend = qstrcmp(argv[1], "postgres") == 0 ? norva::dialect::Backend::Postgres
                                                           : norva::dialect::Backend::Sqlite;
    QTextStream out(stdout);
    try {
        // One input may become several statements; after each one comes a line starting with "--",
        // so the output still reads as SQL.
        for (const auto& st : norva::dialect::rewrite(sql, backend).statements) {
            out << st.text << "\n-- parameters: " << st.params.join(QStringLiteral(", ")) << "\n";
        }
    } catch (const norva::dialect::RewriteError& e) {
        // A rewrite error exits 1.
        std::fprintf(stderr, "norva-sqlrewrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
