// The command-line programs: bad input exits 2 and creates nothing, an
// embedded folder that is not a complete database is refused without being
// touched, a killed demo generation never looks like a database, two
// generations never destroy each other's work, texts shaped like connection
// strings are never folders, and readers without write permission see one
// committed state.

#include "dateargument.h"
#include "errors.h"
#include "schema.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

Result finish(QProcess& p)
{
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Result run(const char* program, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QString::fromUtf8(program), args);
    return finish(p);
}

// True when the programs can be run as another account (the tests run as
// root): readers without write permission on files this process writes.
bool canRunAsAnotherAccount()
{
    return ::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/bin/setpriv"));
}

// Starts program as the account "nobody".
void startAsAnotherAccount(QProcess& p, const char* program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral("/"));
    p.start(QStringLiteral("/usr/bin/setpriv"),
            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"),
                        QString::fromUtf8(program)} +
                args);
}

// Names, modes and contents of the files of a folder (not recursive).
QString folderDigest(const QString& folder)
{
    QString out;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile f(dir.filePath(name));
        QCryptographicHash h(QCryptographicHash::Sha1);
        // SQLite's shared-memory index changes with every reader.
        if (!name.endsWith(QLatin1String("-shm")) && f.open(QIODevice::ReadOnly))
            h.addData(&f);
        struct stat st
        {
        };
        ::stat(QFile::encodeName(f.fileName()).constData(), &st);
        out += QStringLiteral("%1 %2 %3\n")
                   .arg(name)
                   .arg(st.st_mode, 0, 8)
                   .arg(QString::fromLatin1(h.result().toHex()));
    }
    return out;
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// Starts a generation of many boxes into target and kills it once the
// master data is written.
void killGenerationMidway(const QString& target)
{
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(NORVA_DEMOGEN_PATH),
            {QStringLiteral("--boxes"), QStringLiteral("200000"), QStringLiteral("--end"),
             QStringLiteral("2026-06-30"), target});
    QByteArray progress;
    while (!progress.contains("] produção\n") && p.waitForReadyRead(60000))
        progress += p.readAllStandardError();
    p.kill();
    p.waitForFinished();
    ASSERT_TRUE(progress.contains("] produção\n")) << progress.toStdString();
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "the generation finished before the kill";
}

QStringList reportArgs(const QString& db)
{
    return {QStringLiteral("--db"),        db,
            QStringLiteral("--from"),      QStringLiteral("2026-04-01"),
            QStringLiteral("--to"),        QStringLiteral("2026-06-30"),
            QStringLiteral("--base-date"), QStringLiteral("2026-06-30"),
            QStringLiteral("--quiet")};
}

} // namespace

