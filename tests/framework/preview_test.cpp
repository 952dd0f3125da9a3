// The print preview window, driven with QTest keys and clicks on the
// offscreen platform: opening, the page box and its keys, the navigation
// buttons, the zoom list, the pop-up menu's shortcuts, and errors.

#include "formatsettings.h"
#include "moduleapplication.h"
#include "pageviewer.h"
#include "pageviewer_testreport.h"
#include "tf_preview.h"
#include "tnumedit.h"
#include "toolstrip.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

using namespace norva;

namespace {

// Registers the QApplication environment with gtest during static initialisation. The variable is
// kept only for that side effect.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::WidgetEnvironment);

// Fixture that sets "," and "." as the separators, silences the page box's beep, and sends every
// exception handed to the module into errors. Tests then check either that nothing arrived or that
// exactly the expected message did.
class Preview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = FormatSettings::current();
        FormatSettings::current().decimalSeparator = u',';
        FormatSettings::current().thousandSeparator = u'.';
        // The beep is a no-op while the test runs. TearDown resets it to an empty function and
        // restores the separators.
        TNumEdit::setBeepFunction([](TNumEdit*) {});
        // The handler captures this and appends to the errors member, which lives as long as the
        // fixture.
        app.setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        TNumEdit::setBeepFunction({});
        FormatSettings::current() = m_saved;
    }

    // Shows the window as Execute does, without its modal loop, and waits
    // until the report is on screen.
    void open(TF_Preview& w, engine::Report& report)
    {
        // The report is set before show because each showing runs it; the last test counts one run
        // per show.
        w.ppViewer1->setReport(&report);
        w.resize(979, 692);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Executed is set once the window is shown. open checks it here because it does not go
        // through Execute.
        ASSERT_TRUE(w.Executed);
        QTRY_VERIFY_WITH_TIMEOUT(!w.ppViewer1->isGenerating(), 30000);
    }

    // selectAll makes the typed digits replace the page number shown, and Return commits them as a
    // page jump.
    void typePage(TF_Preview& w, const QString& digits)
    {
        w.NumEdit1->setFocus();
        w.NumEdit1->selectAll();
        QTest::keyClicks(w.NumEdit1, digits);
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
    }

    ModuleApplication app;
    QStringList errors;

private:
    FormatSettings m_saved;
};

