// The PDF export and the "Salvar" of the export window without widgets:
// each PDF checked with pdftotext.

#include "exportactions.h"
#include "exportsupport.h"
#include "qtenvironment.h"
#include "report.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::exporting;
using norva::test::LauncherRecorder;
using norva::test::MessageRecorder;
using norva::test::pdfText;

namespace {

// Registered at static initialization, so a QGuiApplication environment exists for every test in
// this binary.
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QGuiApplication>);

// Two data rows and one header label; the detail band prints only PRODUTO, so the PESO values
// never appear in the PDF text.
struct SmallReport
{
    // Declared before report so it is destroyed after it, since report keeps a pointer to it.
    engine::TableDataSource data{{"PRODUTO", "PESO"}};
    engine::Report report{QStringLiteral("Exportação")};

    SmallReport()
    {
        data.appendRow({QStringLiteral("Picanha maturada"), 12.5});
        data.appendRow({QStringLiteral("Alcatra"), 7.25});
        report.setDataSource(&data);
        report.pageHeader().setHeight(10);
        report.pageHeader().addLabel("titulo", {0, 2, 150, 6}, "Movimentação de Produtos");
        report.detail().setHeight(5);
        report.detail().addDataText("produto", {0, 0, 80, 4}, "PRODUTO");
    }
};

QByteArray contents(const QString& file)
{
    QFile f(file);
    // An unreadable file yields an empty array, which fails any content comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    // Inside a void helper, ASSERT only leaves the helper; the calling test keeps running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(PdfExport, WritesTheReportAndAsksBeforeReplacingAFile)
{
    QTemporaryDir dir;
    SmallReport r;
    const QString target = dir.filePath("rel.pdf");
    MessageRecorder first;
    // A fresh path asks nothing: the only message is the success information.
    EXPECT_TRUE(exportar_pdf(&r.report, target, first));
    EXPECT_EQ(first.texts(), QStringList{"Relatório exportado com sucesso"});
    EXPECT_EQ(first.messages[0].kind, MessageKind::Information);
    const QString text = pdfText(target);
    EXPECT_TRUE(text.contains("Movimentação de Produtos")) << text.toStdString();
    EXPECT_TRUE(text.contains("Picanha maturada"));
    EXPECT_TRUE(text.contains("Alcatra"));

    // An existing file: No writes nothing and shows no success message.
    write(target, "old");
    MessageRecorder no;
    // No answers are queued, so the overwrite question is answered No.
    EXPECT_FALSE(exportar_pdf(&r.report, target, no));
    EXPECT_EQ(no.texts(), QStringList{"O Arquivo informado já existe. \r\nDeseja sobrescrever o "
                                      "arquivo existente?"});
    EXPECT_EQ(no.messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(no.messages[0].question);
    EXPECT_EQ(contents(target), "old");

    MessageRecorder yes;
    yes.answers = {true};
    EXPECT_TRUE(exportar_pdf(&r.report, target, yes));
    // The overwrite question followed by the success message.
    EXPECT_EQ(yes.texts().size(), 2);
    EXPECT_EQ(yes.texts().last(), "Relatório exportado com sucesso");
    EXPECT_TRUE(pdfText(target).contains("Alcatra"));
    // Also checks that no temporary or hidden file is left beside the PDF.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rel.pdf"});
}

TEST(PdfExport, AFailedWriteRaisesAndShowsNoSuccess)
{
    QTemporaryDir dir;
    SmallReport r;
    MessageRecorder m;
    // The parent folder does not exist, so the write throws before any message is shown.
    EXPECT_ANY_THROW(exportar_pdf(&r.report, dir.filePath("missing/rel.pdf"), m));
    EXPECT_TRUE(m.messages.empty());
}

TEST(SalvarExportacao, PathRulesOfBothFormats)
{
    QTemporaryDir dir;
    SmallReport r;
    LauncherRecorder launcher;

    // No path: the path message and nothing written.
    for (const QString& empty : {QString(), QStringLiteral("   ")}) {
        MessageRecorder m;
        EXPECT_FALSE(salvarExportacao(FormatoExportacao::Pdf, empty, nullptr, &r.report, m,
                                      launcher.launcher()));
        EXPECT_EQ(m.texts(), QStringList{"Não foi informado o caminho para salvar o arquivo. Por "
                                         "favor, verifique!"});
        EXPECT_EQ(m.messages[0].kind, MessageKind::Information);
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // PDF appends ".pdf" to whatever the path ends in.
    struct Case
    {
        const char* path;
        const char* file;
    };
    // Pdf appends ".pdf" whatever the path ends in; Excel keeps the path as given.
    const Case cases[] = {{"rel", "rel.pdf"}, {"rel.xlsx", "rel.xlsx.pdf"}, {"r.pdf", "r.pdf.pdf"}};
    for (const Case& c : cases) {
        EXPECT_EQ(arquivoExportacao(FormatoExportacao::Pdf, c.path), c.file);
        EXPECT_EQ(arquivoExportacao(FormatoExportacao::Excel, c.path), c.path);
        MessageRecorder m;
        EXPECT_TRUE(salvarExportacao(FormatoExportacao::Pdf, dir.filePath(c.path), nullptr,
                                     &r.report, m, launcher.launcher()));
        EXPECT_TRUE(pdfText(dir.filePath(c.file)).contains("Picanha")) << c.file;
        // The path as typed is never created, only the one with ".pdf" appended.
        EXPECT_FALSE(QFile::exists(dir.filePath(c.path)));
    }

    // Excel without a query ends in the spreadsheet error message.
    MessageRecorder m;
    // A null query with the Excel format; only the spreadsheet error message is shown and no file
    // appears.
    EXPECT_TRUE(salvarExportacao(FormatoExportacao::Excel, dir.filePath("x.xlsx"), nullptr,
                                 &r.report, m, launcher.launcher()));
    EXPECT_EQ(m.texts(), QStringList{"Erro ao Gerar Arquivo! Por favor verifique se esta instalado "
                                     "o programa: Office ou OpenOffice."});
    EXPECT_FALSE(QFile::exists(dir.filePath("x.xlsx")));
}

} // namespace