TEST(DateArgument, OnlyAWholeValidDateIsADate)
{
    struct Case
    {
        const char* text;
        QDate date;
    };
    const Case cases[] = {
        {"2026-01-31", QDate(2026, 1, 31)},
        {"31/01/2026", QDate(2026, 1, 31)},
        {" 2026-01-31 ", QDate(2026, 1, 31)},
        {"2026-01-01xyz", {}},
        {"2026-01-01 garbage", {}},
        {"2026-01-01T99:99", {}},
        {"2026-01-01T10:00", {}},
        {"01/01/2026junk", {}},
        {"31/02/2026", {}},
        {"2026-02-30", {}},
        {"2026-1-5", {}},
        {"0000-01-01", {}},
        {"+2026-01-01", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(norva::parseDateArgument(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(Programs, BadInputExitsWith2AndCreatesNothing)
{
    struct Case
    {
        const char* program;
        QStringList args; // "@" stands for a target that does not exist
        const char* message;
    };
    const QString missingDb = QStringLiteral("/nao/existe");
    const QStringList report = reportArgs(missingDb);
    auto reportWith = [&](const QString& option, const QString& value) {
        QStringList a = report;
        const qsizetype i = a.indexOf(option);
        if (i >= 0)
            a[i + 1] = value;
        else
            a << option << value;
        return a;
    };
    const QString at = QStringLiteral("@");
    const Case cases[] = {
        // Unknown options.
        {NORVA_BATCH_PATH, report + QStringList{QStringLiteral("--nonsense")}, "nonsense"},
        {NORVA_DEMOGEN_PATH, {QStringLiteral("--nonsense"), at}, "nonsense"},
        {NORVA_HOST_PATH, {QStringLiteral("--db"), at, QStringLiteral("--nonsense")}, "nonsense"},
        {NORVA_SQLREWRITE_PATH, {QStringLiteral("--nonsense")}, "usage"},
        // Dates with something after them, or no real day.
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--from"), QStringLiteral("2026-01-01xyz")),
         "data inválida"},
        {NORVA_BATCH_PATH,
         reportWith(QStringLiteral("--from"), QStringLiteral("2026-01-01 garbage")),
         "data inválida"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--to"), QStringLiteral("2026-01-01T99:99")),
         "data inválida"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--base-date"), QStringLiteral("31/02/2026")),
         "data inválida"},
        {NORVA_DEMOGEN_PATH,
         {QStringLiteral("--end"), QStringLiteral("2026-01-01junk"), at},
         "--end"},
        {NORVA_DEMOGEN_PATH, {QStringLiteral("--end"), QStringLiteral("0001-01-01"), at}, "--end"},
        // A period that ends before it starts.
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--from"), QStringLiteral("2026-07-01")),
         "Período inválido"},
        // Sizes beyond the stated maximum, checked before anything is created.
        {NORVA_DEMOGEN_PATH,
         {QStringLiteral("--boxes"), QStringLiteral("9223372036854775807"), at},
         "1 a 10000000"},
        {NORVA_DEMOGEN_PATH,
         {QStringLiteral("--boxes"), QStringLiteral("1000000000000"), at},
         "1 a 10000000"},
        {NORVA_DEMOGEN_PATH,
         {QStringLiteral("--boxes"), QStringLiteral("10000001"), at},
         "1 a 10000000"},
        {NORVA_DEMOGEN_PATH, {QStringLiteral("--boxes"), QStringLiteral("0"), at}, "--boxes"},
        {NORVA_DEMOGEN_PATH, {QStringLiteral("--boxes"), QStringLiteral("12x"), at}, "--boxes"},
        {NORVA_HOST_PATH,
         {QStringLiteral("--db"), at, QStringLiteral("--boxes"), QStringLiteral("1000000000000")},
         "1 a 10000000"},
        // Output options that cannot work, refused before the database is
        // opened: no file name, a folder, a workbook to a pipe.
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--csv"), QString()), "--csv"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--pdf"), QString()), "--pdf"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--xlsx"), QString()), "--xlsx"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--csv"), QStringLiteral("/")), "pasta"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--xlsx"), QStringLiteral("-")), "--xlsx"},
        {NORVA_BATCH_PATH, reportWith(QStringLiteral("--xlsx"), QStringLiteral("/dev/stdout")),
         "--xlsx"},
        // Missing or extra arguments.
        {NORVA_DEMOGEN_PATH, {}, "destino"},
        {NORVA_HOST_PATH, {QStringLiteral("--db"), at, QStringLiteral("extra")}, "extra"},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        const QString target = tmp.filePath(QStringLiteral("db"));
        QStringList args = c.args;
        args.replaceInStrings(QRegularExpression(QStringLiteral("^@$")), target);
        const std::string what = QString::fromUtf8(c.program).section(u'/', -1).toStdString() +
                                 " " + c.args.join(u' ').toStdString();
        const Result r = run(c.program, args);
        EXPECT_EQ(r.code, 2) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << what << ": " << r.err.toStdString();
        EXPECT_TRUE(entriesOf(tmp.path()).isEmpty()) << what;
    }
}

TEST(Programs, HostHelpAndBadOptionsNeedNoDisplay)
{
    // No display of any kind: the window system could not start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    struct Case
    {
        QStringList args;
        int code;
        const char* out; // in standard output
        const char* err; // in standard error
    };
    QTemporaryDir tmp;
    const QString missing = tmp.filePath(QStringLiteral("db"));
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--preview-snapshot", ""},
        {{QStringLiteral("-h")}, 0, "--language", ""},
        {{QStringLiteral("--nonsense")}, 2, "", "nonsense"},
        {{QStringLiteral("--db"), missing, QStringLiteral("extra")}, 2, "", "extra"},
        {{QStringLiteral("--modal"), QStringLiteral("--non-modal")}, 2, "", "--non-modal"},
        {{QStringLiteral("--boxes"), QStringLiteral("0")}, 2, "", "--boxes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(NORVA_HOST_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), c.code) << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.out))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.err))) << err.toStdString();
    }
    EXPECT_TRUE(entriesOf(tmp.path()).isEmpty());
}

