// norva-demo-gen: fills an embedded folder or a PostgreSQL database with demo
// plant data, or prints what a database holds.

#include "backend.h"
#include "dateargument.h"
#include "demogenerator.h"
#include "errors.h"
#include "schema.h"
#include "target.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace norva;

namespace {

std::unique_ptr<db::Connection> connect(const QString& target)
{
    if (db::targetKind(target) == db::TargetKind::PostgresUri)
        return db::openPostgres(target, {}, qEnvironmentVariable("NORVA_DB_PASSWORD"));
    return db::openSqlite(target, {}, false);
}

// True only when the box table can be read and the count query returns a row. Any database error,
// such as a missing schema, gives false, and main then installs the schema.
bool hasSchema(db::Connection& c)
{
    try {
        const QString sql = QStringLiteral("select count(*) from norva_pcp.lote_entrada");
        auto cur = c.open(dialect::Statement::plain(sql, true), {}, sql);
        QVector<QVariant> row;
        // A count query yields one row, so a readable table gives true even when it holds zero
        // boxes.
        return cur->fetch(row);
    } catch (const db::DatabaseError&) {
        return false;
    }
}

// Number of rows in the box table, or 0 when no row comes back. Database errors are not caught
// here; they reach the handlers in main.
qint64 boxCount(db::Connection& c)
{
    const QString sql = QStringLiteral("select count(*) from norva_pcp.lote_entrada");
    auto cur = c.open(dialect::Statement::plain(sql, true), {}, sql);
    QVector<QVariant> row;
    return cur->fetch(row) ? row.value(0).toLongLong() : 0;
}

// Messages go out with whatever looks like a password masked.
void err(const QString& s)
{
    // Masking comes before conversion to the local 8-bit encoding.
    std::fprintf(stderr, "%s\n", db::maskSecrets(s).toLocal8Bit().constData());
}

} // namespace

// Exits with 2 for a bad command line or bad options, 1 for a database or generation failure or a
// PostgreSQL target that already holds boxes, and 0 on success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norva-demo-gen"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fills an empty database with deterministic demo plant data.\n"
        "TARGET is a folder (embedded database) or a postgresql:// URI; the password of the "
        "server, when needed, comes from NORVA_DB_PASSWORD."));
    parser.addHelpOption();
    QCommandLineOption boxes(QStringLiteral("boxes"),
                             QStringLiteral("Number of boxes, at most 10000000 (default 20000)."),
                             QStringLiteral("N"), QStringLiteral("20000"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."),
                            QStringLiteral("S"), QStringLiteral("1"));
    QCommandLineOption end(
        QStringLiteral("end"),
        QStringLiteral("Last production day, yyyy-mm-dd or dd/mm/yyyy (default today)."),
        QStringLiteral("DATE"));
    QCommandLineOption summary(QStringLiteral("summary"),
                               QStringLiteral("Print what the database holds and change nothing."));
    QCommandLineOption replace(
        QStringLiteral("replace"),
        QStringLiteral("Replace the database in the TARGET folder, complete or unfinished, with a "
                       "new one (built beside it, put in its place when complete). Without it "
                       "only a new or empty folder, or a complete database without boxes, is "
                       "filled."));
    parser.addOptions({boxes, seed, end, summary, replace});
    parser.addPositionalArgument(QStringLiteral("TARGET"),
                                 QStringLiteral("Folder or postgresql:// URI."));
    // Unlike process, parse leaves the exit to this code, so a bad option exits with 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        err(parser.errorText());
        err(QStringLiteral("Use --help para ver as opções."));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        err(QStringLiteral("Informe exatamente um destino (pasta ou URI postgresql://)."));
        return 2;
    }
    const QString target = args.front();
    const db::TargetKind kind = db::targetKind(target);
    // Connection-string targets are refused with the message from connectionStringMessage before
    // any option is read.
    if (kind == db::TargetKind::ConnectionString) {
        err(db::connectionStringMessage(target));
        return 2;
    }
    // Replacing works only for folders, through generateFolder. A PostgreSQL database that already
    // holds boxes is refused further down instead.
    if (kind == db::TargetKind::PostgresUri && parser.isSet(replace)) {
        err(QStringLiteral("--replace vale só para pastas; no PostgreSQL use um banco vazio."));
        return 2;
    }

    // Every option is checked before anything is created.
    demo::Options o;
    bool ok = false;
    // Non-numbers and empty text fail here. The range is checked later by checkOptions: "--boxes
    // 20000000" passes this step and fails there against kMaxBoxes.
    o.boxes = parser.value(boxes).toLongLong(&ok);
    if (!ok) {
        err(QStringLiteral("--boxes: número inválido: %1").arg(parser.value(boxes)));
        return 2;
    }
    o.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) {
        err(QStringLiteral("--seed: número inválido: %1").arg(parser.value(seed)));
        return 2;
    }
    // Without --end, endDate keeps its default from Options, which is today.
    if (parser.isSet(end)) {
        o.endDate = parseDateArgument(parser.value(end));
        if (!o.endDate.isValid()) {
            err(QStringLiteral("--end: data inválida: %1 (use aaaa-mm-dd ou dd/mm/aaaa)")
                    .arg(parser.value(end)));
            return 2;
        }
    }
    // checkOptions returns text that names the option at fault. Any text stops the run before a
    // target is opened.
    if (const QString problem = demo::checkOptions(o); !problem.isEmpty()) {
        err(problem);
        return 2;
    }

    try {
        // --summary only reads the target. The other options have been parsed and checked but are
        // not used on this path.
        if (parser.isSet(summary)) {
            auto c = connect(target);
            std::printf("%s", demo::summary(*c).toUtf8().constData());
            return 0;
        }
        QElapsedTimer timer;
        timer.start();
        // Each line is prefixed with the seconds since timer start, so "[  12.3 s] text" means
        // 12.3 s have passed.
        auto progress = [&](const QString& s) {
            std::fprintf(stderr, "[%6.1f s] %s\n", double(timer.elapsed()) / 1000.0,
                         s.toLocal8Bit().constData());
        };
        if (kind == db::TargetKind::PostgresUri) {
            // One transaction: the schema, the rows and the mark of a complete
            // database are there together or not at all.
            auto c = connect(target);
            // The probe runs before begin, so a probe that fails for lack of a schema does not
            // abort the transaction that follows, as a failed statement would on PostgreSQL.
            const bool schema = hasSchema(*c);
            c->begin();
            if (!schema) {
                db::installSchema(*c);
            } else if (boxCount(*c) > 0) {
                // Ends the open transaction before leaving; nothing has been written yet.
                c->rollback();
                err(QStringLiteral("%1 já tem dados; use um destino vazio.").arg(c->target()));
                return 1;
            }
            demo::generate(*c, o, progress);
            // Reached only when generate returns normally. If it throws, the handlers below report
            // the error and exit with 1 without committing.
            c->commit();
        } else {
            // A new folder is built beside the target and renamed into place;
            // what is there already is replaced only with --replace.
            demo::generateFolder(target, o, parser.isSet(replace), progress);
        }
        // Reports the requested box count from the options, not a count of rows.
        std::fprintf(stderr, "%lld caixas em %.1f s\n", static_cast<long long>(o.boxes),
                     double(timer.elapsed()) / 1000.0);
        return 0;
    } catch (const db::DatabaseError& e) {
        err(e.message());
        return 1;
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
        return 1;
    }
}
