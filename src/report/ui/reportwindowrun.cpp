/*
 * Runs the report window's movement report with a progress window that can cancel it.
 * MonitoredRows sits between the rows and the layout and counts rows as they are first read.
 * RunProgress shows the phase, the rows and the pages, and it lets the event loop run.
 * ReportWindowRun::execute runs the query with a wait handler so that Cancel reaches the server.
 * It then picks one of two cached layouts and feeds it the monitored rows. The pages go either to
 * the preview, or are all laid out first and then sent to the printer or to a PDF file. Every
 * exit, normal or thrown, closes both queries.
 */
#include "reportwindowrun.h"

#include "backend.h"
#include "database.h"
#include "databasehelpers.h"
#include "errors.h"
#include "languagetexts.h"
#include "messagedlg.h"
#include "movementdatasource.h"
#include "outputfile.h"
#include "pagerenderer.h"
#include "paginator.h"
#include "tf_preview.h"
#include "tf_print_form5.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace norva::report {

// ------------------------------------------------------------ MonitoredRows

bool MonitoredRows::seek(qint64 row)
{
    // m_read is one past the highest row seen. For example, after rows 0, 1 and 2, m_read is 3.
    // Seeking row 1 again reports nothing, and seeking row 3 sets it to 4 and calls m_onRow(4).
    const bool found = m_rows.seek(row);
    if (found && row >= m_read) {
        m_read = row + 1;
        if (m_onRow)
            m_onRow(m_read);
    }
    return found;
}

// -------------------------------------------------------------- RunProgress

namespace {

// Texts of the progress window, in the session's language.
using Texts = LanguageTexts;

QString tr3(const Texts& t)
{
    return textIn(t, msgDlgLanguage());
}

// Each text holds Portuguese, Spanish and English, in that order, and tr3 picks one by the message
// dialogs' language.
const Texts kTitle{{u"Aguarde", u"Espere", u"Please wait"}};
const Texts kQuery{
    {u"Executando a consulta...", u"Ejecutando la consulta...", u"Running the query..."}};
const Texts kLayout{
    {u"Montando as páginas...", u"Armando las páginas...", u"Laying out the pages..."}};
const Texts kPrinting{{u"Imprimindo...", u"Imprimiendo...", u"Printing..."}};
const Texts kWriting{{u"Gravando o arquivo...", u"Grabando el archivo...", u"Writing the file..."}};
const Texts kWritten{{u"Linhas gravadas: %1", u"Líneas grabadas: %1", u"Rows written: %1"}};
const Texts kRows{{u"Linhas lidas: %1", u"Líneas leídas: %1", u"Rows read: %1"}};
const Texts kMovements{{u"Movimentos lidos: %1", u"Movimientos leídos: %1", u"Movements read: %1"}};
const Texts kPages{{u"Páginas: %1", u"Páginas: %1", u"Pages: %1"}};
const Texts kPagesOf{{u"Página %1 de %2", u"Página %1 de %2", u"Page %1 of %2"}};
const Texts kCancel{{u"&Cancelar", u"&Cancelar", u"&Cancel"}};

// At most one refresh of the texts and one pass of the event loop per 100 ms of elapsed time,
// however often tick() is called.
constexpr int kUpdateMs = 100;

} // namespace

RunProgress::RunProgress(QWidget* parent, int showAfterMs)
    : QDialog(parent), m_showAfter(showAfterMs)
{
    setObjectName(QStringLiteral("F_Progresso"));
    setWindowTitle(tr3(kTitle));
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto* layout = new QVBoxLayout(this);
    L_Fase = new QLabel(this);
    L_Fase->setObjectName(QStringLiteral("L_Fase"));
    {
        QFont f = L_Fase->font();
        f.setBold(true);
        L_Fase->setFont(f);
    }
    L_Linhas = new QLabel(this);
    L_Linhas->setObjectName(QStringLiteral("L_Linhas"));
    L_Paginas = new QLabel(this);
    L_Paginas->setObjectName(QStringLiteral("L_Paginas"));
    B_Cancela = new QPushButton(tr3(kCancel), this);
    B_Cancela->setObjectName(QStringLiteral("B_Cancela"));
    B_Cancela->setAutoDefault(false);
    connect(B_Cancela, &QPushButton::clicked, this, &RunProgress::cancel);
    layout->addWidget(L_Fase);
    layout->addWidget(L_Linhas);
    layout->addWidget(L_Paginas);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(B_Cancela);
    layout->addLayout(buttons);
    // Room for the longest texts, so that growing numbers do not resize it.
    setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("Montando as páginas... 000000")) + 40);
    // The clock counts from construction, so showAfterMs is measured from when the run began.
    m_clock.start();
    updateTexts();
}

RunProgress::~RunProgress() = default;

