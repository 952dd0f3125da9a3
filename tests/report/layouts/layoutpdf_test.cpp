// Both layouts printed to PDF over the rows of a run on a small hand-made
// plant, on both backends, read forward through the run's cursor, and
// checked by extracting the text. The batch front end writes the same
// through OutputFile.

#include "demogenerator.h"
#include "layoutpdf.h"
#include "movementdatasource.h"
#include "pagemodel.h"
#include "paginator.h"
#include "qtenvironment.h"
#include "query.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace norva;
using namespace norva::report;
using norva::test::BackendTest;

namespace {

// Fills a small plant by hand on either backend, lays out both report layouts, prints them to PDF
// and checks the printed text with pdftotext and the fonts and images with pdffonts and pdfimages.
// One test drives MovementReportRun, MovementLayout and writeLayoutPdf directly. The others run
// the batch program and check its exit codes, its messages and the files it leaves behind. A
// streaming test pages a generated plant one page at a time and checks how far the row cursor has
// moved. The last test walks every page of a generated plant, carrying the open product and
// traceability group from one page to the next. A global gtest environment holding a
// QGuiApplication is registered before any test runs.
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QGuiApplication>);

// The production day and label-print day of every box in the hand-made plant.
const QDate kDay(2026, 3, 10);

struct Result
{
    int code;
    QString out;
    QString err;
};

