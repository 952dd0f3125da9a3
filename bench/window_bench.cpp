// From the click on "&Visualiza" to the first page visible in the preview,
// and the movement query's own time to its first row, on one database
// (bench/window.sh). Runs the report window in this process on the
// offscreen platform.
//   norva-window-bench TARGET FROM TO [RUNS]

#include "backend.h"
#include "connectionsettings.h"
#include "database.h"
#include "heap.h"
#include "movementreport.h"
#include "movementrows.h"
#include "pageviewer.h"
#include "tdateedit.h"
#include "tf_preview.h"
#include "tf_rmovimentacaoprodutosrastreabilidade.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norva;

namespace {

// Takes two medians over RUNS on one database: the movement query's time until its first row can
// be read, and the time from a click on the window's B_Visualiza button until the preview shows a
// page. It prints both, with their difference as the window's own share. The query runs come
// first, then the window is shown once and given its company and dates once before every click.
// median sorts a copy and takes the element at size/2, so for an even count it takes the upper
// middle value (1, 2, 3, 4 gives 3), and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    // An explicitly set platform is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // FROM and TO are read only when TARGET, FROM and TO are all given; otherwise they stay
    // invalid and the usage is printed.
    const QDate from = args.size() > 3 ? QDate::fromString(args[2], Qt::ISODate) : QDate();
    const QDate to = args.size() > 3 ? QDate::fromString(args[3], Qt::ISODate) : QDate();
    // A RUNS that is not a number gives 0 and fails the range check below.
    const int runs = args.size() > 4 ? args[4].toInt() : 5;
    if (!from.isValid() || !to.isValid() || runs < 1 || runs > 100) {
        std::fprintf(stderr, "usage: norva-window-bench TARGET FROM TO [RUNS]\n");
        return 2;
    }
    try {
        db::Database d;
        openTarget(d, args[1]);

        // The query alone: the run until its first row can be read.
        std::vector<double> query;
        qint64 rowCount = 0;
        // The timer starts before the run object is made, so its setup is in the time; the row
        // count printed is the one from the last run.
        for (int i = 0; i < runs; ++i) {
            report::MovementFilters f;
            f.dataInicial = from;
            f.dataFinal = to;
            f.dataBase = to;
            QElapsedTimer t;
            t.start();
            report::MovementReportRun run;
            run.run(f);
            report::MovementRows rows = run.rows();
            rows.next();
            rowCount = run.rowCount();
            query.push_back(double(t.nsecsElapsed()) / 1e9);
        }

        // The window: from the click to the first page in the preview.
        TF_RMovimentacaoProdutosRastreabilidade window;
        window.show();
        QApplication::processEvents();
        // Picks the combo's last entry.
        window.DBLookupComboBox1->setCurrentIndex(window.DBLookupComboBox1->count() - 1);
        // The same dates as the query loop: FROM, then TO twice.
        window.cxDateEdit3->setDate(from);
        window.cxDateEdit1->setDate(to);
        window.cxDateEdit2->setDate(to);
        std::vector<double> firstPage;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            bool seen = false;
            // A fresh timer for each click; it stops when it goes out of scope at the end of the
            // round.
            QTimer poll;
            poll.setInterval(1);
            // The poll only ever runs while events are processed inside click(); it records the
            // time once and closes the preview so the next click starts clean.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (seen || !F_Preview || !F_Preview->isVisible() ||
                    F_Preview->ppViewer1->pageCount() == 0)
                    return;
                seen = true;
                firstPage.push_back(double(t.nsecsElapsed()) / 1e9);
                F_Preview->close();
            });
            poll.start();
            t.start();
            window.B_Visualiza->click();
            // seen is read as soon as click() returns, so the page must have been seen while the
            // click was still running; otherwise the bench exits with 1.
            if (!seen) {
                std::fprintf(stderr, "the preview did not show a page\n");
                return 1;
            }
        }
        // The window's share is the difference of the two medians, not the median of the per-run
        // differences.
        std::printf("%-48s %s..%s  query to first row %.3f s  click to first page %.3f s  "
                    "(medians of %d)  window's own share %.3f s  %lld rows\n",
                    d.connection().target().toUtf8().constData(),
                    from.toString(Qt::ISODate).toUtf8().constData(),
                    to.toString(Qt::ISODate).toUtf8().constData(), median(query), median(firstPage),
                    runs, median(firstPage) - median(query), static_cast<long long>(rowCount));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
