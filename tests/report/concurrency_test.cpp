// Eight norva-relatorio processes at once on one database, on each backend:
// none fails and each writes the same CSV as the same run alone. Also a
// report on an embedded folder that cannot be written.

#include "database.h"
#include "demogenerator.h"
#include "query.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>

using namespace norva;

namespace {

// Runs each report alone first, one after another, to get its reference CSV. It then starts eight
// processes before waiting on any, so that they overlap, and compares each exit code and output
// with the lone run of the same arguments. The processes cycle through the runs by index modulo
// their count, so with four runs each set of arguments runs twice at once. Each backend test first
// fills the database with a generated plant and reads its shipping-list numbers through a
// connection of its own. The embedded test then repeats a filtered run on a read-only folder. The
// server test checks that no selection rows were left behind.
constexpr int kProcesses = 8;

// What finish gathers from one process: the code stays -1 unless it exits normally, standard
// output is kept as raw bytes for the comparison, and standard error is kept as text for failure
// messages.
struct Result
{
    int code = -1;
    QByteArray out;
    QString err;
};

// Arguments every run shares: the database, the period from 1 April to 30 June, the base date and
// quiet mode. The start date is written day first and the end in ISO form, and every run is
// expected to exit 0 with both.
QStringList common(const QString& db)
{
    return {QStringLiteral("--db"),        db,
            QStringLiteral("--from"),      QStringLiteral("01/04/2026"),
            QStringLiteral("--to"),        QStringLiteral("2026-06-30"),
            QStringLiteral("--base-date"), QStringLiteral("2026-06-30"),
            QStringLiteral("--quiet")};
}

// Starts the batch program at the path fixed at build time and returns without waiting, so several
// can run at once; the caller owns the returned process.
std::unique_ptr<QProcess> start(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(NORVA_BATCH_PATH), args);
    return p;
}

Result finish(QProcess& p)
{
    // Waits up to five minutes (300000 ms) for the process to end.
    p.waitForFinished(300000);
    Result r;
    // A crash or any other abnormal end is recorded as -1, so it can never pass as exit code 0.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Shipping lists of the plant, in order.
QList<qlonglong> shippingLists(db::Database& d)
{
    // Ordering by number makes the list, and so the runs picked from it, the same on every call.
    db::Query q(&d);
    q.setSqlText(QStringLiteral("SELECT R.SEQUENCIAL_ROMANEIO FROM NORVA_VEN.ROMANEIO R "
                                "ORDER BY R.SEQUENCIAL_ROMANEIO"));
    q.open();
    QList<qlonglong> out;
    for (; !q.eof(); q.next())
        out << q.field(0).asInteger();
    return out;
}

// The runs: shipping-list filters (which write session rows) and others.
QList<QStringList> runsFor(const QString& db, const QList<qlonglong>& lists)
{
    QList<QStringList> runs;
    // Picks up to three lists spread over the range. With 9 lists, i*9/3 gives indices 0, 3 and 6.
    // With 2 lists, i=0 and i=1 both give index 0, so the same run appears twice. A single list
    // gives one run.
    for (int i = 0; i < 3 && i < lists.size(); ++i)
        runs << (common(db) << QStringLiteral("--filter-shipping-list")
                            << QStringLiteral("--shipping-list")
                            << QString::number(lists[i * lists.size() / 3]));
    // Always added last, so runs holds 2 to 4 entries and runs[0] is a shipping-list run whenever
    // lists is not empty.
    runs << (common(db) << QStringLiteral("--chamber-break"));
    return runs;
}

void runTogether(const QString& db, const QList<qlonglong>& lists)
{
    // An empty list would leave only the chamber-break run, and alone[0] below would not be a
    // shipping-list report.
    ASSERT_FALSE(lists.isEmpty());
    const QList<QStringList> runs = runsFor(db, lists);
    QList<QByteArray> alone;
    // Each lone run is waited on before the next starts, which gives one reference output per set
    // of arguments.
    for (const QStringList& args : runs) {
        auto p = start(args);
        const Result r = finish(*p);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        alone << r.out;
    }
    // More than one line of CSV, so the comparison below covers data rows and not only a header.
    EXPECT_GT(alone[0].count('\n'), 1) << "the first shipping list has boxes";
    std::vector<std::unique_ptr<QProcess>> procs;
    // All eight processes are started before any is waited on, so they work on the database at the
    // same time.
    for (int i = 0; i < kProcesses; ++i)
        procs.push_back(start(runs[i % runs.size()]));
    for (int i = 0; i < kProcesses; ++i) {
        const Result r = finish(*procs[size_t(i)]);
        EXPECT_EQ(r.code, 0) << "process " << i << ": " << r.err.toStdString();
        // Process i used runs[i % runs.size()], so its output must equal that run's lone output
        // byte for byte.
        EXPECT_EQ(r.out, alone[i % runs.size()]) << "process " << i;
    }
}

class Concurrency : public ::testing::Test
{
protected:
    // 1500 boxes up to 30 June, the end of the reported period.
    static demo::Options plant()
    {
        demo::Options o;
        o.boxes = 1500;
        o.endDate = QDate(2026, 6, 30);
        return o;
    }
};

} // namespace

