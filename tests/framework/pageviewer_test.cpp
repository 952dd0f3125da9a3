// The page viewer: incremental generation, navigation, zoom and scroll bars,
// thumbnails, text search, printing, and errors while generating.

#include "moduleapplication.h"
#include "pageviewer.h"
#include "pageviewer_testreport.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace norva;

namespace {

// Registers the QApplication environment with gtest during static initialisation. The variable
// exists only to run that registration, which is why it is marked maybe_unused.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::WidgetEnvironment);

// Extracts a PDF's text with the external pdftotext tool, which writes to standard output because
// of "-", and waits up to 30 s. If the tool cannot run, the text comes back empty and the
// contains() checks fail.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start("pdftotext", {file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each test gets a fresh 900x600 viewer that is shown and exposed first. The zoom checks measure
// its viewport, and the first test shows that a hidden viewer stops laying out pages.
class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer.resize(900, 600);
        viewer.show();
        // An ASSERT in SetUp ends the test if the window never appears, instead of running checks
        // against a widget that was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }
    PageViewer viewer;
};

TEST_F(Viewer, ShowsTheFirstPageAtOnceAndLaysOutTheRestBetweenEvents)
{
    // 300 pages of seven rows each, 2100 rows in all.
    test::PagedReport r(300);
    viewer.setReport(&r.report);
    QSignalSpy pages(&viewer, &PageViewer::pageChanged);
    QSignalSpy status(&viewer, &PageViewer::statusChanged);
    // generate() returns once page 1 exists. The rest are laid out between events, so right
    // afterwards the count is below 300 and isGenerating is still true.
    viewer.generate();
    EXPECT_EQ(viewer.absolutePageNo(), 1);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0][0].toInt(), 1);
    EXPECT_TRUE(viewer.isGenerating());
    EXPECT_LT(viewer.pageCount(), 300);
    EXPECT_TRUE(viewer.statusText().startsWith("Calculando página"));

    // A hidden viewer lays out nothing more until it is shown again.
    viewer.hide();
    const int laidOut = viewer.pageCount();
    QTest::qWait(100);
    EXPECT_EQ(viewer.pageCount(), laidOut);
    viewer.show();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isGenerating(), 60000);
    EXPECT_EQ(viewer.pageCount(), 300);
    EXPECT_EQ(viewer.statusText(), "Página 1 de 300");
    EXPECT_EQ(status.last()[0].toString(), "Página 1 de 300");
    EXPECT_EQ(viewer.thumbnails()->model()->rowCount(), 300);
    EXPECT_EQ(r.runs, 1);

    // Generating again starts over.
    viewer.generate();
    // finishGeneration lays out everything left before it returns, so the second run is complete
    // without waiting for events.
    viewer.finishGeneration();
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(viewer.pageCount(), 300);
}

TEST_F(Viewer, NavigationLaysOutWhatItNeedsAndKeepsToTheReportsPages)
{
    test::PagedReport r(40);
    viewer.setReport(&r.report);
    viewer.generate();
    struct Step
    {
        std::function<void()> action;
        int page;
    };
    // gotoPage keeps to the report's pages: 99 goes to 40, while 0 and -5 go to 1. nextPage on the
    // last page and priorPage on the first stay where they are.
    const Step steps[] = {
        {[&] { viewer.gotoPage(25); }, 25}, {[&] { viewer.nextPage(); }, 26},
        {[&] { viewer.priorPage(); }, 25},  {[&] { viewer.gotoPage(99); }, 40},
        {[&] { viewer.nextPage(); }, 40},   {[&] { viewer.gotoPage(0); }, 1},
        {[&] { viewer.priorPage(); }, 1},   {[&] { viewer.lastPage(); }, 40},
        {[&] { viewer.firstPage(); }, 1},   {[&] { viewer.gotoPage(-5); }, 1},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(viewer.absolutePageNo(), s.page);
    }
    // The page shown is the page the report laid out.
    viewer.gotoPage(3);
    // Page 3, at index 2, holds rows 15 to 21, because (3-1)*7+1 = 15. The "\n" keeps "Linha 150"
    // from counting as a match.
    EXPECT_TRUE(viewer.pages().page(2).plainText().contains("Linha 15\n"));
}