void RunProgress::setPhase(Phase phase)
{
    m_phase = phase;
    // With the last update at -100, the next tick's difference is now + 100, never under
    // kUpdateMs. The new phase therefore appears on that tick.
    m_lastUpdate = -kUpdateMs; // shown at the next tick
}

void RunProgress::updateTexts()
{
    switch (m_phase) {
    case Phase::Query:
        L_Fase->setText(tr3(kQuery));
        break;
    case Phase::Layout:
        L_Fase->setText(tr3(kLayout));
        break;
    case Phase::Printing:
        L_Fase->setText(tr3(kPrinting));
        break;
    case Phase::Writing:
        L_Fase->setText(tr3(kWriting));
        break;
    }
    // Counts always use Brazilian grouping, whatever the language of the texts.
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    // The query phase counts movements, the writing phase counts rows written, and the layout and
    // printing phases count rows read.
    const Texts& rows = m_phase == Phase::Query     ? kMovements
                        : m_phase == Phase::Writing ? kWritten
                                                    : kRows;
    L_Linhas->setText(tr3(rows).arg(locale.toString(m_rows)));
    // With a total, the pages show "Page 3 of 7"; without one they show a running count.
    L_Paginas->setText(m_total > 0 ? tr3(kPagesOf).arg(m_pages).arg(m_total)
                                   : tr3(kPages).arg(m_pages));
}

void RunProgress::tick()
{
    // The first check raises a cancel that arrived before this tick, even inside the 100 ms window
    // when nothing else is done.
    if (m_cancelled)
        throw RunCancelled();
    const qint64 now = m_clock.elapsed();
    if (now - m_lastUpdate < kUpdateMs)
        return;
    m_lastUpdate = now;
    updateTexts();
    // The window appears only on a refresh after showAfterMs has passed, so a short run never
    // shows it.
    if (!isVisible() && now >= m_showAfter)
        show();
    // Lets the window repaint and the Cancel button (or a second click,
    // which the window's guard drops) reach the run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Checked again because the Cancel click is delivered during processEvents.
    if (m_cancelled)
        throw RunCancelled();
}

bool RunProgress::poll() noexcept
{
    // Any exception tick raises, RunCancelled included, becomes true. The statement's wait loop
    // then stops the statement instead of unwinding through the database code.
    try {
        tick();
        return false;
    } catch (...) {
        return true;
    }
}

void RunProgress::cancel()
{
    m_cancelled = true;
    // Disabling the button stops repeated clicks. The run itself ends at its next tick or poll.
    B_Cancela->setEnabled(false);
}

void RunProgress::reject()
{
    // Escape cancels the run rather than closing the window, which stays until the run ends.
    cancel();
}

void RunProgress::closeEvent(QCloseEvent* event)
{
    cancel();
    // The close is refused; the window goes away when execute deletes it.
    event->ignore();
}

// ---------------------------------------------------------- ReportWindowRun

namespace {

// Keeps the laid-out pages and tells the progress window.
class ProgressSink : public engine::PageSink
{
public:
    ProgressSink(engine::PageStore& store, RunProgress& progress)
        : m_store(store), m_progress(progress)
    {
    }
    void addPage(engine::Page&& page,
                 const std::shared_ptr<const engine::PageResources>& resources) override
    {
        m_store.addPage(std::move(page), resources);
        m_progress.setPages(m_store.pageCount());
        // Each page added is also a point where the layout can be cancelled, because tick may
        // raise.
        m_progress.tick();
    }

private:
    engine::PageStore& m_store;
    RunProgress& m_progress;
};

} // namespace

ReportWindowRun::ReportWindowRun(QObject* parent)
    : QObject(parent), m_run(new MovementReportRun(this))
{
    setObjectName(QStringLiteral("ReportWindowRun"));
}

ReportWindowRun::~ReportWindowRun() = default;

void ReportWindowRun::setWarning(std::function<void(const QString&)> warning)
{
    m_run->setWarning(std::move(warning));
}

MovementLayout& ReportWindowRun::layout(LayoutKind kind)
{
    // Slot 1 holds the Romaneio layout and slot 0 the movement layout. Each is built once and
    // reused by later runs.
    std::unique_ptr<MovementLayout>& l = m_layouts[kind == LayoutKind::Romaneio ? 1 : 0];
    if (!l)
        l = std::make_unique<MovementLayout>(kind);
    return *l;
}

void ReportWindowRun::cancel()
{
    m_cancelRequested = true;
    // m_cancelRequested also covers the time before m_progress exists or after it is gone.
    if (m_progress)
        m_progress->cancel();
}

bool ReportWindowRun::queriesOpen() const
{
    return m_run->Q_Relatorio().isActive() || m_run->Q_CaixasRomaneio().isActive();
}

