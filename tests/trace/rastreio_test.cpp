// norva-rastreio on the hand-made plant (traceplant.h), on both backends:
// the detail and summary as CSV, the workbook, the PDF's text, bad input
// and output files that cannot be written.

#include "exportsupport.h"
#include "traceplant.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

using namespace norva;
using norva::test::BackendTest;

namespace {

struct Result
{
    // The exit code, or -1 when the process did not exit normally.
    int code;
    QString out;
    QString err;
};

Result rastreio(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed C locale keeps the tool's output from varying with the machine's locale settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(NORVA_RASTREIO_PATH), args);
    // Waits at most 120000 ms, that is, two minutes.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty string, so content checks fail instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Rastreio : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The plant is built only after the base SetUp has created and opened the database.
        test::buildTracePlant(sessionUser());
    }
    // Every run targets this test's database (a URI on the server, a folder on the embedded
    // backend) and passes --quiet.
    QStringList db() const { return {QStringLiteral("--db"), server(), QStringLiteral("--quiet")}; }
};

} // namespace

TEST_P(Rastreio, DetailAndSummaryAsCsv)
{
    const Result r = rastreio(db() << "--code"
                                   << "AB-1234");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Records end in CRLF, and empty pieces are skipped so a final CRLF adds no line. The 9 lines
    // are the header plus 8 boxes.
    QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    const QStringList header = lines.takeFirst().split(u',');
    for (const char* column :
         {"NIVEL", "ID_LOTE_ENTRADA", "RASTREABILIDADE", "CODIGO_PRODUTO", "QUANTIDADE_PECAS",
          "PESO_LIQUIDO", "PESO_BRUTO", "SITUACAO", "LIGACAO", "DOCUMENTO"})
        EXPECT_TRUE(header.contains(QString::fromLatin1(column))) << column;
    // Columns are found by header name, so their order is not fixed here. A name missing from the
    // header yields index -1, and value() then gives an empty string.
    auto col = [&](const QString& line, const char* name) {
        return line.split(u',').value(header.indexOf(QString::fromLatin1(name)));
    };
    QStringList got;
    for (const QString& l : lines)
        got << QStringList{col(l, "NIVEL"),           col(l, "ID_LOTE_ENTRADA"),
                           col(l, "RASTREABILIDADE"), col(l, "QUANTIDADE_PECAS"),
                           col(l, "PESO_BRUTO"),      col(l, "SITUACAO"),
                           col(l, "LIGACAO"),         col(l, "DOCUMENTO")}
                   .join(u' ');
    // These are the same eight boxes, levels and links that the trace test expects for AB-1234.
    EXPECT_EQ(got, QStringList({"0 1001 AB-1234 2 11 ESTOQUE CODIGO OP 1",
                                "0 1002 AB-1234 3 12 EXPEDIDA CODIGO OP 1",
                                "0 1003 AB-1234 4 13 INVENTARIO CODIGO OP 1",
                                "0 1004 AB-1234 5 14 REPROCESSADA CODIGO OP 1",
                                "1 2001 RP-0001 2 11 REPROCESSADA REPROCESSO OP 2",
                                "1 2002 RP-0001 2 11 ESTOQUE REPROCESSO OP 2",
                                "2 3001 RP-0002 2 11 REPROCESSADA REPROCESSO OP 3",
                                "3 4001 RP-0003 2 11 EXPEDIDA REPROCESSO OP 4"}));

    // Back from a box, and the summary only, to a file.
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("resumo.csv"));
    // Going back from 4001 reaches 1004, 2001 and 3001 as well.
    const Result s = rastreio(db() << "--box"
                                   << "4001"
                                   << "--direction"
                                   << "back"
                                   << "--summary"
                                   << "--csv" << csv);
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    const QStringList summary = readFile(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(summary.size(), 2);
    EXPECT_EQ(summary[0], QStringLiteral("SECAO,CHAVE,CAIXAS,QUANTIDADE_PECAS,PESO_LIQUIDO,"
                                         "PESO_BRUTO"));
    // The totals add those four boxes: pieces 5+2+2+2=11, net 13+10.5+10.5+10.5=44.5, gross
    // 14+11+11+11=47.
    EXPECT_EQ(summary[1], QStringLiteral("TOTAL,,4,11,44.5,47"));
    EXPECT_TRUE(summary.contains(QStringLiteral("EXPEDIDA,Romaneio 51 - sem país,1,2,10.5,11")));
    // Only the requested file ends up in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"resumo.csv"});

    // The codes a shipping list carried.
    const Result list = rastreio(db() << "--shipping-list"
                                      << "52");
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // Shipping list 52 carried box 6001, a returned box that bulletin 701 shipped again.
    EXPECT_TRUE(list.out.contains(QStringLiteral("0,6001,DV-0001,")));
    EXPECT_TRUE(list.out.contains(QStringLiteral("EXPEDIDA,ROMANEIO,BO 701")));
}