TEST_F(Viewer, ZoomSettingsAndScrollBars)
{
    test::PagedReport r(3);
    viewer.setReport(&r.report);
    viewer.generate();
    QWidget* viewport = static_cast<QAbstractScrollArea*>(viewer.pageArea())->viewport();
    const int width = viewport->width();
    const int height = viewport->height();

    // Page width: the page (100 mm) fills the width less 30 pixels each side.
    EXPECT_EQ(viewer.zoomSetting(), PageViewer::ZoomSetting::PageWidth);
    // At page width, a page 100 mm wide spans the viewport width less 60 pixels. The vertical
    // maximum is the page height plus those 60 pixels minus the viewport height. For example, a
    // 700x500 viewport gives a 640-pixel page and a maximum of 640+60-500 = 200.
    EXPECT_NEAR(viewer.pixelsPerMm() * 100, width - 60, 0.01);
    QScrollBar* v = viewer.verticalScrollBar();
    EXPECT_EQ(v->maximum(), qRound(viewer.pixelsPerMm() * 100) + 60 - height);
    EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), 0);

    viewer.setZoomSetting(PageViewer::ZoomSetting::WholePage);
    EXPECT_NEAR(viewer.pixelsPerMm() * 100, qMin(width, height) - 60, 0.01);
    EXPECT_EQ(v->maximum(), 0);

    viewer.setZoomPercentage(150);
    EXPECT_EQ(viewer.zoomSetting(), PageViewer::ZoomSetting::Percentage);
    // A percentage maps through the logical DPI: 1.5 times the DPI divided by 25.4 mm per inch.
    EXPECT_NEAR(viewer.pixelsPerMm(), 1.5 * viewer.logicalDpiX() / 25.4, 1e-9);

    viewer.setZoomSetting(PageViewer::ZoomSetting::PageWidth);
    v->setValue(v->maximum());
    viewer.nextPage();
    EXPECT_EQ(v->value(), 0); // a new page shows from its top
}

TEST_F(Viewer, ThumbnailsFollowThePagesAndChooseOne)
{
    test::PagedReport r(12);
    viewer.setReport(&r.report);
    viewer.generate();
    viewer.finishGeneration();
    QListView* list = viewer.thumbnails();
    EXPECT_TRUE(viewer.thumbnailsVisible());
    ASSERT_EQ(list->model()->rowCount(), 12);
    // Row 4 is page 5, because thumbnail rows are zero-based page indexes.
    const QPixmap picture = list->model()->index(4, 0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(picture.width(), 96);
    EXPECT_EQ(picture.height(), 96);
    list->setCurrentIndex(list->model()->index(4, 0));
    EXPECT_EQ(viewer.absolutePageNo(), 5);
    viewer.gotoPage(9);
    EXPECT_EQ(list->currentIndex().row(), 8);

    r.report.viewerOptions().thumbnailsVisible = false;
    // The report's option is read again on setReport, which is why the report is set a second time
    // after the flag changes.
    viewer.setReport(&r.report);
    EXPECT_FALSE(viewer.thumbnailsVisible());
}

TEST_F(Viewer, TextSearchGoesThroughThePagesAndMarksTheMatch)
{
    test::PagedReport r(30);
    viewer.setReport(&r.report);
    viewer.generate();
    // The search ignores case: "linha 150" finds "Linha 150". highlightedRun indexes the page's
    // text runs.
    EXPECT_TRUE(viewer.findText("linha 150"));
    EXPECT_EQ(viewer.absolutePageNo(), 22); // rows 148..154
    const engine::Page page = viewer.pages().page(21);
    ASSERT_GE(viewer.highlightedRun(), 0);
    EXPECT_EQ(page.texts[size_t(viewer.highlightedRun())].text, "Linha 150");

    // "Linha 15" also matches 150..159: the next match is on the same page.
    viewer.gotoPage(1);
    EXPECT_TRUE(viewer.findText("Linha 15"));
    EXPECT_EQ(viewer.absolutePageNo(), 3);
    // This call continues past the page-3 match and lands on row 150 on page 22. The call with
    // false searches backwards and returns to page 3.
    EXPECT_TRUE(viewer.findText("Linha 15"));
    EXPECT_EQ(viewer.absolutePageNo(), 22);
    EXPECT_TRUE(viewer.findText("Linha 15", false));
    EXPECT_EQ(viewer.absolutePageNo(), 3);

    EXPECT_FALSE(viewer.findText("não existe"));
    EXPECT_EQ(viewer.statusText(), "Texto não encontrado: não existe");

    // Ctrl+F opens the search field; Enter looks for the next match.
    QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(viewer.findField()->isVisible());
    EXPECT_TRUE(viewer.findField()->hasFocus());
    QTest::keyClicks(viewer.findField(), "Linha 200");
    QTest::keyClick(viewer.findField(), Qt::Key_Return);
    // Row 200 is on page 29, because (200-1)/7+1 = 29.
    EXPECT_EQ(viewer.absolutePageNo(), 29);
}

TEST_F(Viewer, PrintsThePagesThroughThePrintDialogOrWithoutIt)
{
    QTemporaryDir dir;
    test::PagedReport r(5);
    viewer.setReport(&r.report);
    viewer.generate();
    const QString file = dir.filePath("impresso.pdf");
    // With an output file set, the printer writes a PDF rather than printing on a device.
    viewer.printer()->setOutputFileName(file);
    // print(false) skips the dialog. Row 35 is the last row of page 5, so finding it shows all
    // five pages were printed.
    ASSERT_TRUE(viewer.print(false));
    QString text = pdfText(file);
    EXPECT_TRUE(text.contains("Linha 1\n"));
    EXPECT_TRUE(text.contains("Linha 35\n"));

    // Through the dialog: cancelled prints nothing; accepted prints.
    QFile::remove(file);
    // The dialog runs its own modal loop, so the answer is queued with a zero-delay timer that
    // fires inside that loop. An ASSERT in the lambda only returns from the lambda.
    auto answer = [](bool accept) {
        QTimer::singleShot(0, [accept] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            accept ? dialog->accept() : dialog->reject();
        });
    };
    answer(false);
    EXPECT_FALSE(viewer.print());
    EXPECT_FALSE(QFile::exists(file));
    answer(true);
    EXPECT_TRUE(viewer.print());
    EXPECT_TRUE(pdfText(file).contains("Linha 35\n"));
    // The report ran only once, so both prints reused the pages already laid out.
    EXPECT_EQ(r.runs, 1); // printing uses the pages shown
}