void ReportWindowRun::closeQueries() noexcept
{
    // Each close has its own try, so a failure closing Q_Relatorio does not keep Q_CaixasRomaneio
    // open.
    try {
        m_run->Q_Relatorio().close();
    } catch (...) {
    }
    try {
        m_run->Q_CaixasRomaneio().close();
    } catch (...) {
    }
}

void ReportWindowRun::execute(const MovementFilters& filters, Output output, TF_Print_Form5* window)
{
    // Marks the run as running and clears an old cancel. Its destructor runs on every exit and
    // deletes the progress window; the QPointer is null if it is already gone.
    struct Running
    {
        ReportWindowRun& r;
        explicit Running(ReportWindowRun& run) : r(run)
        {
            r.m_running = true;
            r.m_cancelRequested = false;
        }
        ~Running()
        {
            r.m_running = false;
            delete r.m_progress.data();
        }
    } running(*this);
    // Created after Running so that Running's destructor can delete it.
    m_progress = new RunProgress(window);
    RunProgress& progress = *m_progress;

    MovementLayout* chosen = nullptr;
    try {
        // The query reads the movements and groups them: the long part.
        m_run->setProgress([&progress](qint64 movements) {
            progress.setRows(movements);
            progress.tick();
        });
        struct NoProgress
        {
            MovementReportRun& run;
            // Clears the query's progress callback on any exit, since the callback refers to the
            // local progress window.
            ~NoProgress() { run.setProgress({}); }
        } noProgress{*m_run};
        HeaderTexts header;
        {
            // While a statement of the run is on the server, the progress
            // window stays live and its Cancel stops the statement itself.
            struct WaitHandler
            {
                db::Connection* connection = nullptr;
                ~WaitHandler()
                {
                    // The wait handler captures the progress window, so it is removed when this
                    // block ends, by return or by throw.
                    if (connection)
                        connection->setWaitHandler({});
                }
            } waitHandler;
            // If no database matches the query's database name, no wait handler is set and Cancel
            // takes effect only at the next tick.
            if (db::Database* d = db::Database::find(m_run->Q_Relatorio().databaseName())) {
                waitHandler.connection = &d->connection();
                waitHandler.connection->setWaitHandler(
                    [this, &progress] { return progress.poll() || m_cancelRequested; });
            }
            // run() returns the header texts, and its layoutRomaneio flag chooses the layout
            // below.
            header = m_run->run(filters);
        }
        progress.setPhase(RunProgress::Phase::Layout);
        // The movement count of the query phase is reset so that the layout phase counts rows read
        // from zero.
        progress.setRows(0);
        chosen = &layout(header.layoutRomaneio ? LayoutKind::Romaneio : LayoutKind::Movimentacao);
        chosen->apply(header);
        // A cancel that came while the header was applied stops the run before any row is read.
        if (m_cancelRequested)
            throw RunCancelled();

        MovementDataSource rows(m_run->rows());
        MonitoredRows monitored(rows, [&progress](qint64 read) {
            progress.setRows(read);
            progress.tick();
        });
        engine::Report& report = chosen->report();
        report.setDataSource(&monitored);
        struct Detach
        {
            engine::Report& report;
            // The report is always detached from `monitored` before that local goes away.
            ~Detach() { report.setDataSource(nullptr); }
        } detach{report};

        if (output == Output::Screen) {
            // The preview lays the pages out as they are looked at; closing
            // it stops the run.
            monitored.setOnRow({});
            // The progress window is hidden and gets no row callback, so rows the preview reads do
            // not tick it.
            progress.hide();
            preview(*chosen, window);
        } else {
            print(*chosen, monitored, window);
        }
        // Set only when the output step returns normally, including a print dialog that was
        // cancelled.
        m_lastRows = monitored.rowsRead();
    } catch (const RunCancelled&) {
        // Nothing of a cancelled run stays behind for a later one.
        closeQueries();
        // Key 1 is cleared only for a cancel; other errors leave it as it is.
        LimpaClausulaIn(1);
        throw;
    } catch (const db::InterruptedError&) {
        closeQueries();
        // A statement that was interrupted without a cancel is a real database error and
        // propagates unchanged.
        if (!progress.isCancelled() && !m_cancelRequested)
            throw;
        // The statement stopped because the run was cancelled.
        LimpaClausulaIn(1);
        // The exception thrown here is not caught by the sibling handlers below, so it leaves
        // execute.
        throw RunCancelled();
    } catch (...) {
        closeQueries();
        throw;
    }
    // The rows were read once, to the end or as far as the preview went:
    // nothing reads them again, so the server's cursor goes now.
    closeQueries();
}

