#pragma once

// The run of the report window: the movement query over the window's
// filters, the chosen layout over its rows, shown in the preview or printed,
// with progress and a way to cancel.

#include "abort.h"
#include "datasource.h"
#include "movementlayouts.h"
#include "movementreport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QPushButton;

namespace norva {
class TF_Print_Form5;
}
namespace norva::engine {
class PageStore;
}

namespace norva::report {

// The user cancelled a run: it ends silently.
class RunCancelled : public Abort
{
};

// Counts the rows a layout reads from its source and tells `onRow` of each
// row read for the first time (the paginator goes back to rows it has read).
class MonitoredRows : public engine::DataSource
{
public:
    MonitoredRows(engine::DataSource& rows, std::function<void(qint64 rowsRead)> onRow)
        : m_rows(rows), m_onRow(std::move(onRow))
    {
    }
    void setOnRow(std::function<void(qint64 rowsRead)> onRow) { m_onRow = std::move(onRow); }
    qint64 rowsRead() const { return m_read; }

    int columnIndex(const QString& name) const override { return m_rows.columnIndex(name); }
    bool seek(qint64 row) override;
    QVariant value(int column) const override { return m_rows.value(column); }
    void release(qint64 row) override { m_rows.release(row); }

private:
    engine::DataSource& m_rows;
    std::function<void(qint64)> m_onRow;
    qint64 m_read = 0;
};

// "Aguarde": what a long run has done so far (rows read, pages laid out or
// printed) and its Cancel button. It shows only once a run has taken more
// than showAfterMs, and keeps the window responsive: tick() lets the event
// loop run now and then, and raises RunCancelled once the user cancelled.
class RunProgress : public QDialog
{
    Q_OBJECT
public:
    explicit RunProgress(QWidget* parent, int showAfterMs = 400);
    ~RunProgress() override;

    enum class Phase
    {
        Query,    // the movement query runs
        Layout,   // rows read and pages laid out
        Printing, // pages sent to the printer
        Writing,  // rows written to a file
    };
    void setPhase(Phase phase);
    void setRows(qint64 rows) { m_rows = rows; }
    void setPages(int pages, int total = 0)
    {
        m_pages = pages;
        m_total = total;
    }
    // Updates the texts and runs the event loop at most every 100 ms.
    // Raises RunCancelled when the run was cancelled.
    void tick();
    // tick() for a statement's wait: true once the run was cancelled, so
    // that the statement is stopped; never throws.
    bool poll() noexcept;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

    QLabel* L_Fase;
    QLabel* L_Linhas;
    QLabel* L_Paginas;
    QPushButton* B_Cancela;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTexts();

    QElapsedTimer m_clock;
    qint64 m_lastUpdate = -1000;
    int m_showAfter;
    Phase m_phase = Phase::Query;
    qint64 m_rows = 0;
    int m_pages = 0;
    int m_total = 0;
    bool m_cancelled = false;
};

// The run behind "&Visualiza" and "&Imprime": owns Q_Relatorio and
// Q_CaixasRomaneio (through MovementReportRun) and the two layouts, which
// live with the window (each loads its logo once).
class ReportWindowRun : public QObject
{
    Q_OBJECT
    // For hosts and tests, which find the run by its name.
    Q_PROPERTY(bool running READ isRunning)
    Q_PROPERTY(bool queriesOpen READ queriesOpen)
    Q_PROPERTY(int lastPageCount READ lastPageCount)
    Q_PROPERTY(qint64 lastRowsRead READ lastRowsRead)
public:
    enum class Output
    {
        Screen,  // TF_Preview, pages shown as they are laid out
        Printer, // the print dialog, then every page laid out and printed
    };

    explicit ReportWindowRun(QObject* parent);
    ~ReportWindowRun() override;

    MovementReportRun& movementRun() { return *m_run; }
    void setWarning(std::function<void(const QString&)> warning);

    // One run. Database errors propagate; a cancelled run ends with
    // RunCancelled after closing the queries and deleting the rows of key 1
    // of NORVA.CLAUSULA_IN, and prints nothing.
    void execute(const MovementFilters& filters, Output output, TF_Print_Form5* window);

    bool isRunning() const { return m_running; }
    // Cancels the run in progress (from the event loop it lets run).
    void cancel();
    // The progress window of the run in progress, or null.
    RunProgress* progress() const { return m_progress; }

    // "Exportar": one run whose rows go to `file` as CSV or as a workbook,
    // replaced only when complete. Returns the rows written. Errors
    // propagate; a cancelled run ends with RunCancelled and writes nothing.
    qint64 exportRows(const MovementFilters& filters, const QString& file, bool csv,
                      TF_Print_Form5* window);

    // The layout of a kind, built on first use.
    MovementLayout& layout(LayoutKind kind);
    // Pages of the last printed run, rows it read.
    int lastPageCount() const { return m_lastPages; }
    qint64 lastRowsRead() const { return m_lastRows; }
    // Q_Relatorio or Q_CaixasRomaneio is open.
    bool queriesOpen() const;

private:
    void preview(MovementLayout& layout, TF_Print_Form5* window);
    void print(MovementLayout& layout, MonitoredRows& rows, TF_Print_Form5* window);
    static void printToPdfFile(const engine::PageStore& store, QPrinter& printer,
                               const QString& target, int first, int last, RunProgress& progress);
    void closeQueries() noexcept;

    MovementReportRun* m_run;
    std::unique_ptr<MovementLayout> m_layouts[2];
    QPointer<RunProgress> m_progress;
    bool m_running = false;
    bool m_cancelRequested = false;
    int m_lastPages = 0;
    qint64 m_lastRows = 0;
};

} // namespace norva::report