TEST(Programs, AFolderThatIsNotACompleteDatabaseIsRefusedUntouched)
{
    norva::test::SqliteFolder complete;
    QTemporaryDir only;
    ASSERT_TRUE(QFile::copy(QDir(complete.path()).filePath(QStringLiteral("NORVA.db")),
                            QDir(only.path()).filePath(QStringLiteral("NORVA.db"))));
    for (const char* program : {NORVA_BATCH_PATH, NORVA_DEMOGEN_PATH}) {
        const QStringList args = program == std::string_view(NORVA_BATCH_PATH)
                                     ? reportArgs(only.path())
                                     : QStringList{QStringLiteral("--summary"), only.path()};
        const Result r = run(program, args);
        EXPECT_EQ(r.code, 1) << program << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral(
            "não contém um banco de dados completo: faltam NORVA_FIS.db, NORVA_VEN.db")))
            << program << ": " << r.err.toStdString();
        EXPECT_EQ(entriesOf(only.path()), QStringList{QStringLiteral("NORVA.db")}) << program;
    }
}

TEST(Programs, AKilledGenerationIsNoDatabaseAndARerunReplacesIt)
{
    // Into a new folder: the database is built beside it.
    QTemporaryDir parent;
    const QString fresh = parent.filePath(QStringLiteral("demo"));
    killGenerationMidway(fresh);
    // In place, over a complete database that holds no boxes yet.
    norva::test::SqliteFolder inPlace;
    killGenerationMidway(inPlace.path());

    for (const QString& target : {fresh, inPlace.path()}) {
        const std::string name = target.toStdString();
        const Result report = run(NORVA_BATCH_PATH, reportArgs(target));
        EXPECT_EQ(report.code, 1) << name << ": " << report.err.toStdString();
        EXPECT_TRUE(report.out.isEmpty()) << name;
        const Result summary = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), target});
        EXPECT_EQ(summary.code, 1) << name << ": " << summary.out.toStdString();

        // The unfinished database in place is replaced only when asked to;
        // the new folder holds none.
        const QStringList regenerate = {QStringLiteral("--boxes"), QStringLiteral("1500"),
                                        QStringLiteral("--end"), QStringLiteral("2026-06-30"),
                                        target};
        if (target == inPlace.path()) {
            const QString before = folderDigest(target);
            const Result refused = run(NORVA_DEMOGEN_PATH, regenerate);
            EXPECT_EQ(refused.code, 1) << name << ": " << refused.err.toStdString();
            EXPECT_TRUE(refused.err.contains(QStringLiteral("--replace")))
                << refused.err.toStdString();
            EXPECT_EQ(folderDigest(target), before) << name;
        }
        const Result rerun =
            run(NORVA_DEMOGEN_PATH, target == inPlace.path()
                                        ? regenerate + QStringList{QStringLiteral("--replace")}
                                        : regenerate);
        ASSERT_EQ(rerun.code, 0) << name << ": " << rerun.err.toStdString();
        const Result after = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), target});
        EXPECT_EQ(after.code, 0) << name << ": " << after.err.toStdString();
        EXPECT_TRUE(after.out.contains(QStringLiteral("\ncaixas: 1500\n")))
            << after.out.toStdString();
        EXPECT_TRUE(after.out.contains(QStringLiteral("\ncamaras: 6\n")))
            << after.out.toStdString();
        EXPECT_EQ(run(NORVA_BATCH_PATH, reportArgs(target)).code, 0) << name;
        // A second run refuses a folder that holds data.
        EXPECT_EQ(
            run(NORVA_DEMOGEN_PATH, {QStringLiteral("--boxes"), QStringLiteral("10"), target}).code,
            1)
            << name;
    }
    // The killed run's temporary folder is gone with the rerun.
    EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("demo")});
}