// Execute runs a modal loop, so the checks are queued with a zero-delay timer that fires inside
// it. Escape closes the window and ends the loop, and checked proves the timer actually ran.
TEST_F(Preview, ExecuteShowsPageOneAtPageWidthAndReturnsWhenClosed)
{
    test::PagedReport r(5);
    TF_Preview w;
    bool checked = false;
    QTimer::singleShot(0, &w, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), 5000);
        EXPECT_TRUE(w.isMaximized());
        EXPECT_EQ(w.windowTitle(), "Visualização");
        EXPECT_TRUE(w.Executed);
        EXPECT_TRUE(w.NumEdit1->hasFocus());
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        EXPECT_EQ(w.NumEdit1->Value(), 1.0);
        EXPECT_EQ(w.AdrockComboBox1->currentText(), "Largura da Página");
        EXPECT_EQ(w.ppViewer1->zoomSetting(), PageViewer::ZoomSetting::PageWidth);
        QTRY_COMPARE_WITH_TIMEOUT(w.L_Status->text(), QString("Página 1 de 5"), 5000);
        // The screenshot is saved to the temporary folder for people to look at and is not
        // compared.
        w.grab().save(QDir::temp().filePath("tf_preview.png"));
        checked = true;
        QTest::keyClick(w.NumEdit1, Qt::Key_Escape);
    });
    w.Execute(&r.report);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, PageBoxJumpsAndFollowsThePageShown)
{
    test::PagedReport r(8);
    TF_Preview w;
    open(w, r.report);
    typePage(w, "3");
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
    QTest::mouseClick(w.SpeedButton5, Qt::LeftButton);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 4);
    EXPECT_EQ(w.NumEdit1->text(), "4");

    struct Case
    {
        QToolButton* button;
        int page;
    };
    // As the expected pages show, SpeedButton6 goes to the last page, 4 to the previous, 3 to the
    // first and 5 to the next. Going back from page 1 stays on page 1.
    const Case cases[] = {{w.SpeedButton6, 8},
                          {w.SpeedButton4, 7},
                          {w.SpeedButton3, 1},
                          {w.SpeedButton4, 1},
                          {w.SpeedButton5, 2}};
    for (const Case& c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), c.page) << c.button->objectName().toStdString();
        EXPECT_EQ(w.NumEdit1->Value(), c.page);
    }
    // Outside the report: its last or first page.
    typePage(w, "99");
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 8);
    typePage(w, "0");
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
    typePage(w, "0"); // already on page 1: the box still reads the page shown
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
    EXPECT_EQ(w.NumEdit1->Value(), 1.0);
    // Leaving the box jumps too.
    w.NumEdit1->setFocus();
    w.NumEdit1->selectAll();
    QTest::keyClicks(w.NumEdit1, "6");
    // Moving the focus away from the box commits the typed value without pressing Return.
    w.AdrockComboBox1->setFocus();
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 6);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, PageKeysScrollAndTurnPages)
{
    test::PagedReport r(6);
    TF_Preview w;
    open(w, r.report);
    QScrollBar* v = w.ppViewer1->verticalScrollBar();
    QScrollBar* h = w.ppViewer1->horizontalScrollBar();
    // The page must scroll more than ten steps, so that Page Down's ten-step move lands before the
    // bottom.
    ASSERT_GT(v->maximum(), 10 * v->singleStep());
    const int step = v->singleStep();
    typePage(w, "2");
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w.NumEdit1, k, m);
    };

    // Page Down scrolls by ten steps, and at the bottom turns to the top of
    // the next page; Page Up at the top turns to the bottom of the previous.
    key(Qt::Key_PageDown);
    EXPECT_EQ(v->value(), 10 * step);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    key(Qt::Key_End);
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    key(Qt::Key_PageDown);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(w.NumEdit1->Value(), 3.0);
    key(Qt::Key_PageUp);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    EXPECT_EQ(v->value(), v->maximum());
    key(Qt::Key_PageUp);
    EXPECT_EQ(v->value(), v->maximum() - 10 * step);

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
        int position; // -1: the bottom
    };
    // position is 0 for the top, 1 for one step down, -1 for the bottom and -2 for one step above
    // the bottom. Ctrl+End goes to the top of the last page and End alone to its bottom.
    // Ctrl+Shift+End acts as a plain End.
    const Case cases[] = {
        {Qt::Key_End, Qt::ControlModifier, 6, 0},
        {Qt::Key_End, Qt::NoModifier, 6, -1},
        {Qt::Key_Up, Qt::NoModifier, 6, -2},
        {Qt::Key_Home, Qt::NoModifier, 6, 0},
        {Qt::Key_Down, Qt::NoModifier, 6, 1},
        {Qt::Key_Home, Qt::ControlModifier, 1, 0},
        {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 1, -1}, // not exactly Ctrl
    };
    for (const Case& c : cases) {
        key(c.key, c.modifiers);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), c.page) << c.key;
        const int expected = c.position == -1   ? v->maximum()
                             : c.position == -2 ? v->maximum() - step
                             : c.position == 1  ? step
                                                : 0;
        EXPECT_EQ(v->value(), expected) << c.key;
    }

    // Left and Right move the horizontal scroll bar by one step.
    w.ppViewer1->setZoomPercentage(400);
    ASSERT_GT(h->maximum(), 0);
    // The keys are sent to the page box, so it takes the focus back before the arrow keys.
    w.NumEdit1->setFocus();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(h->value(), 2 * h->singleStep());
    key(Qt::Key_Left);
    EXPECT_EQ(h->value(), h->singleStep());
}

