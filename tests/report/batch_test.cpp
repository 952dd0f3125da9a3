// The batch front end: CSV output and clear errors on bad input.

#include "csvexport.h"
#include "database.h"
#include "demogenerator.h"
#include "errors.h"
#include "outputfile.h"
#include "query.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace norva;

namespace {

// code is -1 when the process did not exit normally, for example when a signal killed it.
struct Result
{
    int code;
    QString out;
    QString err;
};

// fileSizeLimit > 0 runs the program with that limit on the size of the
// files it writes (RLIMIT_FSIZE): a write beyond it fails with EFBIG.
Result runBatch(const QStringList& args, rlim_t fileSizeLimit = 0)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // the system's reasons in English
    p.setProcessEnvironment(env);
    // The modifier runs in the child after fork and before exec, so the limit applies to the batch
    // program alone, with the soft and hard limits equal. Ignoring SIGXFSZ makes an oversized
    // write fail with EFBIG instead of killing the process, so the program can report it.
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
        });
    p.start(QStringLiteral(NORVA_BATCH_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class Batch : public ::testing::Test
{
protected:
    // The demo database is generated once per suite, with 1500 boxes up to 2026-06-30, and every
    // Batch test runs against that same folder.
    static void SetUpTestSuite()
    {
        s_folder = new test::SqliteFolder(true);
        auto c = db::openSqlite(s_folder->path(), {}, false);
        demo::Options o;
        o.boxes = 1500;
        o.endDate = QDate(2026, 6, 30);
        demo::generate(*c, o);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    // --from is given day-first while --to and --base-date are given in ISO form, so both date
    // forms go through the parser on every run.
    static QStringList common()
    {
        return {QStringLiteral("--db"),        s_folder->path(),
                QStringLiteral("--from"),      QStringLiteral("01/04/2026"),
                QStringLiteral("--to"),        QStringLiteral("2026-06-30"),
                QStringLiteral("--base-date"), QStringLiteral("2026-06-30"),
                QStringLiteral("--quiet")};
    }
    static test::SqliteFolder* s_folder;
};

test::SqliteFolder* Batch::s_folder = nullptr;

} // namespace

TEST_F(Batch, WritesTheRowsAsCsv)
{
    const Result r = runBatch(common() << QStringLiteral("--chamber-break"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 10);
    // A plain comma split counts the columns correctly only because no header name contains a
    // comma.
    EXPECT_EQ(lines[0].split(u',').size(), 38);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ORDEM,CODIGO_FAMILIA,DESCRICAO,DATA_ABATE")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("SDF_QUANTIDADE,SDF_QUANTIDADE_PECAS")));
    // ISO dates and "." decimals.
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral(",2026-0[4-6]-[0-3][0-9],"))));
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral(",[0-9]+\\.[0-9]+,"))));
}