TEST(Programs, AKilledGenerationOnTheServerLeavesNothingBehind)
{
    // Schema, rows and the mark of a complete database are one transaction.
    norva::test::PgDatabase empty(false);
    killGenerationMidway(empty.uri());
    const Result summary = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), empty.uri()});
    EXPECT_EQ(summary.code, 1) << summary.out.toStdString();
    EXPECT_TRUE(summary.err.contains(QStringLiteral("does not exist")))
        << summary.err.toStdString();

    const Result rerun = run(NORVA_DEMOGEN_PATH,
                             {QStringLiteral("--boxes"), QStringLiteral("1500"),
                              QStringLiteral("--end"), QStringLiteral("2026-06-30"), empty.uri()});
    ASSERT_EQ(rerun.code, 0) << rerun.err.toStdString();
    const Result after = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), empty.uri()});
    EXPECT_TRUE(after.out.contains(QStringLiteral("\ncaixas: 1500\n"))) << after.out.toStdString();
}

// Ctrl-C while the movement statement runs (made slow on purpose on the
// server) stops the statement: the program ends at once with 130 and writes
// nothing; the next run works.
TEST(Programs, CtrlCStopsTheRunningStatementAndWritesNothing)
{
    norva::test::PgDatabase plant(false);
    const Result generated = run(
        NORVA_DEMOGEN_PATH, {QStringLiteral("--boxes"), QStringLiteral("3000"),
                             QStringLiteral("--end"), QStringLiteral("2026-06-30"), plant.uri()});
    ASSERT_EQ(generated.code, 0) << generated.err.toStdString();
    const auto setPause = [&](const char* pause) {
        const auto c = norva::db::openPostgres(plant.uri(), {}, {});
        c->executeScript(QStringLiteral(R"(
create or replace function norva_pcp.pkg_parametros__reformata_cod_rastreabilidade(
    p_codigo_empresa numeric, p_codigo text) returns text
language plpgsql stable parallel unsafe as $$
begin
    perform pg_sleep(%1);
    return p_codigo;
end
$$;)")
                             .arg(QLatin1String(pause)));
    };
    setPause("0.005"); // 15 s over the year's items
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("movimentos.csv"));
    QStringList args{QStringLiteral("--db"),        plant.uri(),
                     QStringLiteral("--from"),      QStringLiteral("2025-07-01"),
                     QStringLiteral("--to"),        QStringLiteral("2026-06-30"),
                     QStringLiteral("--base-date"), QStringLiteral("2026-06-30"),
                     QStringLiteral("--csv"),       csv};
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(NORVA_BATCH_PATH), args);
    QByteArray progress;
    while (!progress.contains("Executando a consulta") && p.waitForReadyRead(60000))
        progress += p.readAllStandardError();
    ASSERT_TRUE(progress.contains("Executando a consulta")) << progress.toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    const qint64 ms = clock.elapsed();
    progress += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << progress.toStdString();
    EXPECT_TRUE(progress.contains("Interrompido.")) << progress.toStdString();
    EXPECT_LT(ms, 5000);
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty()) << entriesOf(dir.path()).join(u' ').toStdString();

    setPause("0");
    const Result again = run(NORVA_BATCH_PATH, args);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(QFile::exists(csv));
}