TEST_F(Viewer, AnErrorWhileGeneratingGoesToTheModulesHandlerAndStopsTheRun)
{
    ModuleApplication app;
    QStringList errors;
    app.setExceptionHandler(
        [&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    test::PagedReport r(100);
    // The detail band's hook throws on row 400. That row is on page 58, because (400-1)/7+1 = 58,
    // so page 58 is never finished and 56 or 57 pages remain.
    r.report.detail().setBeforePrint([](const engine::Row& row) {
        if (row.text("LINHA") == "Linha 400")
            throw std::runtime_error("falha na linha 400");
    });
    viewer.setReport(&r.report);
    viewer.generate();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isGenerating(), 30000);
    EXPECT_EQ(errors, QStringList{"falha na linha 400"});
    EXPECT_GE(viewer.pageCount(), 56);
    EXPECT_LT(viewer.pageCount(), 58);
    // lastPage goes to the last page laid out and does not restart generation.
    viewer.lastPage(); // nothing more to lay out, no second error
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(viewer.absolutePageNo(), viewer.pageCount());

    // An error on the first page comes back to the caller.
    r.report.detail().setBeforePrint([](const engine::Row&) { throw std::runtime_error("já"); });
    // When the very first page throws, the error happens inside generate's synchronous part and
    // reaches the caller, and no page is kept.
    EXPECT_THROW(viewer.generate(), std::runtime_error);
    EXPECT_EQ(viewer.pageCount(), 0);
}

// printReport runs the report itself, once, after the dialog is accepted, and no viewer is
// involved. Row 21 is the last row of page 3.
TEST(PrintReport, RunsTheReportAfterTheDialog)
{
    QTemporaryDir dir;
    test::PagedReport r(3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(dir.filePath("direto.pdf"));
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
            d->accept();
    });
    ASSERT_TRUE(printReport(r.report, nullptr, &printer));
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(pdfText(dir.filePath("direto.pdf")).contains("Linha 21\n"));
}

} // namespace
