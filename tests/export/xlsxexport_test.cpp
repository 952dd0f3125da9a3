// The spreadsheet export on real databases, each workbook read back with
// openpyxl and checked cell by cell.

#include "errors.h"
#include "exportactions.h"
#include "exportsupport.h"
#include "outputfile.h"
#include "qtenvironment.h"
#include "query.h"
#include "testsupport.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

using namespace norva;
using namespace norva::exporting;
using norva::test::BackendTest;
using norva::test::LauncherRecorder;
using norva::test::MessageRecorder;
using norva::test::readXlsx;

namespace {

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QGuiApplication>);

// Cell fields as the reader prints them: "t" type, "v" value, "f" number format.
QString str(const QJsonObject& cell)
{
    return cell.value(QStringLiteral("v")).toString();
}

double num(const QJsonObject& cell)
{
    return cell.value(QStringLiteral("v")).toDouble();
}

QString type(const QJsonObject& cell)
{
    return cell.value(QStringLiteral("t")).toString();
}

bool isEmpty(const QJsonObject& cell)
{
    // True only when "v" is present and JSON null; a missing key is undefined, which isNull() does
    // not count.
    return cell.value(QStringLiteral("v")).isNull();
}

class XlsxExport : public BackendTest
{
protected:
    // Base SetUp runs first so that m_db is open before the table is created for each test.
    void SetUp() override
    {
        BackendTest::SetUp();
        exec(QStringLiteral("CREATE TABLE NORVA.EXPORTA_TESTE (ID INTEGER, NOME VARCHAR(80), "
                            "VALOR DOUBLE PRECISION, QTDE INTEGER, DATA DATE, MOMENTO TIMESTAMP)"));
    }
    void exec(const QString& sql)
    {
        db::Query q(m_db.get());
        q.setSqlText(sql);
        q.execSql();
    }
    // Omitted DATA and MOMENTO are passed as default-constructed QVariants; the tests read these
    // back as empty cells.
    void insert(qlonglong id, const QVariant& nome, const QVariant& valor, const QVariant& qtde,
                const QVariant& data = {}, const QVariant& momento = {})
    {
        db::Query q(m_db.get());
        q.setSqlText(
            QStringLiteral("INSERT INTO NORVA.EXPORTA_TESTE (ID, NOME, VALOR, QTDE, DATA, "
                           "MOMENTO) VALUES (:ID, :NOME, :VALOR, :QTDE, :DATA, :MOMENTO)"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("NOME")).setValue(nome);
        q.paramByName(QStringLiteral("VALOR")).setValue(valor);
        q.paramByName(QStringLiteral("QTDE")).setValue(qtde);
        q.paramByName(QStringLiteral("DATA")).setValue(data);
        q.paramByName(QStringLiteral("MOMENTO")).setValue(momento);
        q.execSql();
    }
    void insertCounting(int rows)
    {
        m_db->startTransaction();
        for (int i = 1; i <= rows; ++i)
            insert(i, QStringLiteral("linha %1").arg(i), {}, qlonglong(i));
        m_db->commit();
    }
    // Ordered by ID so that rows reach the workbook in insert order.
    std::unique_ptr<db::Query> select(const QString& columns)
    {
        auto q = std::make_unique<db::Query>(m_db.get());
        q->setSqlText(
            QStringLiteral("select %1 from NORVA.EXPORTA_TESTE order by ID").arg(columns));
        q->open();
        return q;
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // A temporary folder per test, removed along with the fixture.
    QTemporaryDir m_dir;
};

NORVA_BOTH_BACKENDS(XlsxExport);

TEST_P(XlsxExport, EachValueIsWrittenByItsTypeOnTheFirstOfTwoWorksheets)
{
    insert(1, QStringLiteral("Picanha – ação"), 1234.5, qlonglong(42), QDate(2024, 3, 5),
           QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15)));
    // The second row carries NULLs and a 1899 timestamp, a date the workbook cannot hold as a
    // serial number.
    insert(2, {}, {}, qlonglong(-7), {}, QDateTime(QDate(1899, 1, 1), QTime(0, 0)));
    auto q = select(QStringLiteral("NOME, VALOR, QTDE, DATA, MOMENTO"));
    const XlsxSummary s = writeQueryXlsx(*q, file("a.xlsx"));
    EXPECT_EQ(s.rows, 2);
    EXPECT_EQ(s.dataSheets, 1);
    // Writing consumes the query to its end.
    EXPECT_TRUE(q->eof()); // left after its last row

