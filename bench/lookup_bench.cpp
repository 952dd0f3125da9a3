// norva-lookup-bench: the four lookup dialogs over the boxes of a plant
// (NORVA_PCP.LOTE_ENTRADA), on the offscreen platform.
//   norva-lookup-bench TARGET [--search TEXT] [--snapshots DIR] [DIALOG...]
// TARGET is a folder (embedded database) or a postgresql:// address; DIALOG
// is 5, 5report, 2 or basic (default: all four). Each dialog is opened over
// every box, searched with TEXT ("Contendo" on the sanitary certificate,
// default "csi", which most boxes hold) and scrolled one screen. For each
// step it prints the rows read from the server (Query::fetchedRows()) beside
// the rows the grid shows, the time the step's statement takes to return its
// first row (the same statement opened alone, apart from the dialog) and the
// time from the dialog's query returning its first row to the first screen
// painted. Exits with 1 when a step reads more than the rows shown + 2 or
// fails, with 2 on bad arguments. --snapshots saves a picture of each dialog
// after its search into DIR.

#include "connectionsettings.h"
#include "database.h"
#include "errors.h"
#include "moduleapplication.h"
#include "query.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal.h"
#include "tf_pesquisaglobal2.h"
#include "tf_pesquisaglobal5.h"
#include "tf_pesquisaglobal5report.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <optional>

using namespace norva;

namespace {

const QString kBoxes = QStringLiteral(
    "SELECT ID_LOTE_ENTRADA AS \"Código\", CERTIFICADO_SANITARIO AS \"Certificado\", "
    "DATA_PRODUCAO AS \"Produção\", PESO AS \"Peso\" FROM NORVA_PCP.LOTE_ENTRADA");
// Multiple choice with the situations: a box in a chamber is active.
const QString kBoxesTicked = QStringLiteral(
    "SELECT 0 AS SEL, ID_LOTE_ENTRADA AS \"Código\", CERTIFICADO_SANITARIO AS \"Certificado\", "
    "DATA_PRODUCAO AS \"Produção\", PESO AS \"Peso\", "
    "CASE WHEN ID_CAMARA IS NULL THEN 0 ELSE 1 END AS ATIVO FROM NORVA_PCP.LOTE_ENTRADA");
// The basic dialog's statement is the caller's, with its parameter.
const QString kBoxesWordSearch = kBoxes + QStringLiteral(" WHERE UPPER(CERTIFICADO_SANITARIO) LIKE "
                                                         ":WordSearch");

constexpr int kWaitMs = 120000;

QString g_snapshots; // folder for a picture of each dialog after its search

double seconds(qint64 ns)
{
    return double(ns) / 1e9;
}

// One step of a dialog (opening, search, scroll) as measured.
struct Step
{
    QString name;
    double firstRow = -1; // the statement alone: open() until its first row
    double toScreen = -1; // in the dialog: first row of its query until painted
    double total = -1;    // in the dialog: the user's action until painted
    int opens = 0;        // statements the dialog opened in the step
    qint64 fetched = 0;   // Query::fetchedRows() afterwards
    int shown = 0;        // rows the grid shows (partly shown ones included)
    int lastShown = 0;    // 1-based number of the last row shown
    bool bounded = true;  // fetched <= lastShown + 2
};

// Watches one dialog's query and grid: when its query returns a first row,
// and when the grid's rows are painted next.
class Probe : public QObject
{
public:
    Probe(db::Query* query, QTableView* grid) : m_query(query), m_grid(grid)
    {
        connect(query, &db::Query::opened, this, [this] {
            m_firstRowNs = m_clock.nsecsElapsed();
            ++m_opens;
        });
        grid->viewport()->installEventFilter(this);
        m_clock.start();
    }

    // Starts a step: the next paint with rows counts.
    void arm()
    {
        m_startNs = m_clock.nsecsElapsed();
        m_firstRowNs = -1;
        m_paintedNs = -1;
        m_opens = 0;
        m_armed = true;
    }