// Runs an external program and waits up to two minutes; a crash or abnormal end gives code -1.
Result runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The text of a PDF, blanks collapsed, one line of the page a line.
QString pdfText(const QString& file)
{
    // -layout keeps the page's columns and - sends the text to standard output. simplified then
    // turns the column gaps into single blanks, the form the expected strings are written in.
    const Result r = runProgram("pdftotext", {"-layout", file, "-"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QStringList lines;
    for (const QString& l : r.out.split('\n'))
        lines << l.simplified();
    return lines.join('\n');
}

// Picanha (R1): ten boxes of 3 pieces, 12.25 kg net and 0.75 kg tare, four
// of them shipped on list 50. Alcatra (R2): one box received on NF 5001,
// 2 pieces, 20.5 kg net and 0.5 kg tare.
class LayoutPdf : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigo Um')");
        exec("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:u, 1)",
             {sessionUser()});
        exec("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO) VALUES "
             "(1, 10, 'Traseiro', 1)");
        exec("INSERT INTO NORVA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 1, 'G')");
        exec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) VALUES (1, "
             "'Cortes', 'P')");
        exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
             "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (1, 100, 'Picanha', 1, 1)");
        exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
             "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (2, 200, 'Alcatra', 1, 1)");
        exec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES (11, 1, "
             "'Câmara A')");
        exec("INSERT INTO NORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, OPERACAO) VALUES "
             "(1, 1, 'P')");
        exec("INSERT INTO NORVA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
             "NUMERO_NOTA_ENTRADA) VALUES (1, 1, 5001)");
        exec("INSERT INTO NORVA_VEN.ITEM_RECEPCAO_PRODUTO (ID_ITEM_RECEPCAO_PRODUTO, "
             "ID_RECEPCAO_PRODUTO) VALUES (1, 1)");
        // Shipping list 50 with order 501 and its lot 501; boxes that point at that lot count as
        // shipped.
        exec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
             "PLACA_VEICULO) VALUES (50, 1, :d, 'ABC1234')",
             {QDate(2026, 3, 20)});
        exec("INSERT INTO NORVA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, "
             "SEQUENCIAL_ROMANEIO, DATA_FATURAMENTO) VALUES (501, 1, 50, :d)",
             {QDate(2026, 3, 20)});
        exec("INSERT INTO NORVA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
             "SEQUENCIAL_PRODUTO) VALUES (501, 501, 1)");
        exec("INSERT INTO NORVA_VEN.ITEM_PEDIDO_LOTE (ID_ITEM_PEDIDO_LOTE, "
             "SEQUENCIAL_ITEM_PEDIDO) VALUES (501, 501)");
        // Products 1 and 2 each get a production-table item with the same id. The placeholder :i
        // appears twice but takes one value, so the four values bind to :i, :a, :d and :r.
        for (int item = 1; item <= 2; ++item)
            exec("INSERT INTO NORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                 "SEQUENCIAL_PRODUTO, ID_ORDEM_VENDA, CODIGO_EMPRESA, DATA_ABATE, DATA_PRODUCAO, "
                 "RASTREABILIDADE) VALUES (:i, 1, :i, NULL, NULL, :a, :d, :r)",
                 {item, QDate(2026, 3, 8), kDay, QStringLiteral("R%1").arg(item)});
        // Boxes 1 to 10 are Picanha with 3 pieces, 12.25 kg net and 0.75 kg tare, and the first
        // four link to lot 501. Net is 10 x 12.25 = 122.5 and gross is 10 x (12.25 + 0.75) = 130.
        for (int b = 1; b <= 10; ++b)
            box(b, 1, 3, 12.25, 0.75, {}, b <= 4 ? QVariant(501) : QVariant());
        // Box 11 is the received Alcatra box, linked to reception item 1 and to no order.
        box(11, 2, 2, 20.5, 0.5, 1, {});
    }

    // Runs one statement on a query built without a database, binding the values by index in the
    // order given.
    void exec(const char* sql, const QVariantList& values = {})
    {
        db::Query q;
        q.setSqlText(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }

    // One box in chamber 11 with certificate C1, produced at midnight of kDay and labelled at
    // 08:00. A null recepcao or pedidoLote leaves that link empty.
    void box(int id, int item, int pecas, double peso, double tara, const QVariant& recepcao,
             const QVariant& pedidoLote)
    {
        const QDateTime printed(kDay, QTime(8, 0));
        exec("INSERT INTO NORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_ITEM_TABELA_PCP, "
             "SEQUENCIAL_PRODUTO, QUANTIDADE, PESO, TARA_TOTAL, DATA_PRODUCAO, DATA_IMPRESSA, "
             "DATA_ETIQUETA, ID_CAMARA, CERTIFICADO_SANITARIO, ID_ITEM_RECEPCAO_PRODUTO, "
             "ID_ITEM_PEDIDO_LOTE) VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, 11, 'C1', :10, "
             ":11)",
             {id, item, item, pecas, peso, tara, QDateTime(kDay, QTime(0, 0)), printed, printed,
              recepcao, pedidoLote});
    }

    // March 2026 for company 1, base date 30 April, with a chamber break; shippingLayout chooses
    // the shipping-list layout over the movement layout.
    static MovementFilters filters(bool shippingLayout)
    {
        MovementFilters f;
        f.empresa = 1;
        f.empresaTexto = QStringLiteral("Frigo Um");
        f.dataInicial = QDate(2026, 3, 1);
        f.dataFinal = QDate(2026, 3, 31);
        f.dataBase = QDate(2026, 4, 30);
        f.quebraCamara = true;
        f.layoutRomaneio = shippingLayout;
        return f;
    }

    // Per-test folder for the PDFs, removed together with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

TEST_P(LayoutPdf, MovementLayoutPrintsTheTotalsByHand)
{
    MovementReportRun run;
    const HeaderTexts header = run.run(filters(false));
    MovementLayout layout(LayoutKind::Movimentacao);
    // The logo source yields nothing, so the page carries no image.
    layout.setLogoSource([] { return std::nullopt; });
    layout.apply(header);
    MovementDataSource rows(run.rows());
    const QString file = m_dir.filePath("movimentacao.pdf");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Expected to return 1 for this plant; the batch run of the same data reports one page.
    EXPECT_EQ(writeLayoutPdf(layout, rows, out), 1);
    out.close();
    EXPECT_EQ(run.rowCount(), 3); // production, shipment, reception

    const QString text = pdfText(file);
    // Shipped 4 boxes: 4 x 12.25 = 49 net and 4 x 13 = 52 gross, leaving 6 boxes, 73.5 net, 78
    // gross. The Alcatra gross is 20.5 + 0.5 = 21. For the chamber and the family the balance is 6
    // + 1 = 7 boxes, 73.5 + 20.5 = 94 net and 78 + 21 = 99 gross. There the received quantity
    // prints with decimals as 1,000.
    for (const char* expected : {
             "Movimentação de Produtos por Rastreabilidade",
             "Empresa: 1 - Frigo Um",
             "Data Produção: 01/03/2026 a 31/03/2026",
             "Data Base: 30/04/2026",
             "Familia: Traseiro",
             "Câmara: 1 - Câmara A",
             "Rastreabilidade Produção Entradas Saídas Saldo Final",
             "Número Destino Data Abate Embalagem Qtde Peso Liq. Peso Bruto Data Qtde Peso Liq. "
             "Peso Bruto Data Qtde Peso Liq. Peso Bruto Qtde Peso Liq. Peso Bruto",
             // Picanha: 10 boxes produced, 4 shipped.
             "Total do Produto 10 122,500 130,000 0 0,000 0,000 4 49,000 52,000 6 73,500 78,000",
             // Alcatra: 1 box received.
             "Total do Produto 0 0,000 0,000 1 20,500 21,000 0 0,000 0,000 1 20,500 21,000",
             "Total do Câmara 10 122,500 130,000 1,000 20,500 21,000 4 49,000 52,000 7 94,000 "
             "99,000",
             "Total da Família 10 122,500 130,000 1,000 20,500 21,000 4 49,000 52,000 7 94,000 "
             "99,000",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
}

TEST_P(LayoutPdf, BatchWritesTheShippingListLayoutAndNeverAPartialFile)
{
    // Arguments both batch runs share; only the output options differ between them.
    QStringList args = {"--db",        server(),     "--company",      "1",
                        "--from",      "01/03/2026", "--to",           "31/03/2026",
                        "--base-date", "30/04/2026", "--chamber-break"};
    const QString file = m_dir.filePath("romaneio.pdf");
    Result r =
        runProgram(NORVA_BATCH_PATH, args + QStringList{"--shipping-list-layout", "--pdf", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Nothing goes to standard output when the report goes to a file; the row and page summary
    // goes to standard error.
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QRegularExpression("3 linhas, 1 páginas"))) << r.err.toStdString();
    const QString text = pdfText(file);
    // Pieces: 10 x 3 = 30 produced, 4 x 3 = 12 shipped and 18 left. With the Alcatra box's 2
    // pieces, the family balance is 20.
    for (const char* expected : {
             "Produto: 100 - Picanha",
             "Rastreabilidade: R1 Certificado Sanitário Nacional C1",
             "Produção Entradas Saídas Saldo Final",
             "Data Abate Embalagem Qtde Peças Peso Liq. Data Documento Qtde Peças Peso Liq. Data "
             "Processo Documento Qtde Peças Peso Liq. Qtde Peças Peso Liq.",
             "Total do Produto 10 30 122,500 0 0 0,000 4 12 49,000 6 18 73,500",
             "Total do Produto 0 0 0,000 1 2 20,500 0 0 0,000 1 2 20,500",
             "Total da Família 10 30 122,500 1 2 20,500 4 12 49,000 7 20 94,000",
             "NF 5001",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    // Fonts embedded.
    const Result fonts = runProgram("pdffonts", {file});
    // pdffonts prints one font per line with its embedded, subset and unicode flags. At least one
    // yes must appear, and no line may have no in the embedded column.
    EXPECT_TRUE(fonts.out.contains("yes")) << fonts.out.toStdString();
    EXPECT_FALSE(QRegularExpression(" no +(yes|no) +(yes|no) ").match(fonts.out).hasMatch())
        << fonts.out.toStdString();

    // A run that fails (unknown chamber) or a file that cannot be written:
    // exit 1, the old file untouched, nothing half-written left behind.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Chamber 9 does not exist in this plant, so the run fails before writing.
    r = runProgram(NORVA_BATCH_PATH, args + QStringList{"--chamber", "9", "--pdf", file});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    // A path through folders that do not exist: exit 1, and the error names the file.
    r = runProgram(NORVA_BATCH_PATH,
                   args + QStringList{"--pdf", m_dir.filePath("nao/existe/relatorio.pdf")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("relatorio.pdf")) << r.err.toStdString();
    // Asking for two outputs at once is refused with exit 2.
    r = runProgram(NORVA_BATCH_PATH,
                   args + QStringList{"--pdf", m_dir.filePath("b.pdf"), "--csv", "b.csv"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("só uma saída")) << r.err.toStdString();
    // Only the first PDF is in the folder, so neither failing run left a file or a half-written
    // copy there. Only files are listed, so folders would not show.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"romaneio.pdf"});
}

NORVA_BOTH_BACKENDS(LayoutPdf);

class LayoutStreaming : public BackendTest
{
};

TEST_P(LayoutStreaming, FirstPageLaidOutAfterAPagesWorthOfRows)
{
    // A generated plant of 1000 boxes, enough for more than 20 pages in either layout.
    demo::Options o;
    o.boxes = 1000;
    o.endDate = QDate(2026, 6, 30);
    demo::generate(m_db->connection(), o);
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        MovementReportRun run;
        MovementFilters f;
        f.empresaTexto = QStringLiteral("<Todas>");
        f.dataInicial = QDate(2025, 7, 1);
        f.dataFinal = f.dataBase = QDate(2026, 6, 30);
        f.layoutRomaneio = kind == LayoutKind::Romaneio;
        const HeaderTexts header = run.run(f);
        MovementLayout layout(kind);
        layout.setLogoSource([] { return std::nullopt; });
        layout.apply(header);
        MovementDataSource rows(run.rows());
        // The paginator pulls rows from the run's cursor through this data source only as it needs
        // them.
        layout.report().setDataSource(&rows);
        engine::PageStore store;
        engine::Paginator paginator(layout.report(), store);
        // run(1) stops after one page and returns false because the report is not finished.
        EXPECT_FALSE(paginator.run(1));
        EXPECT_EQ(store.pageCount(), 1);
        // A page and the groups still open, not the report.
        EXPECT_LT(rows.rows().position(), 150);
        EXPECT_TRUE(paginator.run());
        EXPECT_GT(run.rowCount(), 1000);
        // After the full run the cursor sits on the last row; position counts from zero, hence the
        // + 1.
        EXPECT_EQ(rows.rows().position() + 1, run.rowCount());
        EXPECT_GT(store.pageCount(), 20);
    }
}

NORVA_BOTH_BACKENDS(LayoutStreaming);

namespace {

// The pages of a PDF as pdftotext lays them out, each a list of its lines
// with blanks collapsed, empty lines left out.
QList<QStringList> pdfPages(const QString& file)
{
    // pdftotext ends each page with a form feed, so splitting on it gives the pages. The piece
    // after the last form feed is empty and is dropped.
    const Result r = runProgram("pdftotext", {"-layout", file, "-"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QList<QStringList> pages;
    for (const QString& page : r.out.split(u'\f')) {
        QStringList lines;
        for (const QString& l : page.split(u'\n')) {
            if (!l.simplified().isEmpty())
                lines << l.simplified();
        }
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

// Images on each page (pdfimages -list), by page number.
QMap<int, int> imagesPerPage(const QString& file)
{
    // The first two lines of pdfimages -list are the column headings and their rule. Every other
    // line is one image, with its page number first.
    const Result r = runProgram("pdfimages", {"-list", file});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QMap<int, int> out;
    for (const QString& l : r.out.split(u'\n').mid(2)) {
        bool ok = false;
        const int page = l.simplified().section(u' ', 0, 0).toInt(&ok);
        // Lines that do not begin with a number are skipped.
        if (ok)
            ++out[page];
    }
    return out;
}

class GeneratedPlantPdf : public BackendTest
{
};

} // namespace

// A generated plant through the batch front end, both layouts: pages that
// continue a product (and a traceability group) start with their captions
// marked as continued and the headings; no page starts with a footer or
// ends with a caption or headings; every page carries the company's logo.
TEST_P(GeneratedPlantPdf, ContinuedPagesCaptionsKeptGroupsAndTheLogo)
{
    // 1000 generated boxes give more than three pages in each layout.
    demo::Options o;
    o.boxes = 1000;
    o.endDate = QDate(2026, 6, 30);
    demo::generate(m_db->connection(), o);
    QTemporaryDir dir;
    // A traceability footer line of the shipping layout: three figures, the last with three
    // decimals, such as 1 3 -2.213,500.
    const QRegularExpression traceFooter("^-?[\\d.]+ -?[\\d.]+ -?[\\d.]+,\\d\\d\\d$");
    const QString continued = QString::fromUtf8(" (continuação)");
    for (const bool shippingLayout : {false, true}) {
        const QString file = dir.filePath(shippingLayout ? "romaneio.pdf" : "movimentacao.pdf");
        QStringList args = {
            "--db",  server(),     "--company",   "1",          "--from",          "01/01/2026",
            "--to",  "30/06/2026", "--base-date", "30/06/2026", "--chamber-break", "--quiet",
            "--pdf", file};
        if (shippingLayout)
            args << "--shipping-list-layout";
        const Result r = runProgram(NORVA_BATCH_PATH, args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QList<QStringList> pages = pdfPages(file);
        ASSERT_GT(pages.size(), 3) << shippingLayout;

        // Captions open a group: family, chamber, product, traceability or destination.
        auto isCaption = [](const QString& l) {
            for (const char* c :
                 {"Familia:", "Câmara:", "Produto:", "Rastreabilidade:", "Destino:"})
                if (l.startsWith(QString::fromUtf8(c)))
                    return true;
            return false;
        };
        // The first words of either heading row of either layout.
        auto isHeading = [](const QString& l) {
            return l.startsWith(QString::fromUtf8("Rastreabilidade Produção")) ||
                   l.startsWith(QString::fromUtf8("Produção Entradas")) ||
                   l.startsWith(QString::fromUtf8("Número Destino")) ||
                   l.startsWith(QString::fromUtf8("Data Abate Embalagem"));
        };
        QString openProduct; // caption of the product not yet totalled
        QString openTrace;   // caption of the traceability group not yet closed
        int continuedPages = 0;
        for (int n = 0; n < pages.size(); ++n) {
            const QStringList& page = pages[n];
            const QString where = QStringLiteral("%1 page %2:\n%3")
                                      .arg(shippingLayout ? "romaneio" : "movimentacao")
                                      .arg(n + 1)
                                      .arg(page.join(u'\n'));
            // The page header ends with the Data Base line, and the body starts on the line after
            // it.
            int first = 0;
            while (first < page.size() && !page[first].startsWith("Data Base:"))
                ++first;
            ++first;
            // Fails when no Data Base line was found or nothing follows it.
            ASSERT_LT(first, page.size()) << where.toStdString();
            const QStringList body = page.mid(first);
            // Never a footer at the top, never a caption or headings at the foot.
            EXPECT_TRUE(isCaption(body.front())) << where.toStdString();
            EXPECT_FALSE(isCaption(body.back()) || isHeading(body.back())) << where.toStdString();
            // A product that goes on: its caption marked as continued, then
            // the traceability group's, the destination and the headings.
            if (!openProduct.isEmpty()) {
                ++continuedPages;
                EXPECT_EQ(body[0], openProduct + continued) << where.toStdString();
                int next = 1;
                if (shippingLayout && !openTrace.isEmpty()) {
                    // Only the first two words of the traceability caption, such as
                    // Rastreabilidade: R1, come before the mark; the certificate text follows it.
                    EXPECT_TRUE(body[1].startsWith(openTrace.section(u' ', 0, 1) + continued))
                        << where.toStdString();
                    EXPECT_TRUE(body[2].startsWith("Destino:")) << where.toStdString();
                    next = 3;
                }
                // In the movement layout the headings follow the product caption. In the shipping
                // layout they follow the destination, but only when a traceability group goes on.
                // A shipping page whose group was closed starts with the next group's own caption.
                if (!shippingLayout || !openTrace.isEmpty()) {
                    EXPECT_TRUE(isHeading(body[next]) && isHeading(body[next + 1]))
                        << where.toStdString();
                }
            } else {
                EXPECT_FALSE(body.join(u'\n').contains(continued)) << where.toStdString();
            }
            // Updates the open groups from this page's lines so the next page can be checked
            // against them.
            for (const QString& l : body) {
                if (l.startsWith("Produto:")) {
                    // The mark is removed so the check on the next page adds it exactly once.
                    openProduct = QString(l).remove(continued);
                    openTrace.clear();
                } else if (l.startsWith("Total do Produto")) {
                    openProduct.clear();
                    openTrace.clear();
                } else if (l.startsWith("Rastreabilidade:")) {
                    openTrace = QString(l).remove(continued);
                } else if (shippingLayout && traceFooter.match(l).hasMatch()) {
                    // In the shipping layout the traceability footer closes the group.
                    openTrace.clear();
                }
            }
        }
        EXPECT_GT(continuedPages, 0) << shippingLayout;
        // The company's logo on every page.
        const QMap<int, int> images = imagesPerPage(file);
        // value gives 0 for a page with no image, so a page without its logo fails.
        for (int n = 1; n <= pages.size(); ++n)
            EXPECT_EQ(images.value(n), 1) << "page " << n;
    }
}

NORVA_BOTH_BACKENDS(GeneratedPlantPdf);