TEST_F(Concurrency, EightEmbeddedRunsMatchTheirLoneRuns)
{
    test::SqliteFolder folder(true);
    QList<qlonglong> lists;
    {
        // The generating connection exists only inside this block and is destroyed before any
        // process starts.
        auto c = db::openSqlite(folder.path(), {}, false);
        demo::generate(*c, plant());
    }
    {
        db::Database d;
        d.setDatabaseName(QStringLiteral("lists"));
        d.setParams({QStringLiteral("SERVER NAME=") + folder.path()});
        d.open();
        lists = shippingLists(d);
    }
    runTogether(folder.path(), lists);

    // The shipping-list filter writes only session rows, which live in the
    // connection: a folder that cannot be written still gives the report.
    QDir dir(folder.path());
    // The file names as they were, used both to restore permissions and to check later that no
    // file was added.
    const QStringList files = dir.entryList(QDir::Files);
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString& f : files)
        QFile::setPermissions(dir.filePath(f), readOnly);
    // The folder keeps read and search for its owner only, so its files can be opened but nothing
    // can be created in it.
    QFile::setPermissions(folder.path(), readOnly | QFileDevice::ExeOwner);
    struct Restore
    {
        QString path;
        QStringList files;
        // Runs at scope exit however the expectations went, giving owner read and write back to
        // the folder and to each file.
        ~Restore()
        {
            const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            QFile::setPermissions(path, rw | QFileDevice::ExeOwner);
            for (const QString& f : files)
                QFile::setPermissions(QDir(path).filePath(f), rw);
        }
    } restore{folder.path(), files};
    const QList<QStringList> runs = runsFor(folder.path(), lists);
    auto filtered = start(runs[0]);
    const Result r = finish(*filtered);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GT(r.out.count('\n'), 1);
    // The same names as before: the run created no journal or other file in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), files) << "no file was created";
}

TEST_F(Concurrency, EightServerRunsMatchTheirLoneRuns)
{
    test::PgDatabase pg(true);
    QList<qlonglong> lists;
    {
        auto c = db::openPostgres(pg.uri(), {}, {});
        demo::generate(*c, plant());
    }
    {
        db::Database d;
        d.setDatabaseName(QStringLiteral("lists"));
        d.setParams({QStringLiteral("SERVER NAME=") + pg.uri()});
        d.open();
        lists = shippingLists(d);
    }
    runTogether(pg.uri(), lists);
    // Every run's selection rows went with its session.
    db::Database d;
    d.setDatabaseName(QStringLiteral("left"));
    d.setParams({QStringLiteral("SERVER NAME=") + pg.uri()});
    d.open();
    db::Query q(&d);
    q.setSqlText(QStringLiteral("SELECT count(*) FROM NORVA.CLAUSULA_IN_DADOS"));
    q.open();
    // Zero rows remain once every process has ended.
    EXPECT_EQ(q.field(0).asInteger(), 0);
}