    // Runs the event loop until the grid has painted rows (false on timeout).
    bool waitPainted()
    {
        m_grid->viewport()->update();
        QElapsedTimer t;
        t.start();
        while (m_paintedNs < 0 && t.elapsed() < kWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_paintedNs >= 0;
    }

    // Lets pending work (late fetches) run before the counters are read.
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    void fill(Step& s) const
    {
        s.opens = m_opens;
        if (m_paintedNs >= 0) {
            s.total = seconds(m_paintedNs - m_startNs);
            if (m_firstRowNs >= 0)
                s.toScreen = seconds(m_paintedNs - m_firstRowNs);
        }
        s.fetched = m_query->fetchedRows();
        const int height = m_grid->viewport()->height();
        const int top = m_grid->rowAt(0);
        int bottom = m_grid->rowAt(height - 1);
        if (bottom < 0)
            bottom = m_grid->model()->rowCount() - 1;
        s.shown = top < 0 ? 0 : bottom - top + 1;
        s.lastShown = top < 0 ? 0 : bottom + 1;
        s.bounded = s.fetched <= s.lastShown + 2;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Painted and flushed when the event loop comes back after the paint.
        if (m_armed && e->type() == QEvent::Paint && m_grid->model()->rowCount() > 0) {
            m_armed = false;
            QTimer::singleShot(0, this, [this] { m_paintedNs = m_clock.nsecsElapsed(); });
        }
        return false;
    }

private:
    QPointer<db::Query> m_query;
    QTableView* m_grid;
    QElapsedTimer m_clock;
    qint64 m_startNs = 0;
    qint64 m_firstRowNs = -1;
    qint64 m_paintedNs = -1;
    int m_opens = 0;
    bool m_armed = false;
};

// The statement of the dialog's query, as it stands, opened alone on the
// same connection: seconds until its first row.
double statementFirstRow(db::Database& database, db::Query& shown)
{
    db::Query q(&database);
    q.setSql(shown.sql());
    for (int i = 0; i < shown.paramCount(); ++i) {
        const db::Param& p = shown.param(i);
        if (p.isBound())
            q.paramByName(p.name()).setValue(p.value());
    }
    QElapsedTimer t;
    t.start();
    q.open();
    const double s = seconds(t.nsecsElapsed());
    q.close();
    return s;
}

// Scrolls the grid down by one screen, reading on as the grid asks.
void scrollOneScreen(QTableView* grid)
{
    const int rowHeight = qMax(1, grid->verticalHeader()->defaultSectionSize());
    const int screen = qMax(1, grid->viewport()->height() / rowHeight);
    const int target = qMax(0, grid->rowAt(0)) + screen;
    QElapsedTimer t;
    t.start();
    while (grid->rowAt(0) < target && t.elapsed() < kWaitMs) {
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (grid->rowAt(0) < target && !grid->model()->canFetchMore({}))
            break; // the end of the rows
    }
}

struct Run
{
    QString dialog;
    QList<Step> steps;
    QString error;
};

// Drives one dialog: the three steps inside its modal loop.
class Driver
{
public:
    Driver(db::Database& database, QDialog* dialog, db::Query* query, QTableView* grid)
        : m_db(database), m_dialog(dialog), m_query(query), m_grid(grid), m_probe(query, grid)
    {
    }

    // Times opening: from the call of open (which shows the dialog modally)
    // to the first screen; search() then runs the search, and the rest follows.
    void run(Run& out, const std::function<void()>& open, const std::function<void()>& search)
    {
        bool ran = false;
        QTimer::singleShot(0, m_dialog, [&] {
            ran = true;
            Step opening{QStringLiteral("opening")};
            if (!m_probe.waitPainted()) {
                out.error = QStringLiteral("the first screen was not painted");
                m_dialog->reject();
                return;
            }
            measure(opening);
            out.steps << opening;

            Step searching{QStringLiteral("search")};
            m_probe.arm();
            search();
            if (!m_dialog->isVisible()) {
                out.error = QStringLiteral("the search closed the dialog");
                return;
            }
            if (!m_probe.waitPainted()) {
                out.error = QStringLiteral("the search's screen was not painted");
                m_dialog->reject();
                return;
            }
            measure(searching);
            out.steps << searching;
            if (!g_snapshots.isEmpty())
                m_dialog->grab().save(
                    QDir(g_snapshots).filePath(out.dialog + QStringLiteral(".png")));

            Step scrolling{QStringLiteral("scroll")};
            m_probe.arm();
            scrollOneScreen(m_grid);
            m_probe.waitPainted();
            Probe::settle();
            m_probe.fill(scrolling);
            out.steps << scrolling;
            m_dialog->reject();
        });
        m_probe.arm();
        open();
        if (!ran && out.error.isEmpty())
            out.error = QStringLiteral("the dialog did not show");
    }

private:
    void measure(Step& s)
    {
        Probe::settle();
        m_probe.fill(s);
        s.firstRow = statementFirstRow(m_db, *m_query);
    }

