// The renderer's devices: a PDF file written while the report runs, a PDF of
// a finished run, and the printer; each checked by extracting the text.

#include "guienvironment.h"
#include "outputfile.h"
#include "pagerenderer.h"
#include "paginator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::engine;

namespace {

// Registers the GUI environment once for every test in this binary; gtest owns the object, and the
// pointer is kept only so the call runs during static initialization.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new norva::test::GuiEnvironment);

// Starts the program and waits up to 60 seconds, then returns its standard output as UTF-8. A
// timeout or a non-zero exit records a non-fatal failure with the standard error attached, and the
// test continues with whatever output there was.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The -layout option keeps text in its columns. With page 0 (the default) the whole document is
// extracted; a positive page limits both first and last to that page. The trailing "-" sends the
// text to standard output.
QString pdfText(const QString& file, int page = 0)
{
    QStringList args{"-layout"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run("pdftotext", args << file << "-");
}

// A landscape A4 report like the movement layout: header with title and
// captions, a group on the product with sums, Portuguese text.
struct Fixture
{
    TableDataSource data{{"PRODUTO", "DESCRICAO", "DATA", "PESO", "QTDE"}};
    Report report{QStringLiteral("Movimentação")};

    // Row i belongs to product i / 20, so there are 20 rows per product; 60 rows give products 0,
    // 1 and 2. Dates cycle through 28 days from 1 Dec 2024, and weights are 1234.5 + i. Product
    // 0's weights sum to 20 × 1234.5 + (0 + … + 19) = 24690 + 190 = 24880.
    explicit Fixture(int rows)
    {
        for (int i = 0; i < rows; ++i)
            data.appendRow({i / 20, QStringLiteral("Picanha maturada nº %1").arg(i / 20),
                            QDate(2024, 12, 1).addDays(i % 28), 1234.5 + i, qlonglong(i % 3)});
        PageSetup& s = report.pageSetup();
        s.orientation = QPageLayout::Landscape;
        report.setDataSource(&data);
        // A fixed print time makes the footer text predictable: the tests look for "13/12/2024
        // 09:30:00".
        report.setPrintDateTime(QDateTime(QDate(2024, 12, 13), QTime(9, 30)));
        FontSpec title;
        title.pointSize = 14;
        title.bold = true;
        FontSpec italic;
        italic.italic = true;
        Band& h = report.pageHeader();
        h.setHeight(20);
        h.addLabel("titulo", {0, 3.4, 280.5, 7}, "Movimentação de Produtos por Rastreabilidade",
                   title, Alignment::Right);
        h.addLabel("empresa", {0, 12, 25.4, 4}, "Empresa:", italic, Alignment::Right);
        h.addLabel("emp", {27.3, 12, 100, 4}, "1 - Frigorífico São João", italic);
        h.addLine("linha", {0, 0, 284.3, 19.5}, Line::Position::Bottom);
        Group& g = report.addGroup("produto", "PRODUTO");
        g.setKeepTogether(true);
        g.header().setHeight(6);
        g.header().addLabel("cap", {0, 1, 20, 4}, "Produto:", FontSpec{.bold = true});
        g.header().addDataText("desc", {26, 1, 120, 4}, "DESCRICAO");
        g.header().addRect("cinza", {0, 0, 284.3, 6}, 0.75, QColor(238, 238, 238));
        g.footer().setHeight(6);
        g.footer().addLabel("tot", {0, 1, 33, 4}, "Total do Produto", {}, Alignment::Right);
        // The sum covers PESO within group g and uses a three-decimal pattern with a separate
        // negative section, so the total for product 0 is rendered as "24.880,000".
        g.footer().addSum("soma", {150, 1, 30, 4}, "PESO", &g, {}, Alignment::Right,
                          "#,0.000;-#,0.000");
        Band& d = report.detail();
        d.setHeight(4.2);
        FontSpec seven;
        seven.pointSize = 7;
        d.addDataText("data", {40, 0, 17, 4}, "DATA", seven);
        d.addDataText("peso", {150, 0, 30, 4}, "PESO", seven, Alignment::Right, "#,0.000;-#,0.000",
                      true);
        d.addDataText("qtde", {185, 0, 10, 4}, "QTDE", seven, Alignment::Right, {}, true);
        d.addRect("cel", {0, 0, 284.3, 4.2});
        report.pageFooter().setHeight(5);
        report.pageFooter().addLabel("pag", {250, 0, 15, 4}, "Pag.:", {}, Alignment::Right);
        report.pageFooter().addSystemText("n", {266, 0, 15, 4}, SystemText::Field::PageNumber);
        report.pageFooter().addLabel("emissao", {100, 0, 20, 4}, "Emissão:");
        report.pageFooter().addSystemText("quando", {121, 0, 40, 4},
                                          SystemText::Field::PrintDateTime);
    }
};

TEST(PdfOutput, ExportedFileHoldsTheTextsWithFontsEmbedded)
{
    QTemporaryDir dir;
    // Sixty rows make three products, enough for at least two pages.
    Fixture f(60);
    const QString file = dir.filePath("relatorio.pdf");
    const int pages = exportPdf(f.report, file);
    ASSERT_GE(pages, 2);

    const QString info = run("pdfinfo", {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        << info.toStdString();
    EXPECT_TRUE(info.contains("842 x 595")) << info.toStdString(); // A4 landscape, points

    const QString page1 = pdfText(file, 1);
    // "1.234,500" is row 0's weight, "1.253,500" is row 19's (the last row of product 0), and
    // "24.880,000" is their group sum.
    for (const char* expected :
         {"Movimentação de Produtos por Rastreabilidade", "Empresa:", "Frigorífico São João",
          "Produto:", "Picanha maturada nº 0", "01/12/2024", "1.234,500", "1.253,500",
          "Total do Produto", "24.880,000", "Pag.:", "Emissão:", "13/12/2024 09:30:00"})
        EXPECT_TRUE(page1.contains(QString::fromUtf8(expected))) << expected;
    const QString page2 = pdfText(file, 2);
    EXPECT_TRUE(page2.contains("Picanha maturada nº 1"));
    // Product 1 opens page 2, and page 2 has no row of product 0, so product 0 ends on page 1.
    EXPECT_FALSE(page2.contains("Picanha maturada nº 0"));

    // Every font is embedded in the file.
    const QString fonts = run("pdffonts", {file});
    // mid(2) drops pdffonts' two header lines, the column titles and the dashes.
    const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_GE(lines.size(), 3); // regular, bold, italic
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains("LiberationSans")) << line.toStdString();
        // Each font line must show the Identity-H encoding followed by "yes" in the embedded
        // column.
        EXPECT_TRUE(line.contains(QRegularExpression("Identity-H\\s+yes "))) << line.toStdString();
    }
}

TEST(PdfOutput, FinishedRunAndPrinterGiveTheSamePagesAsTheDirectExport)
{
    QTemporaryDir dir;
    Fixture f(45);
    const QString direct = dir.filePath("direto.pdf");
    exportPdf(f.report, direct);

    PageStore store;
    // Paginates the report into the store without writing any file; the store is then written as a
    // PDF and printed.
    Paginator(f.report, store).run();
    const QString fromStore = dir.filePath("preview.pdf");
    writePdf(store, fromStore, "teste");

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir.filePath("impresso.pdf");
    printer.setOutputFileName(printed);
    preparePrinter(printer, f.report.pageSetup());
    // The check below expects this to print only page 2: a single page whose text equals page 2 of
    // the direct export.
    printPages(store, printer, 2, 2);

    EXPECT_EQ(pdfText(fromStore), pdfText(direct));
    EXPECT_EQ(pdfText(printed), pdfText(direct, 2));
    EXPECT_TRUE(run("pdfinfo", {printed}).contains(QRegularExpression("Pages:\\s+1\\n")));
}

// Pages are painted by two writers in turn and joined into one document:
// every page in its place, each font embedded, the file whole for pdfinfo.
TEST(PdfOutput, PagesOfBothWritersComeInOrder)
{
    QTemporaryDir dir;
    Fixture f(400);
    const QString file = dir.filePath("longo.pdf");
    const int pages = exportPdf(f.report, file);
    // 400 rows give 20 products, which need at least nine landscape pages.
    ASSERT_GE(pages, 9);

    QProcess info;
    info.start("pdfinfo", {file});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_EQ(info.exitCode(), 0);
    EXPECT_EQ(info.readAllStandardError(), QByteArray()); // no repaired cross-references
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));

