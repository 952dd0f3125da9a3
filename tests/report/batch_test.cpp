// The batch front end: CSV output and clear errors on bad input.

#include "csvexport.h"
#include "demogenerator.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>

using namespace norva;

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

Result runBatch(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(NORVA_BATCH_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class Batch : public ::testing::Test
{
protected:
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
        const Result r = runBatch(common() + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty() || c.code == 0);
    }
}