TEST(Programs, TheHostCreatesDemoDataOnlyWhenAskedAndOnlyInANewFolder)
{
    norva::test::SqliteFolder complete;
    const QDir source(complete.path());
    const QStringList all = source.entryList({QStringLiteral("*.db")}, QDir::Files);
    ASSERT_EQ(all.size(), 6);
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make; // fills the folder; null: no folder
        const char* message;
    };
    auto copyAll = [&](const QString& into, const QStringList& files) {
        QDir().mkpath(into);
        for (const QString& f : files)
            ASSERT_TRUE(QFile::copy(source.filePath(f), QDir(into).filePath(f)));
    };
    const Case cases[] = {
        {"one schema file missing",
         [&](const QString& d) {
             copyAll(d, all.filter(QRegularExpression(QStringLiteral("^(?!NORVA_PEC)"))));
         },
         "falta NORVA_PEC.db"},
        {"no completion mark",
         [&](const QString& d) {
             copyAll(d, all);
             auto c = norva::db::openSqlite(d, {}, false);
             norva::db::setDatabaseComplete(*c, false);
         },
         "a criação do banco não terminou"},
        {"other files",
         [&](const QString& d) {
             QDir().mkpath(d);
             QFile f(QDir(d).filePath(QStringLiteral("notas.txt")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("minhas notas\n");
         },
         "não contém um banco de dados"},
        {"empty folder, not asked", [&](const QString& d) { QDir().mkpath(d); },
         "não contém um banco de dados"},
        {"no folder, not asked", nullptr, "não encontrada"},
    };
    for (const Case& c : cases) {
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("db"));
        if (c.make)
            c.make(target);
        const QString before = folderDigest(parent.path()) + folderDigest(target);
        const bool asked = c.make && !QString::fromUtf8(c.name).contains(QLatin1String("asked"));
        for (const bool create : {false, true}) {
            if (create && !asked)
                continue;
            QStringList args = {QStringLiteral("--db"), target, QStringLiteral("--boxes"),
                                QStringLiteral("300")};
            if (create)
                args << QStringLiteral("--create-demo");
            const Result r = run(NORVA_HOST_PATH, args);
            EXPECT_EQ(r.code, 1) << c.name << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
                << c.name << ": " << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QStringLiteral("criando"))) << c.name;
            EXPECT_EQ(folderDigest(parent.path()) + folderDigest(target), before) << c.name;
        }
    }

    // Asked for, an empty folder gets a complete demo database.
    QTemporaryDir empty;
    const Result created = run(
        NORVA_HOST_PATH, {QStringLiteral("--db"), empty.path(), QStringLiteral("--create-demo"),
                          QStringLiteral("--boxes"), QStringLiteral("300"),
                          QStringLiteral("--snapshot"), empty.filePath(QStringLiteral("../x"))});
    EXPECT_EQ(created.code, 0) << created.err.toStdString();
    const Result summary = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), empty.path()});
    EXPECT_TRUE(summary.out.contains(QStringLiteral("\ncaixas: 300\n")))
        << summary.err.toStdString();
    QFile::remove(empty.filePath(QStringLiteral("../x")));
}

TEST(Programs, TextsShapedLikeConnectionStringsAreNeverFoldersNorShown)
{
    const QStringList targets = {QStringLiteral("postgresql:/norva:S3cretPw@db.example/plant"),
                                 QStringLiteral("postgresq://norva:S3cretPw@db.example/plant"),
                                 QStringLiteral("host=db.example password=S3cretPw dbname=plant")};
    struct Program
    {
        const char* path;
        std::function<QStringList(const QString&)> args;
        int code;
    };
    const Program programs[] = {
        {NORVA_BATCH_PATH, [](const QString& t) { return reportArgs(t); }, 1},
        {NORVA_DEMOGEN_PATH,
         [](const QString& t) {
             return QStringList{QStringLiteral("--boxes"), QStringLiteral("10"), t};
         },
         2},
        {NORVA_DEMOGEN_PATH,
         [](const QString& t) {
             return QStringList{QStringLiteral("--summary"), t};
         },
         2},
        {NORVA_HOST_PATH,
         [](const QString& t) {
             return QStringList{QStringLiteral("--db"), t, QStringLiteral("--create-demo")};
         },
         2},
    };
    for (const Program& p : programs)
        for (const QString& target : targets) {
            QTemporaryDir cwd;
            const std::string what = QString::fromUtf8(p.path).section(u'/', -1).toStdString() +
                                     " " + target.toStdString();
            const Result r = run(p.path, p.args(target), cwd.path());
            EXPECT_EQ(r.code, p.code) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("texto de conexão")))
                << what << ": " << r.err.toStdString();
            EXPECT_FALSE((r.err + r.out).contains(QStringLiteral("S3cretPw"))) << what;
            EXPECT_TRUE(entriesOf(cwd.path()).isEmpty()) << what;
        }
}