    db::Database& m_db;
    QDialog* m_dialog;
    db::Query* m_query;
    QTableView* m_grid;
    Probe m_probe;
};

void typeAndEnter(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

Run runDialog(db::Database& database, const QString& which, const QString& text)
{
    Run out;
    if (which == u"5") {
        out.dialog = QStringLiteral("TF_PesquisaGlobal5");
        TF_PesquisaGlobal5 d;
        d.Word_Search->clear();
        Driver drv(database, &d, d.Query, d.DBGrid1);
        drv.run(
            out, [&] { d.Open(kBoxes, 1, 2, 3, pgWordSearch, QString()); },
            [&] { typeAndEnter(d.Word_Search, text); });
    } else if (which == u"5report") {
        out.dialog = QStringLiteral("TF_PesquisaGlobal5Report");
        TF_PesquisaGlobal5Report d;
        d.Word_Search->clear();
        Driver drv(database, &d, d.Query, d.cxGrid1);
        drv.run(
            out,
            [&] {
                d.parametrosPesquisa.Sql = kBoxesTicked;
                d.parametrosPesquisa.utilizaMultiplasSelecao = true;
                d.parametrosPesquisa.DefaultField = 2;
                d.Open();
            },
            [&] { typeAndEnter(d.Word_Search, text); });
    } else if (which == u"2") {
        out.dialog = QStringLiteral("TF_PesquisaGlobal2");
        TF_PesquisaGlobal2 d;
        d.Word_Search->clear();
        Driver drv(database, &d, d.Query, d.DBGrid1);
        drv.run(
            out, [&] { d.Open(kBoxes, 1, 2, 1, pgWordSearch); },
            [&] { typeAndEnter(d.Word_Search, text); });
    } else {
        out.dialog = QStringLiteral("TF_PesquisaGlobal");
        TF_PesquisaGlobal d;
        Driver drv(database, &d, d.Query, d.DBGrid1);
        drv.run(
            out,
            [&] {
                d.Query->setSqlText(kBoxesWordSearch);
                d.ResultField = 1;
                d.WordSearch = true;
                d.Open();
            },
            [&] {
                d.Word_Search->setText(text);
                d.B_Pesquisa->click();
            });
    }
    return out;
}

QString ms(double s)
{
    return s < 0 ? QStringLiteral("-")
                 : QString::number(s * 1000.0, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    QString text = QStringLiteral("csi");
    QStringList dialogs;
    QString target;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--search" && i + 1 < args.size()) {
            text = args[++i];
        } else if (a == u"--snapshots" && i + 1 < args.size()) {
            g_snapshots = args[++i];
        } else if (a.startsWith(u"--")) {
            std::fprintf(stderr, "unknown option: %s\n", qPrintable(a));
            return 2;
        } else if (target.isEmpty()) {
            target = a;
        } else if (a == u"5" || a == u"5report" || a == u"2" || a == u"basic") {
            dialogs << a;
        } else {
            std::fprintf(stderr, "unknown dialog: %s (5, 5report, 2 or basic)\n", qPrintable(a));
            return 2;
        }
    }
    if (target.isEmpty()) {
        std::fprintf(stderr, "usage: norva-lookup-bench TARGET [--search TEXT] [--snapshots DIR] "
                             "[5|5report|2|basic...]\n");
        return 2;
    }
    if (dialogs.isEmpty())
        dialogs = {QStringLiteral("5"), QStringLiteral("5report"), QStringLiteral("2"),
                   QStringLiteral("basic")};

    ModuleApplication module;
    QStringList failures;
    module.setExceptionHandler(
        [&](QObject*, const std::exception& e) { failures << QString::fromUtf8(e.what()); });
    int rc = 0;
    try {
        db::Database database;
        openTarget(database, target);
        std::printf("%s, search \"%s\"\n", qPrintable(target), qPrintable(text));
        std::printf("%-25s %-8s %9s %9s %6s %11s %12s %12s %5s\n", "dialog", "step", "fetched",
                    "shown", "ok", "statement", "row->screen", "action", "opens");
        for (const QString& which : dialogs) {
            const Run r = runDialog(database, which, text);
            for (const Step& s : r.steps) {
                std::printf("%-25s %-8s %9lld %4d..%-4d %6s %11s %12s %12s %5d\n",
                            qPrintable(r.dialog), qPrintable(s.name),
                            static_cast<long long>(s.fetched), s.lastShown - s.shown + 1,
                            s.lastShown, s.bounded ? "yes" : "NO", qPrintable(ms(s.firstRow)),
                            qPrintable(ms(s.toScreen)), qPrintable(ms(s.total)), s.opens);
                if (s.name != u"scroll" && !s.bounded)
                    rc = 1;
            }
            if (!r.error.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(r.dialog), qPrintable(r.error));
                rc = 1;
            }
        }
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    for (const QString& f : failures) {
        std::fprintf(stderr, "error: %s\n", qPrintable(f));
        rc = 1;
    }
    return rc;
}