    int lastProduct = -1;
    // On each page the footer number must equal the page's position. The first product named on
    // the page must be greater than the previous page's, so the pages are in order and no page
    // starts with the product the previous page started with.
    for (int n = 1; n <= pages; ++n) {
        const QString text = pdfText(file, n);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pag\\.:\\s+%1\\s").arg(n))))
            << "page " << n;
        const QRegularExpressionMatch product =
            QRegularExpression(QStringLiteral("Picanha maturada nº (\\d+)")).match(text);
        ASSERT_TRUE(product.hasMatch()) << "page " << n;
        EXPECT_GT(product.captured(1).toInt(), lastProduct) << "page " << n;
        lastProduct = product.captured(1).toInt();
    }
    // 400 / 20 = 20 products, numbered 0 to 19, so the last page holds product 19.
    EXPECT_EQ(lastProduct, 19);
    // The same text as one page at a time from the finished run.
    PageStore store;
    Paginator(f.report, store).run();
    QString expected;
    // Writes each stored page to its own one-page PDF and joins the extracted texts. pdftotext
    // ends every page with a form feed, so the joined text should match the whole-document
    // extraction.
    for (int i = 0; i < store.pageCount(); ++i) {
        const QString one = dir.filePath(QStringLiteral("p%1.pdf").arg(i));
        PdfPageSink sink(one, "teste");
        sink.addPage(store.page(i), store.resources());
        // The sink is finished before pdftotext reads the file.
        sink.finish();
        expected += pdfText(one);
    }
    EXPECT_EQ(pdfText(file), expected);

