#include "layoutpdf.h"

#include "movementdatasource.h"
#include "movementreport.h"
#include "outputfile.h"
#include "pagerenderer.h"
#include "paginator.h"
#include "query.h"

#include "errors.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstring>
#include <exception>
#include <thread>

namespace norva::report {

namespace {

// Hands pages to the PDF writer and tells how many were written.
class CountingSink : public engine::PageSink
{
public:
    CountingSink(engine::PdfPageSink& pdf, const std::function<void(int)>& written)
        : m_pdf(pdf), m_written(written)
    {
    }
    void addPage(engine::Page&& page,
                 const std::shared_ptr<const engine::PageResources>& resources) override
    {
        m_pdf.addPage(std::move(page), resources);
        if (m_written)
            m_written(m_pdf.pageCount());
    }

private:
    engine::PdfPageSink& m_pdf;
    const std::function<void(int)>& m_written;
};

} // namespace

int writeLayoutPdf(MovementLayout& layout, engine::DataSource& rows, QIODevice& out,
                   const std::function<void(int pages)>& pageWritten, const QString& scratchFolder)
{
    engine::Report& report = layout.report();
    report.setDataSource(&rows);
    engine::PdfPageSink pdf(&out, QStringLiteral("Movimentação de Produtos por Rastreabilidade"),
                            scratchFolder);
    CountingSink sink(pdf, pageWritten);
    engine::Paginator paginator(report, sink);
    // Laid out on a thread of its own while this one waits: its many small
    // texts then come from a heap of their own (glibc gives each thread an
    // arena) instead of the one the run's rows fragmented, where finding
    // room for each took a third of the time of laying out.
    std::exception_ptr error;
    std::thread layoutThread([&] {
        try {
            paginator.run();
        } catch (...) {
            error = std::current_exception();
        }
    });
    layoutThread.join();
    report.setDataSource(nullptr);
    if (error)
        std::rethrow_exception(error);
    return pdf.finish();
}

int printMovementPdf(MovementReportRun& run, const HeaderTexts& header, const QString& path,
                     const PdfProgress& progress)
{
    MovementLayout layout(header.layoutRomaneio ? LayoutKind::Romaneio : LayoutKind::Movimentacao);
    layout.apply(header);
    // The run's rows, read forward through their cursor.
    MovementDataSource rows(run.rows());
    auto rowsRead = [&rows] { return rows.rows().position() + 1; };
    OutputFile file(path);
    int lastReported = 0;
    // The scratch file of the PDF goes beside the file it becomes part of.
    const QString scratchFolder = file.isDirect() ? QString() : QFileInfo(path).absolutePath();
    const int pages = writeLayoutPdf(
        layout, rows, file.device(),
        [&](int written) {
            if (progress && written - lastReported >= 500) {
                lastReported = written;
                progress(rowsRead(), written);
            }
        },
        scratchFolder);
    file.commit();
    if (progress)
        progress(rowsRead(), pages);
    return pages;
}

void useCompanyLogo(qint64 empresa)
{
    if (empresa == 0)
        return;
    db::Query q;
    q.setSqlText(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setFloat(double(empresa));
    q.execSql();
}

std::unique_ptr<QCoreApplication> batchApplication(int& argc, char** argv)
{
    bool wantsPdf = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pdf", 5) == 0)
            wantsPdf = true;
    }
    if (!wantsPdf)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Drawing a PDF needs no screen: always the offscreen platform, whatever
    // the environment names (a display platform without a display aborts).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int printMovementPdfCommand(MovementReportRun& run, const HeaderTexts& header, const QString& path,
                            const std::function<void(const QString&)>& message, bool showProgress)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const int pages = printMovementPdf(run, header, path, [&](qint64 rows, int pages) {
            if (showProgress)
                message(QStringLiteral("%1 linhas, %2 páginas...").arg(rows).arg(pages));
        });
        if (showProgress)
            message(QStringLiteral("%1: %2 páginas em %3 s.")
                        .arg(path)
                        .arg(pages)
                        .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        return 0;
    } catch (const db::DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        // Named once: an output error starts with the file already.
        const QString reason = QString::fromUtf8(e.what());
        message(QStringLiteral("Não foi possível gravar %1")
                    .arg(reason.startsWith(path + u':') ? reason
                                                        : path + QStringLiteral(": ") + reason));
        return 1;
    }
}

} // namespace norva::report