TEST(CsvValue, DatesAndNumbersAsScriptsReadThem)
{
    struct Case
    {
        QVariant value;
        const char* text;
    };
    // A midnight datetime prints as the date alone. Any other time prints to whole seconds, so 250
    // ms is dropped, and a five-digit year is kept whole. Doubles print without trailing zeros,
    // and a value that rounds to zero prints "0", not "-0". A null value prints empty.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(0, 0)), "2026-03-10"},
        {QDateTime(QDate(2026, 3, 10), QTime(8, 5, 9, 250)), "2026-03-10 08:05:09"},
        {QDateTime(QDate(12026, 3, 10), QTime(8, 5, 9)), "12026-03-10 08:05:09"},
        {QDate(2026, 3, 10), "2026-03-10"},
        {25.356, "25.356"},
        {-0.0000001, "0"},
        {12.0, "12"},
        {qlonglong(7), "7"},
        {QVariant(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::csvValue(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(Batch, BadInputExitsWithAClearMessage)
{
    struct Case
    {
        QStringList args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{QStringLiteral("--nonsense")}, 2, "nonsense"},
        {{QStringLiteral("--from"), QStringLiteral("31/02/2026")}, 2, "data inválida"},
        {{QStringLiteral("--filter-shipping-list")}, 2, "Informe um Romaneio!"},
        {{QStringLiteral("--chamber"), QStringLiteral("99")}, 1, "Câmara 99"},
        {{QStringLiteral("--company"), QStringLiteral("77")}, 2, "Empresa 77"},
        {{QStringLiteral("--family"), QStringLiteral("x")}, 2, "código inválido"},
        {{QStringLiteral("--db"), QStringLiteral("/nao/existe")}, 1, "/nao/existe"},
    };
    for (const Case& c : cases) {
        // The case's arguments follow common(), so a repeated option such as --db or --from must
        // take the later value for the case to fail as expected. 31/02/2026 fails because February
        // has no 31st.
        const Result r = runBatch(common() + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // A failed run must write nothing to standard output.
        EXPECT_TRUE(r.out.isEmpty() || c.code == 0);
    }
}

namespace {

// A file that cannot be opened yields "<missing>", so it never compares equal to real content.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString& dir)
{
    // Hidden and system entries are listed too, so a leftover temporary file of any kind shows up.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST_F(Batch, AFailedWriteExitsWithTheReasonAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("relatorio.csv"));
    // A complete run gives far more than the size limit below.
    const rlim_t limit = 64 * 1024;
    // The complete run must exceed 64 KiB so that the size limit below fails the write in the
    // middle of the rows rather than before them.
    ASSERT_EQ(runBatch(common() << QStringLiteral("--csv") << csv).code, 0);
    ASSERT_GT(QFileInfo(csv).size(), qint64(limit));
    const QByteArray old = "ORDEM,OLD\r\n1,complete\r\n";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(old), old.size());
    }
    struct Case
    {
        const char* name;
        QString target;
        rlim_t fileSizeLimit;
        const char* reason;
    };
    const Case cases[] = {
        // A device: written directly, every write fails.
        {"device full", QStringLiteral("/dev/full"), 0, "No space left on device"},
        // The file fills up in the middle of the rows.
        {"file too large", csv, limit, "File too large"},
        {"missing folder", dir.filePath(QStringLiteral("nao/existe.csv")), 0,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        const Result r = runBatch(common() << QStringLiteral("--csv") << c.target, c.fileSizeLimit);
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << r.err.toStdString();
        // " linhas em " belongs to the success message, which must not appear after a failed
        // write.
        EXPECT_FALSE(r.err.contains(QStringLiteral(" linhas em "))) << c.name;
        // Whatever the target, relatorio.csv must keep the small content written above, and the
        // folder must hold no other file.
        EXPECT_EQ(contentOf(csv), old) << c.name;
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("relatorio.csv")}) << c.name;
    }
}

TEST_F(Batch, ADatabaseErrorAmidTheRowsLeavesTheOldFile)
{
    // A row source that fails after a thousand rows: SQLite stops the
    // statement with "integer overflow" on that row.
    db::Database d;
    // Only the SQLite folder is set as the server name, the same one the suite generated.
    d.setParams({QStringLiteral("SERVER NAME=") + s_folder->path()});
    d.open();
    db::Query q(&d);
    q.setUniDirectional(true);
    // abs() of the smallest 64-bit integer has no positive counterpart, so SQLite raises "integer
    // overflow" on that row. The value is written as -9223372036854775807 - 1 because
    // 9223372036854775808 does not fit in a 64-bit literal.
    q.setSqlText(QStringLiteral(
        "select ID_LOTE_ENTRADA, abs(case when ID_LOTE_ENTRADA = (select min(ID_LOTE_ENTRADA) + "
        "1000 from NORVA_PCP.LOTE_ENTRADA) then -9223372036854775807 - 1 else PESO end) PESO "
        "from NORVA_PCP.LOTE_ENTRADA"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("caixas.csv"));
    const QByteArray old = "ID_LOTE_ENTRADA,PESO\r\n1,2\r\n";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    q.open();
    qint64 rowsSeen = 0;
    try {
        report::exportCsv(q, csv, [&](qint64 n) { rowsSeen = n; });
        ADD_FAILURE() << "the export succeeded";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("integer overflow")))
            << e.message().toStdString();
    }
    // After the failure the old file is unchanged and no partial or temporary file is left beside
    // it.
    EXPECT_EQ(contentOf(csv), old);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("caixas.csv")});

    // The same rows up to the failing one reach a new file only when whole.
    q.close();
    // The same rows without the overflow let the export finish.
    q.setSqlText(QStringLiteral("select ID_LOTE_ENTRADA, PESO from NORVA_PCP.LOTE_ENTRADA"));
    q.open();
    // All 1500 rows are written over the old file. That gives 1501 CRLF endings: one for the
    // header and one per row.
    EXPECT_EQ(report::exportCsv(q, csv), 1500);
    EXPECT_EQ(contentOf(csv).count("\r\n"), 1501);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("caixas.csv")});
}