    const auto book = readXlsx(file("a.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetName(0), QStringLiteral("Relatório"));
    // A second, empty worksheet follows the data worksheet.
    EXPECT_EQ(book.sheetName(1), QStringLiteral("Sheet2"));
    EXPECT_TRUE(book.rows(1).isEmpty());
    ASSERT_EQ(book.rows(0).size(), 3);
    const char* names[] = {"NOME", "VALOR", "QTDE", "DATA", "MOMENTO"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(type(book.cell(0, 0, c)), "s");
        // Header names are compared after upper-casing.
        EXPECT_EQ(str(book.cell(0, 0, c)).toUpper(), QString::fromLatin1(names[c]));
    }
    EXPECT_EQ(type(book.cell(0, 1, 0)), "s");
    EXPECT_EQ(str(book.cell(0, 1, 0)), QStringLiteral("Picanha – ação"));
    EXPECT_EQ(type(book.cell(0, 1, 1)), "n");
    EXPECT_EQ(num(book.cell(0, 1, 1)), 1234.5);
    EXPECT_EQ(type(book.cell(0, 1, 2)), "n");
    EXPECT_EQ(num(book.cell(0, 1, 2)), 42);
    EXPECT_EQ(type(book.cell(0, 1, 3)), "d");
    // openpyxl reports date cells as ISO strings, so a DATE reads as midnight.
    EXPECT_EQ(str(book.cell(0, 1, 3)), "2024-03-05T00:00:00");
    EXPECT_EQ(book.cell(0, 1, 3).value("f").toString(), "dd/mm/yyyy");
    EXPECT_EQ(type(book.cell(0, 1, 4)), "d");
    EXPECT_EQ(str(book.cell(0, 1, 4)), "2024-03-05T13:14:15");
    EXPECT_EQ(book.cell(0, 1, 4).value("f").toString(), "dd/mm/yyyy hh:mm:ss");
    // NULLs stay empty; a date Excel cannot hold goes as its text.
    EXPECT_TRUE(isEmpty(book.cell(0, 2, 0)));
    EXPECT_TRUE(isEmpty(book.cell(0, 2, 1)));
    EXPECT_EQ(num(book.cell(0, 2, 2)), -7);
    EXPECT_TRUE(isEmpty(book.cell(0, 2, 3)));
    EXPECT_EQ(type(book.cell(0, 2, 4)), "s");
    EXPECT_EQ(str(book.cell(0, 2, 4)), "01/01/1899");
}

TEST_P(XlsxExport, RowsBeyondAWorksheetContinueOnFurtherOnesWithTheHeader)
{
    struct Case
    {
        int rows;
        QStringList sheets; // data worksheets
    };
    // With 4 rows per worksheet (one header, three data rows): 0 rows give one worksheet holding
    // only the header, 6 give 3 + 3, and 7 give 3 + 3 + 1.
    const Case cases[] = {
        {0, {"Relatório"}},
        {3, {"Relatório"}},
        {6, {"Relatório", "Relatório (2)"}},
        {7, {"Relatório", "Relatório (2)", "Relatório (3)"}},
    };
    int inserted = 0;
    for (const Case& c : cases) {
        // inserted carries over between cases, so each case only adds the rows up to its own
        // count.
        for (; inserted < c.rows; ++inserted)
            insert(inserted + 1, QStringLiteral("linha"), {}, qlonglong(inserted + 1));
        auto q = select(QStringLiteral("ID, QTDE"));
        XlsxOptions options;
        options.maxSheetRows = 4; // header and three rows
        const XlsxSummary s = writeQueryXlsx(*q, file("split.xlsx"), options);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.dataSheets, c.sheets.size());
        const auto book = readXlsx(file("split.xlsx"));
        // The data worksheets plus one trailing empty worksheet.
        ASSERT_EQ(book.sheetCount(), c.sheets.size() + 1) << c.rows;
        // QTDE counts on across worksheets, so a row that repeats or goes missing breaks the
        // sequence.
        int next = 1;
        for (int sh = 0; sh < c.sheets.size(); ++sh) {
            EXPECT_EQ(book.sheetName(sh), c.sheets[sh]);
            const QJsonArray rows = book.rows(sh);
            ASSERT_GE(rows.size(), 1);
            EXPECT_LE(rows.size(), 4);
            EXPECT_EQ(str(book.cell(sh, 0, 1)).toUpper(), "QTDE");
            for (int r = 1; r < rows.size(); ++r)
                EXPECT_EQ(num(book.cell(sh, r, 1)), next++) << c.rows;
        }
        EXPECT_EQ(next, c.rows + 1) << "every row is in the workbook";
        EXPECT_TRUE(book.rows(book.sheetCount() - 1).isEmpty());
    }
}

TEST_P(XlsxExport, AnExistingFileIsReplacedOnlyByAFinishedWorkbook)
{
    insert(1, QStringLiteral("a"), 1.5, qlonglong(1));
    const QString target = file("r.xlsx");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    MessageRecorder messages;
    LauncherRecorder launcher;
    auto q = select(QStringLiteral("NOME, VALOR"));
    // exportar_excel2 overwrites an existing file without asking.
    EXPECT_TRUE(exportar_excel2(q.get(), target, messages, launcher.launcher()));
    // No question about the existing file; the question to open it.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].question);
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Question);
    EXPECT_EQ(messages.messages[0].text, "Exportação concluída! \r\nDeseja visualizar a planilha?");
    EXPECT_EQ(messages.messages[0].caption, ".:: Processo Concluído ::.");
    // No answer is queued, so the view question is answered No and the desktop is never called.
    EXPECT_TRUE(launcher.desktopCalls.isEmpty()); // answered No
    // The header and the single inserted row.
    EXPECT_EQ(readXlsx(target).rows(0).size(), 2);

    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // A failure (a closed query; a folder that does not exist) shows the one
    // error message and leaves the old file and no temporary file behind.
    q->close();
    for (const QString& path : {target, file("no/such/folder/r.xlsx")}) {
        MessageRecorder failed;
        EXPECT_FALSE(exportar_excel2(q.get(), path, failed, launcher.launcher()));
        EXPECT_EQ(failed.texts(),
                  QStringList{"Erro ao Gerar Arquivo! Por favor verifique se esta instalado o "
                              "programa: Office ou OpenOffice."});
        EXPECT_EQ(failed.messages[0].kind, MessageKind::Information);
        // The wait ends also when writing fails.
        EXPECT_EQ(failed.busy, (QStringList{"busy", "idle"}));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Only r.xlsx remains in the folder: neither failure left a temporary file behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});

    // Yes opens the file through the open routine.
    MessageRecorder yes;
    yes.answers = {true};
    // Set before launcher() is called again; the lambdas read the flag at call time in any case.
    launcher.desktopOpens = true;
    q = select(QStringLiteral("NOME"));
    EXPECT_TRUE(exportar_excel2(q.get(), target, yes, launcher.launcher()));
    EXPECT_EQ(launcher.desktopCalls, QStringList{target});
}