TEST_F(Preview, ZoomListSetsTheViewerAndGivesTheFocusBackWithoutGeneratingAgain)
{
    test::PagedReport r(3);
    TF_Preview w;
    open(w, r.report);
    const QStringList items = {"Largura da Página",
                               "Página Inteira",
                               "Tamanho Normal",
                               "10%",
                               "25%",
                               "50%",
                               "75%",
                               "100%",
                               "150%"};
    ASSERT_EQ(w.AdrockComboBox1->count(), items.size());
    struct Case
    {
        int item;
        PageViewer::ZoomSetting setting;
        int percentage;
    };
    const Case cases[] = {
        {1, PageViewer::ZoomSetting::WholePage, 0},
        {2, PageViewer::ZoomSetting::Percentage, 100},
        {3, PageViewer::ZoomSetting::Percentage, 10},
        {4, PageViewer::ZoomSetting::Percentage, 25},
        {5, PageViewer::ZoomSetting::Percentage, 50},
        {6, PageViewer::ZoomSetting::Percentage, 75},
        {7, PageViewer::ZoomSetting::Percentage, 100},
        {8, PageViewer::ZoomSetting::Percentage, 150},
        {0, PageViewer::ZoomSetting::PageWidth, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.AdrockComboBox1->itemText(c.item), items[c.item]);
        // Ctrl+Z to the list, then the keyboard picks the item.
        QTest::keyClick(w.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(w.AdrockComboBox1->hasFocus());
        while (w.AdrockComboBox1->currentIndex() != c.item)
            QTest::keyClick(w.AdrockComboBox1,
                            w.AdrockComboBox1->currentIndex() < c.item ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), c.setting) << c.item;
        if (c.percentage) {
            EXPECT_EQ(w.ppViewer1->zoomPercentage(), c.percentage) << c.item;
        }
        EXPECT_TRUE(w.NumEdit1->hasFocus()) << c.item;
    }
    // Zooming through the list redrew the report without running it again.
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(w.Executed);

    // Chosen from code, the item changes nothing.
    w.AdrockComboBox1->setCurrentIndex(1);
    EXPECT_EQ(w.ppViewer1->zoomSetting(), PageViewer::ZoomSetting::PageWidth);
}

TEST_F(Preview, OutlineAndThumbnailsFollowThePageHoweverItIsReached)
{
    test::PagedReport r(40);
    TF_Preview w;
    open(w, r.report);
    QTreeView* outline = w.ppViewer1->outline();
    QListView* thumbnails = w.ppViewer1->thumbnails();
    ASSERT_TRUE(w.ppViewer1->outlineVisible());
    ASSERT_TRUE(w.ppViewer1->thumbnailsVisible());
    // One node per page, beside the thumbnails.
    ASSERT_EQ(outline->model()->rowCount(), 40);
    EXPECT_EQ(outline->model()->index(0, 0).data().toString(), "Página 1");
    EXPECT_EQ(outline->model()->index(39, 0).data().toString(), "Página 40");
    // The outline's right edge lies to the left of the page area's left edge.
    EXPECT_LT(outline->mapTo(&w, QPoint(outline->width(), 0)).x(),
              w.ppViewer1->pageArea()->mapTo(&w, QPoint(0, 0)).x());

    // The page shown is the current, marked and visible row of both.
    auto follows = [&](int page) {
        for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(outline),
                                        static_cast<QAbstractItemView*>(thumbnails)}) {
            SCOPED_TRACE(view->objectName().toStdString());
            EXPECT_EQ(view->currentIndex().row(), page - 1);
            EXPECT_TRUE(view->selectionModel()->isRowSelected(page - 1));
            EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
            const QRect row = view->visualRect(view->model()->index(page - 1, 0));
            EXPECT_TRUE(view->viewport()->rect().intersects(row)) << page;
        }
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w.NumEdit1, k, m);
    };
    struct Case
    {
        const char* how;
        std::function<void()> act;
        int page;
    };
    const Case cases[] = {
        {"last page button", [&] { QTest::mouseClick(w.SpeedButton6, Qt::LeftButton); }, 40},
        {"previous page button", [&] { QTest::mouseClick(w.SpeedButton4, Qt::LeftButton); }, 39},
        {"page box", [&] { typePage(w, "17"); }, 17},
        {"Page Down at the bottom",
         [&] {
             key(Qt::Key_End);
             key(Qt::Key_PageDown);
         },
         18},
        {"Ctrl+Home", [&] { key(Qt::Key_Home, Qt::ControlModifier); }, 1},
        {"Ctrl+End", [&] { key(Qt::Key_End, Qt::ControlModifier); }, 40},
        {"first page button", [&] { QTest::mouseClick(w.SpeedButton3, Qt::LeftButton); }, 1},
        {"a click on an outline node",
         [&] {
             const QModelIndex node = outline->model()->index(9, 0);
             // scrollTo comes before the click so that the row's visual rectangle is inside the
             // viewport where the click lands.
             outline->scrollTo(node);
             QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                               outline->visualRect(node).center());
         },
         10},
        {"a click on a thumbnail",
         [&] {
             const QModelIndex node = thumbnails->model()->index(11, 0);
             thumbnails->scrollTo(node);
             QTest::mouseClick(thumbnails->viewport(), Qt::LeftButton, {},
                               thumbnails->visualRect(node).center());
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.act();
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), c.page);
        EXPECT_EQ(w.NumEdit1->Value(), c.page);
        follows(c.page);
    }
    // A picture to look at.
    const QString dir = QDir::temp().filePath("norva-screenshots");
    QDir().mkpath(dir);
    w.grab().save(QDir(dir).filePath("preview_outline.png"));
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, PrinterGlyphAndAZoomListThatShowsItsWidestItem)
{
    test::PagedReport r(2);
    TF_Preview w;
    // A larger font than the default: the list grows with its items.
    QFont f = w.font();
    // A 16-pixel font makes the list's width depend on its font rather than on a default size.
    f.setPixelSize(16);
    w.setFont(f);
    open(w, r.report);
    const QFontMetrics fm = w.AdrockComboBox1->fontMetrics();
    EXPECT_GE(w.AdrockComboBox1->width(), w.AdrockComboBox1->sizeHint().width());
    // The list must be wider than its longest item, "Largura da Página", plus 16 pixels.
    EXPECT_GT(w.AdrockComboBox1->width(), fm.horizontalAdvance("Largura da Página") + 16);
    // The print button carries the printer, the close button the exit.
    const QImage printer = glyphIcon("imprime").pixmap(24).toImage();
    // The icons are compared as images rendered at 24 pixels against glyphIcon's pictures.
    EXPECT_EQ(w.B_Imprime->icon().pixmap(24).toImage(), printer);
    EXPECT_EQ(w.B_Sair->icon().pixmap(24).toImage(), glyphIcon("sair").pixmap(24).toImage());
    EXPECT_GE(w.B_Imprime->iconSize().height(), 20);
}