    const QStringList fonts = run("pdffonts", {file}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_GE(fonts.size(), 6); // each writer embeds the subsets it used
    for (const QString& line : fonts)
        EXPECT_TRUE(line.contains(QRegularExpression("Identity-H\\s+yes "))) << line.toStdString();
}

// Rows that fail half-way: the error reaches the caller, the file that was
// there stays, and no scratch file is left beside it.
TEST(PdfOutput, ARunThatFailsLeavesTheOldFileAndNoScratch)
{
    // Wraps a real data source and forwards column lookup and values. Seeking to row 300 or beyond
    // throws, so the failure comes after many pages are already painted.
    class FailingRows : public DataSource
    {
    public:
        explicit FailingRows(DataSource& rows) : m_rows(rows) {}
        int columnIndex(const QString& name) const override { return m_rows.columnIndex(name); }
        bool seek(qint64 row) override
        {
            if (row >= 300)
                throw std::runtime_error("leitura interrompida");
            return m_rows.seek(row);
        }
        QVariant value(int column) const override { return m_rows.value(column); }

    private:
        DataSource& m_rows;
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("anterior.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antes");
    }
    Fixture f(400);
    FailingRows rows(f.data);
    // The report now reads through the wrapper; f.data still holds all 400 rows behind it.
    f.report.setDataSource(&rows);
    try {
        exportPdf(f.report, file);
        // Reached only if the export returns normally.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "leitura interrompida");
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("antes"));
    // Hidden entries are listed too, so a scratch file named with a leading dot would also make
    // the list differ.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"anterior.pdf"});
}

TEST(PdfOutput, AFileThatCannotBeWrittenIsAnError)
{
    Fixture f(3);
    // The folder does not exist, so the file cannot even be created.
    EXPECT_THROW(exportPdf(f.report, "/nonexistent-folder/x.pdf"), std::runtime_error);
}

TEST(PdfOutput, AFailedWriteIsAnErrorWithTheReason)
{
    Fixture f(3);
    try {
        // On Linux /dev/full opens for writing but every write fails for lack of space, so the
        // error happens while writing; its message must contain the path.
        exportPdf(f.report, "/dev/full");
        ADD_FAILURE() << "written to a full device";
    } catch (const norva::OutputError& e) {
        EXPECT_TRUE(std::string(e.what()).find("/dev/full") != std::string::npos) << e.what();
    }
}

} // namespace