TEST_P(XlsxExport, ByTextRulesReadNumbersAndDatesFromTheTextAndWidenColumns)
{
    insert(1, QStringLiteral("00123"), 1234.5, qlonglong(1), QDate(2024, 3, 5));
    insert(2, QStringLiteral("12,5"), {}, qlonglong(2));
    insert(3, QStringLiteral("1.234"), 0.25, qlonglong(3));
    insert(4, QStringLiteral("05/03/2024"), {}, qlonglong(4));
    insert(5, QStringLiteral("texto de vinte e cinco c"), {}, qlonglong(5));
    auto q = select(QStringLiteral("NOME, VALOR AS VALOR_UNITARIO_DO_ITEM, DATA, QTDE"));
    // With 3, only NOME, VALOR_UNITARIO_DO_ITEM and DATA are written, and QTDE is left out.
    const XlsxSummary s = writeQueryXlsxByText(*q, file("t.xlsx"), 3);
    EXPECT_EQ(s.rows, 5);
    const auto book = readXlsx(file("t.xlsx"));
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.sheetName(0), "Sheet1");
    const QJsonArray rows = book.rows(0);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).toArray().size(), 3); // three of four columns
    struct Expect
    {
        int row;
        const char* type;
        QVariant value;
    };
    // NOME under the text rules: "00123" becomes 123, "12,5" becomes 12.5 (comma as decimal mark),
    // "1.234" stays text, "05/03/2024" becomes 5 March 2024 (day first), and a longer text stays
    // text.
    const Expect nome[] = {
        {1, "n", 123.0},
        {2, "n", 12.5},
        {3, "s", "1.234"},
        {4, "d", "2024-03-05T00:00:00"},
        {5, "s", "texto de vinte e cinco c"},
    };
    for (const Expect& e : nome) {
        EXPECT_EQ(type(book.cell(0, e.row, 0)), e.type) << e.row;
        if (e.value.typeId() == QMetaType::Double)
            EXPECT_EQ(num(book.cell(0, e.row, 0)), e.value.toDouble()) << e.row;
        else
            EXPECT_EQ(str(book.cell(0, e.row, 0)), e.value.toString()) << e.row;
    }
    EXPECT_EQ(num(book.cell(0, 1, 1)), 1234.5);
    EXPECT_EQ(num(book.cell(0, 3, 1)), 0.25);
    EXPECT_EQ(type(book.cell(0, 1, 2)), "d");
    EXPECT_TRUE(isEmpty(book.cell(0, 2, 1)));
    // A: "05/03/2024" (10) widens to 20, then 24 characters to 34.
    // B: the header (22 characters) gives 25. C: "05/03/2024" gives 20.
    // The file holds the width with the cell padding the writer adds.
    EXPECT_EQ(std::floor(book.width(0, "A")), 34);
    EXPECT_EQ(std::floor(book.width(0, "B")), 25);
    EXPECT_EQ(std::floor(book.width(0, "C")), 20);

    // An empty query gives a worksheet without header.
    exec(QStringLiteral("DELETE FROM NORVA.EXPORTA_TESTE"));
    q = select(QStringLiteral("NOME, VALOR"));
    EXPECT_EQ(writeQueryXlsxByText(*q, file("t.xlsx"), 0).rows, 0);
    const auto empty = readXlsx(file("t.xlsx"));
    ASSERT_EQ(empty.sheetCount(), 1);
    EXPECT_TRUE(empty.rows(0).isEmpty());
}

