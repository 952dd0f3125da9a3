// The command-line programs: bad input exits 2 and creates nothing, an
// embedded folder that is not a complete database is refused without being
// touched, and a killed demo generation never looks like a database.

#include "dateargument.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string_view>

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

Result run(const char* program, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(program), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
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

        const Result rerun = run(NORVA_DEMOGEN_PATH,
                                 {QStringLiteral("--boxes"), QStringLiteral("1500"),
                                  QStringLiteral("--end"), QStringLiteral("2026-06-30"), target});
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