TEST(Programs, TwoGeneratorsOnOneTargetNeverDestroyEachOthersWork)
{
    QTemporaryDir parent;
    const QString target = parent.filePath(QStringLiteral("demo"));
    auto generate = [&](const char* boxes, bool replace = false) {
        QStringList args = {QStringLiteral("--boxes"), QString::fromLatin1(boxes),
                            QStringLiteral("--end"), QStringLiteral("2026-06-30"), target};
        if (replace)
            args << QStringLiteral("--replace");
        return run(NORVA_DEMOGEN_PATH, args);
    };
    {
        // A second generation while the first one works is refused at once.
        QProcess first;
        first.setReadChannel(QProcess::StandardError);
        first.start(QStringLiteral(NORVA_DEMOGEN_PATH),
                    {QStringLiteral("--boxes"), QStringLiteral("200000"), QStringLiteral("--end"),
                     QStringLiteral("2026-06-30"), target});
        QByteArray progress;
        while (!progress.contains("] cadastros") && first.waitForReadyRead(60000))
            progress += first.readAllStandardError();
        ASSERT_TRUE(progress.contains("] cadastros")) << progress.toStdString();
        const Result second = generate("1500");
        EXPECT_EQ(second.code, 1) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("Outra geração está criando")))
            << second.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        first.kill();
        first.waitForFinished();
    }
    // The lock of the killed one does not hold the next one back.
    const Result made = generate("1500");
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    // A complete database is replaced only with --replace.
    const QString before = folderDigest(target);
    const Result refused = generate("10");
    EXPECT_EQ(refused.code, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("já tem dados"))) << refused.err.toStdString();
    EXPECT_EQ(folderDigest(target), before);
    const Result replaced = generate("1200", true);
    ASSERT_EQ(replaced.code, 0) << replaced.err.toStdString();
    const Result summary = run(NORVA_DEMOGEN_PATH, {QStringLiteral("--summary"), target});
    EXPECT_TRUE(summary.out.contains(QStringLiteral("\ncaixas: 1200\n")))
        << summary.out.toStdString();
    EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("demo")});
}

namespace {

// Sum of the net weights of every movement in a report's CSV.
double netWeightTotal(const QString& csv)
{
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return -1;
    auto cells = [](const QString& line) {
        QStringList out;
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted) {
                if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                    cell += c;
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                out << cell;
                cell.clear();
            } else {
                cell += c;
            }
        }
        out << cell;
        return out;
    };
    const QStringList header = cells(lines.front());
    QList<qsizetype> columns;
    for (const char* name : {"PESO_LIQ_PRODUCAO", "PESO_LIQ_RECEPCAO", "PESO_LIQ_SAIDA"})
        columns << header.indexOf(QLatin1String(name));
    double total = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList row = cells(lines[i]);
        for (const qsizetype c : columns)
            total += row.value(c).toDouble();
    }
    return total;
}

} // namespace