void ReportWindowRun::preview(MovementLayout& layout, TF_Print_Form5* window)
{
    // Device "Screen": the preview window, owned by the report window.
    auto* preview = new TF_Preview(window);
    // F_Preview points to this preview while it is open.
    F_Preview = preview;
    struct Release
    {
        TF_Preview* preview;
        ~Release()
        {
            // F_Preview is cleared only if it still refers to this preview. The preview is deleted
            // whether Execute returns or throws.
            if (F_Preview == preview)
                F_Preview = nullptr;
            delete preview;
        }
    } release{preview};
    preview->Execute(&layout.report());
}

void ReportWindowRun::print(MovementLayout& layout, MonitoredRows& rows, TF_Print_Form5* window)
{
    // Device "Printer": the print dialog at its default setting comes first.
    QPrinter& printer = *window->printer();
    engine::Report& report = layout.report();
    engine::preparePrinter(printer, report.pageSetup());
    // The report engine's own dialog, on the window's printer, whose choices
    // last as long as the window.
    QPrintDialog dialog(&printer, window);
    dialog.setObjectName(QStringLiteral("ppPrintDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // Any range from 1 to 9999 is accepted here and clamped after layout, once the page count is
    // known.
    dialog.setMinMax(1, 9999);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    // A cancelled dialog returns with nothing laid out or printed.
    if (dialog.exec() != QDialog::Accepted)
        return;
    int first = 1;
    // A last page of 0 means "up to the end".
    int last = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }

    // Every page is laid out before the printer starts, so a cancel prints
    // nothing.
    RunProgress& progress = *m_progress;
    progress.setPhase(RunProgress::Phase::Layout);
    engine::PageStore store;
    ProgressSink sink(store, progress);
    engine::Paginator paginator(report, sink);
    // The paginator reads every row through `monitored` and adds each page to the store through
    // the sink.
    paginator.run();
    m_lastPages = store.pageCount();
    progress.setRows(rows.rowsRead());

    const int count = store.pageCount();
    // For example, with 5 pages a range of 3 to 9999 becomes 3 to 5. A range of 7 to 9 becomes 7
    // to 5, and the first > last check returns without printing.
    if (last <= 0 || last > count)
        last = count;
    first = std::max(first, 1);
    if (first > last)
        return;

    progress.setPhase(RunProgress::Phase::Printing);
    // A printer set to print to a file takes the PDF path.
    const QString target = printer.outputFileName();
    if (!target.isEmpty()) {
        printToPdfFile(store, printer, target, first, last, progress);
        return;
    }
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Não foi possível iniciar a impressão.");
    engine::PageRenderer renderer(store.resources());
    // For example, 600 dpi gives about 23.62 pixels per millimetre.
    const double pixelsPerMm = printer.resolution() / 25.4;
    try {
        for (int n = first; n <= last; ++n) {
            if (n > first)
                printer.newPage();
            renderer.paint(painter, store.page(n - 1), pixelsPerMm);
            // Progress counts within the range: pages 3 to 5 show "Page 1 of 3", then 2 of 3 and 3
            // of 3.
            progress.setPages(n - first + 1, last - first + 1);
            progress.tick();
        }
    } catch (...) {
        // On a failure or a cancel the job is aborted and the painter ended before the exception
        // goes on.
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end())
        throw std::runtime_error("Não foi possível concluir a impressão.");
}

void ReportWindowRun::printToPdfFile(const engine::PageStore& store, QPrinter& printer,
                                     const QString& target, int first, int last,
                                     RunProgress& progress)
{
    // Printing to a file: the PDF goes through an OutputFile, so every write
    // is checked, a failure raises with the reason and the old file stays;
    // the file replaces it only when complete. The printer's own file
    // output would leave a cut or empty file and report nothing.
    OutputFile file(target);
    {
        // The writer and painter live in this scope, so both are finished before commit().
        QPdfWriter writer(&file.device());
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        // With no document name, the PDF gets the report's own title.
        writer.setTitle(printer.docName().isEmpty()
                            ? QStringLiteral("Movimentação de Produtos por Rastreabilidade")
                            : printer.docName());
        writer.setCreator(QStringLiteral("Norva"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw OutputError(
                QStringLiteral("%1: %2").arg(target, file.device().errorString()).toStdString());
        engine::PageRenderer renderer(store.resources());
        const double pixelsPerMm = writer.resolution() / 25.4;
        try {
            for (int n = first; n <= last; ++n) {
                if (n > first)
                    writer.newPage();
                renderer.paint(painter, store.page(n - 1), pixelsPerMm);
                progress.setPages(n - first + 1, last - first + 1);
                progress.tick();
            }
        } catch (...) {
            painter.end();
            throw;
        }
        painter.end();
    }
    // Reached only when every page was painted; a throw before it leaves the file uncommitted.
    file.commit();
}

} // namespace norva::report