TEST_P(XlsxExport, ByTextExportAsksBeforeReplacingAFile)
{
    insert(1, QStringLiteral("a"), 1.5, qlonglong(1));
    const QString target = file("e.xlsx");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    auto q = select(QStringLiteral("NOME, VALOR, QTDE"));
    MessageRecorder no;
    // No answer is queued, so the overwrite is refused and the old bytes stay.
    EXPECT_FALSE(exportar_excel(q.get(), target, 0, no));
    EXPECT_EQ(no.texts(), QStringList{"O Arquivo informado já existe. \r\nDeseja sobrescrever o "
                                      "arquivo existente?"});
    EXPECT_EQ(no.messages[0].kind, MessageKind::Warning);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    f.close();

    MessageRecorder yes;
    yes.answers = {true};
    // With 2, each row holds two columns: NOME and VALOR.
    EXPECT_TRUE(exportar_excel(q.get(), target, 2, yes));
    EXPECT_EQ(yes.texts().last(), "Relatório exportado com sucesso");
    const auto book = readXlsx(target);
    ASSERT_EQ(book.rows(0).size(), 2);
    EXPECT_EQ(book.rows(0).at(1).toArray().size(), 2);
}

TEST(XlsxText, LongTextsAreCutToWhatACellHolds)
{
    // A SQLite-backed database opened directly, outside the two-backend fixture.
    norva::test::SqliteFolder folder;
    db::Database d;
    d.setParams(
        {QStringLiteral("SERVER NAME=") + folder.path(), QStringLiteral("USER NAME=NORVA")});
    d.open();
    db::Query q(&d);
    q.setSqlText(QStringLiteral("select :T as TEXTO from dual"));
    // 40000 characters is longer than kMaxCellText, so the writer must cut it and count one cut
    // text.
    q.paramByName(QStringLiteral("T")).setText(QString(40000, u'x'));
    q.open();
    QTemporaryDir dir;
    const XlsxSummary s = writeQueryXlsx(q, dir.filePath("l.xlsx"));
    EXPECT_EQ(s.cutTexts, 1);
    const auto book = readXlsx(dir.filePath("l.xlsx"));
    EXPECT_EQ(str(book.cell(0, 1, 0)).size(), kMaxCellText);
}