TEST(Programs, ReadersWithoutWritePermissionSeeOneCommittedState)
{
    if (!canRunAsAnotherAccount())
        GTEST_SKIP() << "needs root and setpriv to run the readers as another account";
    QTemporaryDir parent;
    ASSERT_EQ(::chmod(QFile::encodeName(parent.path()).constData(), 0755), 0);
    const QString folder = parent.filePath(QStringLiteral("plant"));
    const mode_t oldMask = ::umask(022);
    const Result made =
        run(NORVA_DEMOGEN_PATH, {QStringLiteral("--boxes"), QStringLiteral("3000"),
                                 QStringLiteral("--end"), QStringLiteral("2026-06-30"), folder});
    ::umask(oldMask);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    auto report = [&](QProcess& p) {
        startAsAnotherAccount(p, NORVA_BATCH_PATH, reportArgs(folder));
    };
    auto total = [&]() {
        QProcess p;
        report(p);
        const Result r = finish(p);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return netWeightTotal(r.out);
    };

    // The writer adds 1 kg to every box per transaction; in write-ahead-log
    // mode it empties the log after each commit, so that the files change
    // under the readers all the time; in rollback mode every commit writes
    // the files themselves.
    struct Case
    {
        const char* name;
        const char* journal;
        const char* afterCommit;
        int rounds; // of three readers at once
    };
    const Case cases[] = {
        {"write-ahead log", "WAL", "PRAGMA NORVA_PCP.wal_checkpoint(TRUNCATE)", 2},
        {"rollback journal", "DELETE", nullptr, 1},
    };
    for (const Case& c : cases) {
        auto writer = norva::db::openSqlite(folder, {}, false);
        writer->executeScript(QStringLiteral("PRAGMA NORVA_PCP.journal_mode=%1").arg(c.journal));
        auto commitOne = [&] {
            writer->executeScript(QStringLiteral(
                "BEGIN; UPDATE NORVA_PCP.LOTE_ENTRADA SET PESO = PESO + 1; COMMIT;"));
            if (c.afterCommit)
                writer->executeScript(QString::fromLatin1(c.afterCommit));
        };
        const double base = total();
        commitOne();
        const double step = total() - base; // 1 kg per movement of a box listed
        ASSERT_GT(step, 0) << c.name;

        std::atomic<bool> stop = false;
        std::atomic<int> commits = 1;
        std::thread writing([&] {
            while (!stop) {
                commitOne();
                ++commits;
            }
        });
        int consistent = 0;
        for (int round = 0; round < c.rounds; ++round) {
            QProcess readers[3];
            for (QProcess& p : readers)
                report(p);
            for (QProcess& p : readers) {
                const Result r = finish(p);
                if (r.code != 0) {
                    // An error is allowed; a wrong total never is.
                    EXPECT_EQ(r.code, 1) << c.name << ": " << r.err.toStdString();
                    continue;
                }
                const double k = (netWeightTotal(r.out) - base) / step;
                EXPECT_NEAR(k, std::round(k), 1e-6) << c.name << ": a total of no saved state";
                EXPECT_GE(k, 0) << c.name;
                EXPECT_LE(k, commits.load() + 1) << c.name;
                ++consistent;
            }
        }
        stop = true;
        writing.join();
        EXPECT_GT(commits.load(), 10) << c.name << ": the writer hardly ran";
        EXPECT_GT(consistent, 0) << c.name;
        writer->executeScript(QStringLiteral("PRAGMA NORVA_PCP.journal_mode=WAL"));
    }
}

TEST(Programs, GeneratedFoldersFollowTheUmaskAndUnreadableOnesSayWhy)
{
    if (!canRunAsAnotherAccount())
        GTEST_SKIP() << "needs root and setpriv to run the reader as another account";
    QTemporaryDir parent;
    ASSERT_EQ(::chmod(QFile::encodeName(parent.path()).constData(), 0755), 0);
    struct Case
    {
        mode_t umask;
        mode_t folderMode;
        int code;            // of a report run by another account
        const char* message; // in its error
    };
    const Case cases[] = {
        {022, 0755, 0, ""},
        {027, 0750, 1, "Permission denied"},
        {077, 0700, 1, "Permission denied"},
    };
    for (const Case& c : cases) {
        const QString folder = parent.filePath(QStringLiteral("plant%1").arg(c.umask, 0, 8));
        const mode_t oldMask = ::umask(c.umask);
        const Result made = run(NORVA_DEMOGEN_PATH,
                                {QStringLiteral("--boxes"), QStringLiteral("300"),
                                 QStringLiteral("--end"), QStringLiteral("2026-06-30"), folder});
        ::umask(oldMask);
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.folderMode) << std::oct << c.umask;
        QProcess p;
        startAsAnotherAccount(p, NORVA_BATCH_PATH, reportArgs(folder));
        const Result r = finish(p);
        EXPECT_EQ(r.code, c.code) << std::oct << c.umask << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("não contém um banco de dados")))
            << r.err.toStdString();
    }

    // Without its log files a database in WAL mode cannot be read without
    // write permission, and the error says so.
    const QDir readable(parent.filePath(QStringLiteral("plant22")));
    for (const QString& f : readable.entryList({QStringLiteral("*-wal"), QStringLiteral("*-shm")}))
        ASSERT_TRUE(QFile::remove(readable.filePath(f)));
    QProcess p;
    startAsAnotherAccount(p, NORVA_BATCH_PATH, reportArgs(readable.path()));
    const Result r = finish(p);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("modo WAL")) &&
                r.err.contains(QStringLiteral("-shm")))
        << r.err.toStdString();
}