TEST_F(Preview, MenuShortcutsActFromAnywhereInTheWindow)
{
    QTemporaryDir dir;
    test::PagedReport r(4);
    TF_Preview w;
    open(w, r.report);

    QStringList menu;
    for (QAction* a : w.PopupMenu1->actions())
        menu << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    EXPECT_EQ(menu, (QStringList{"Imprime Ctrl+P", "-", "Ir para página ... Ctrl+G", "Zoom Ctrl+Z",
                                 "-", "Sair Esc"}));

    w.AdrockComboBox1->setFocus();
    // Ctrl+G sent to the zoom list reaches the page box, so the shortcuts act from any widget in
    // the window.
    QTest::keyClick(w.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(w.NumEdit1->hasFocus());
    QTest::keyClick(w.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w.AdrockComboBox1->hasFocus());

    // Ctrl+P: the print dialog, then the pages.
    const QString file = dir.filePath("impresso.pdf");
    w.ppViewer1->printer()->setOutputFileName(file);
    bool dialogShown = false;
    // The print dialog is modal, so it is accepted from a zero-delay timer, and dialogShown
    // records that it actually opened.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        dialogShown = d != nullptr;
        if (d)
            d->accept();
    });
    QTest::keyClick(w.AdrockComboBox1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(QFile::exists(file));
    // Printing used the pages already generated and did not run the report again.
    EXPECT_EQ(r.runs, 1);

    QTest::keyClick(w.AdrockComboBox1, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, ANumberThatIsNotWholeIsAnErrorAndThePageStays)
{
    test::PagedReport r(4);
    TF_Preview w;
    open(w, r.report);
    typePage(w, "2");
    ASSERT_EQ(w.ppViewer1->absolutePageNo(), 2);
    // Only pasting can put a decimal separator in a box without decimals.
    QApplication::clipboard()->setText("3,5");
    w.NumEdit1->selectAll();
    // The box has no decimals, so a typed separator would be refused. Paste puts "3,5" in without
    // going through the key steps.
    w.NumEdit1->paste();
    QTest::keyClick(w.NumEdit1, Qt::Key_Return);
    // The message that the value is not a whole number goes to the module's handler, and the page
    // shown stays 2.
    EXPECT_EQ(errors, QStringList{"'3,5' não é um valor inteiro válido."});
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
}

TEST_F(Preview, EveryShowingGeneratesTheReportOnce)
{
    test::PagedReport r(2);
    TF_Preview w;
    open(w, r.report);
    w.AdrockComboBox1->setFocus();
    w.NumEdit1->setFocus();
    // Moving the focus between widgets does not run the report.
    EXPECT_EQ(r.runs, 1);
    w.close();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.Executed);
    // Closing and showing the window again runs the report a second time.
    EXPECT_EQ(r.runs, 2);
}

} // namespace