// The real limit: 1,048,577 rows fill the first worksheet (header and
// 1,048,575 rows) and put two rows on the second. Slow under the sanitizers,
// so it runs on request:
//   xlsxexport_test --gtest_also_run_disabled_tests --gtest_filter='*RealLimit*'
TEST(XlsxText, DISABLED_RealLimitOfAWorksheet)
{
    norva::test::SqliteFolder folder;
    db::Database d;
    d.setParams(
        {QStringLiteral("SERVER NAME=") + folder.path(), QStringLiteral("USER NAME=NORVA")});
    d.open();
    db::Query q(&d);
    // A forward-only cursor over 1,048,577 generated rows.
    q.setUniDirectional(true);
    q.setSqlText(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 1048577) SELECT i AS N FROM n"));
    q.open();
    QTemporaryDir dir;
    const XlsxSummary s = writeQueryXlsx(q, dir.filePath("big.xlsx"));
    EXPECT_EQ(s.rows, 1048577);
    EXPECT_EQ(s.dataSheets, 2);
    // The sheets' names and dimensions, read from the package itself.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import re, sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "print(re.findall(r'<sheet name=\"([^\"]*)\"', "
                            "z.read('xl/workbook.xml').decode()))\n"
                            "for i in (1, 2, 3):\n"
                            "    x = z.read('xl/worksheets/sheet%d.xml' % i).decode()\n"
                            "    print(re.findall(r'<dimension ref=\"([^\"]*)\"', x), "
                            "re.findall(r'<row r=\"\\d+\"', x)[-1:])\n"),
             dir.filePath("big.xlsx")});
    ASSERT_TRUE(p.waitForFinished(300000));
    // Dimensions A1:A1048576 on the first worksheet (header plus 1,048,575 rows), A1:A3 on the
    // second (header plus 2 rows), and a bare A1 with no row elements on the trailing empty
    // worksheet.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              "['Relatório', 'Relatório (2)', 'Sheet3']\n"
              "['A1:A1048576'] ['<row r=\"1048576\"']\n"
              "['A1:A3'] ['<row r=\"3\"']\n"
              "['A1'] []\n");
}

TEST(ExcelSerial, CountsDaysFromTheEndOf1899)
{
    double v = 0;
    // The fraction is the time of day, so 12:00 adds .5; 1900-02-28 is refused, and so is an
    // invalid QDateTime.
    ASSERT_TRUE(excelSerial(QDateTime(QDate(1900, 3, 1), QTime(0, 0)), &v));
    EXPECT_EQ(v, 61);
    ASSERT_TRUE(excelSerial(QDateTime(QDate(2024, 3, 5), QTime(12, 0)), &v));
    EXPECT_EQ(v, 45356.5);
    EXPECT_FALSE(excelSerial(QDateTime(QDate(1900, 2, 28), QTime(0, 0)), &v));
    EXPECT_FALSE(excelSerial(QDateTime(), &v));
}

TEST(OpenSpreadsheet, FallsBackFromTheDesktopToTheOfficeSuiteToTheWarning)
{
    struct Case
    {
        bool desktopOpens;
        QString officePath;
        bool officeStarts;
        OpenedWith expected;
        bool warned;
    };
    // The desktop succeeding stops the chain; otherwise a found suite that starts gives
    // OfficeSuite; a suite that fails to start, or is not found, gives Nothing plus the warning.
    const Case cases[] = {
        {true, "/usr/bin/libreoffice", true, OpenedWith::Desktop, false},
        {false, "/usr/bin/libreoffice", true, OpenedWith::OfficeSuite, false},
        {false, "/usr/bin/libreoffice", false, OpenedWith::Nothing, true},
        {false, "", true, OpenedWith::Nothing, true},
    };
    for (const Case& c : cases) {
        LauncherRecorder l;
        l.desktopOpens = c.desktopOpens;
        l.officePath = c.officePath;
        l.officeStarts = c.officeStarts;
        MessageRecorder m;
        // A path with a space and a semicolon goes through unchanged as a single argument; the
        // recorder only joins the parts with spaces when logging them.
        EXPECT_EQ(openSpreadsheet("/tmp/a b;rm x.xlsx", m, l.launcher()), c.expected);
        // The desktop is always tried first, exactly once, even when it fails.
        EXPECT_EQ(l.desktopCalls, QStringList{"/tmp/a b;rm x.xlsx"});
        if (!c.desktopOpens && !c.officePath.isEmpty())
            EXPECT_EQ(l.started, QStringList{"/usr/bin/libreoffice --calc /tmp/a b;rm x.xlsx"});
        else
            EXPECT_TRUE(l.started.isEmpty());
        if (c.warned) {
            ASSERT_EQ(m.messages.size(), 1u);
            EXPECT_EQ(m.messages[0].kind, MessageKind::Warning);
            EXPECT_EQ(m.messages[0].caption, ".:: Advertência ::.");
            EXPECT_EQ(m.messages[0].text,
                      "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se "
                      "algum destes softwares estão instalado!");
        } else {
            EXPECT_TRUE(m.messages.empty());
        }
    }
    // A launcher that fails outright goes on down the chain; nothing escapes.
    exporting::Launcher broken;
    broken.openWithDesktop = [](const QString&) -> bool { throw std::runtime_error("x"); };
    MessageRecorder m;
    EXPECT_EQ(openSpreadsheet("/tmp/x.xlsx", m, broken), OpenedWith::Nothing);
    EXPECT_EQ(m.messages.size(), 1u);
}

} // namespace