TEST_P(Rastreio, WorkbookAndPdf)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    // The stored form AB1234 works as well as the printed AB-1234.
    ASSERT_EQ(rastreio(db() << "--code"
                            << "AB1234"
                            << "--xlsx" << xlsx)
                  .code,
              0);
    const test::Workbook book = test::readXlsx(xlsx);
    const QJsonArray rows = book.rows(0);
    // There are 9 rows: a header and 8 boxes. Row 8, the last box, holds 4001 in its second
    // column.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(book.cell(0, 0, 0).value(QStringLiteral("v")).toString(), QStringLiteral("NIVEL"));
    EXPECT_EQ(book.cell(0, 8, 1).value(QStringLiteral("v")).toDouble(), 4001);

    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const Result r = rastreio(db() << "--code"
                                   << "AB-1234"
                                   << "--pdf" << pdf);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = test::pdfText(pdf);
    // Both the detail level headings and the summary section appear when --summary is not given.
    for (const char* s : {"Rastreamento de Lote", "Código AB-1234", "Resumo", "Romaneio 50 - China",
                          "Nível 0: caixas do início", "Nível +3 (destino)", "REPROCESSO", "4001"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;

    const QString english = dir.filePath(QStringLiteral("en.pdf"));
    // Language 3 gives English text. With --summary, the detail with its level headings is left
    // out, so "Level +3" must be absent.
    ASSERT_EQ(rastreio(db() << "--code"
                            << "AB1234"
                            << "--pdf" << english << "--summary"
                            << "--language"
                            << "3")
                  .code,
              0);
    const QString en = test::pdfText(english);
    EXPECT_TRUE(en.contains(QStringLiteral("Lot Trace")));
    EXPECT_TRUE(en.contains(QStringLiteral("Shipped, by shipping list and country")));
    EXPECT_FALSE(en.contains(QStringLiteral("Level +3")));
}

TEST_P(Rastreio, BadInputAndUnwritableOutput)
{
    if (isPostgres())
        GTEST_SKIP() << "the arguments are checked before any database is used";
    const struct
    {
        QStringList args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"--code", "AB1234", "--box", "1001"}, 2},
        {{"--code", "AB1234", "--direction", "sideways"}, 2},
        {{"--code", "AB1234", "--csv", "-", "--pdf", "x.pdf"}, 2},
        {{"--box", "abc"}, 2},
        {{"--code", "  "}, 2},
        {{"--code", "AB1234", "surplus"}, 2},
    };
    for (const auto& c : cases) {
        const Result r = rastreio(db() + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A file that cannot be written is an error; an existing one stays as it was.
    QTemporaryDir dir;
    // A missing parent directory makes the run fail with exit code 1.
    EXPECT_EQ(rastreio(db() << "--code"
                            << "AB1234"
                            << "--csv" << dir.filePath("no/x.csv"))
                  .code,
              1);
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The directory becomes read-only while kept.csv itself stays writable. Expecting exit 1 here
    // means the tool does not simply overwrite the existing file in place.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const Result r = rastreio(db() << "--code"
                                   << "AB1234"
                                   << "--csv" << kept);
    // Write access is restored before the checks so that QTemporaryDir can delete the directory.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root ignores directory permissions and may succeed. In that case the check below accepts
    // either success or the old content kept.
    if (::geteuid() != 0) {
        EXPECT_EQ(r.code, 1);
    }
    EXPECT_TRUE(r.code == 0 || readFile(kept) == QStringLiteral("old"));
    // No such database.
    EXPECT_EQ(rastreio({"--db", dir.filePath("none"), "--code", "AB1234"}).code, 1);
}

NORVA_BOTH_BACKENDS(Rastreio);
