// The base windows on the offscreen platform, driven with QTest events: the
// tool strip's look, the Enter convention, Escape through Sair1 and B_Sair,
// B_LocalizaClick taking the focus off first, and the title-click sort over
// real queries on both backends.

#include "abort.h"
#include "basewindows.h"
#include "database.h"
#include "moduleapplication.h"
#include "pageviewer_testreport.h"
#include "query.h"
#include "querygridmodel.h"
#include "testsupport.h"
#include "tnumedit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace norva;
using norva::test::BackendTest;

namespace {

// Only the registration matters: it runs at static initialization, so every test in this file
// starts with the widget environment in place, and the pointer itself is never read.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::WidgetEnvironment);

// Key clicks and focus checks below rely on the window being active on the offscreen platform; a
// failed wait ends only this helper, and the calling test then goes on with its own checks.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// A single window with two fields, a grid of four columns (the third hidden),
// a memo and a numeric box, in that tab order.
class FieldsWindow : public TF_Single_Form5
{
public:
    // Every widget is a child of ClientArea in one vertical layout, so edit1, edit2, grid, memo,
    // num is both the visual order and the tab order the Enter test walks; with column 2 hidden
    // the grid shows columns 0, 1 and 3 of its three rows.
    FieldsWindow()
    {
        auto* layout = new QVBoxLayout(ClientArea);
        edit1 = new QLineEdit(ClientArea);
        edit2 = new QLineEdit(ClientArea);
        grid = new QTableView(ClientArea);
        model.setColumnCount(4);
        model.setRowCount(3);
        grid->setModel(&model);
        grid->setColumnHidden(2, true);
        memo = new QPlainTextEdit(ClientArea);
        num = new TNumEdit(ClientArea);
        for (QWidget* w :
             {static_cast<QWidget*>(edit1), static_cast<QWidget*>(edit2),
              static_cast<QWidget*>(grid), static_cast<QWidget*>(memo), static_cast<QWidget*>(num)})
            layout->addWidget(w);
        resize(500, 400);
    }
    // Counts each click, then lets the base close the window; the Escape test reads sairClicks to
    // show that every path ends in this one method.
    void B_SairClick(QObject* Sender) override
    {
        ++sairClicks;
        TF_Single_Form5::B_SairClick(Sender);
    }
    QStandardItemModel model;
    QLineEdit* edit1;
    QLineEdit* edit2;
    QTableView* grid;
    QPlainTextEdit* memo;
    TNumEdit* num;
    int sairClicks = 0;
};

TEST(BaseWindows, ToolStripLookAndComponents)
{
    TF_Consult_Form5 w;
    showActive(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("F_Consult_Form5"));
    // As high as its buttons need, with the top panel and the bevel.
    EXPECT_EQ(w.Panel_ToolBar->height(), 5 + w.ToolBar1->height() + 3);
    // The strip is 3 pixels taller than one button: with a 26-pixel button it would be 29, and the
    // panel around it 5 + 29 + 3 = 37.
    EXPECT_EQ(w.ToolBar1->height(), SpeedButton::standardHeight() + 3);
    EXPECT_EQ(w.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(w.Panel_TopToolBar->height(), 5);
    EXPECT_EQ(w.Bevel_Panel->height(), 3);
    struct Expected
    {
        SpeedButton* button;
        QString caption;
        QString hint;
        bool visible;
    };
    // Listed in the left-to-right order the strip shows them; b_grafico has its caption, hint and
    // glyph but starts hidden.
    const Expected buttons[] = {
        {w.B_Sair, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), true},
        {w.B_Localiza, QStringLiteral("&Localizar"), QStringLiteral("Localiza um registro"), true},
        {w.b_detalhe, QStringLiteral("&Detalhes"),
         QStringLiteral("Exibir detalhes do item selecionado"), true},
        {w.b_imprime, QStringLiteral("&Imprime"), QStringLiteral("Imprimir os dados da consulta"),
         true},
        {w.b_grafico, QStringLiteral("&Gráfico"), QStringLiteral("Exibir o gráfico da consulta"),
         false},
    };
    // Starts below any x so the first visible button passes even at x = 0; hidden buttons leave it
    // untouched, so b_grafico takes no part in the ordering.
    int left = -1;
    for (const Expected& e : buttons) {
        SCOPED_TRACE(e.caption.toStdString());
        EXPECT_EQ(e.button->text(), e.caption);
        EXPECT_EQ(e.button->toolTip(), e.hint);
        EXPECT_EQ(e.button->isVisible(), e.visible);
        // At least 65 x 26, with a glyph legible beside the 11-pixel caption
        // and room for the caption under it.
        EXPECT_GE(e.button->width(), 65);
        EXPECT_EQ(e.button->height(), SpeedButton::standardHeight());
        EXPECT_GE(e.button->glyphSize(), 18);
        // The glyph sits above the caption, so the height must fit one pixel, the glyph and a line
        // of text stacked.
        EXPECT_GE(e.button->height(), 1 + e.button->glyphSize() + e.button->fontMetrics().height());
        EXPECT_TRUE(e.button->font().bold());
        EXPECT_EQ(e.button->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
        // With Qt::NoFocus a click on a button does not move the keyboard focus, so any focus
        // change on a click comes from the click handler, as the Localiza test checks.
        EXPECT_EQ(e.button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(e.button->glyph().isEmpty());
        if (e.visible) {
            EXPECT_GT(e.button->x(), left); // left to right
            left = e.button->x();
        }
    }
    // Divider between B_Sair and B_Localiza.
    EXPECT_GT(w.ToolButton1->x(), w.B_Sair->x());
    EXPECT_LT(w.ToolButton1->x(), w.B_Localiza->x());
    EXPECT_EQ(w.ToolButton1->width(), 8);

    // A picture to look at, twice the size.
    const QString dir = QDir::temp().filePath(QStringLiteral("norva-screenshots"));
    QDir().mkpath(dir);
    w.B_Localiza->setEnabled(false); // the disabled glyph state too
    const QPixmap shot = w.grab();
    // Saved in the temp directory for a person to look at; nothing compares it, and the scaling
    // doubles both sides of the grabbed size.
    shot.scaled(shot.size() * 2).save(QDir(dir).filePath(QStringLiteral("consult.png")));
    // Re-enabled so the window is left as the checks above found it.
    w.B_Localiza->setEnabled(true);

    // Only constructed, never shown: captions, hints and shortcuts come from the constructor. The
    // single window's hint reads differently from the consult window's, and its Escape shortcut on
    // Sair1 is what the Escape test relies on.
    TF_Single_Form5 single;
    EXPECT_EQ(single.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(single.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    TF_Global_Form5 global;
    EXPECT_EQ(global.windowTitle(), QStringLiteral("<Inserir um Título>"));
    EXPECT_EQ(global.size(), QSize(398, 210));
}

TEST(BaseWindows, EnterMovesOnInFieldsAdvancesGridColumnsAndBreaksMemoLines)
{
    FieldsWindow w;
    showActive(w);
    // Lets posted events run so the window has finished its creation before isCreated is read.
    QApplication::processEvents();
    EXPECT_TRUE(w.isCreated());

    // A plain field: the focus moves on and the field never sees the Enter.
    int returns = 0;
    // returnPressed staying at 0 shows the window consumed the key before the line edit saw it,
    // rather than only moving the focus afterwards.
    QObject::connect(w.edit1, &QLineEdit::returnPressed, [&] { ++returns; });
    w.edit1->setFocus();
    QTest::keyClick(w.edit1, Qt::Key_Return);
    EXPECT_TRUE(w.edit2->hasFocus());
    EXPECT_EQ(returns, 0);
    // The keypad's Enter too; Ctrl+Enter is not Enter.
    w.edit1->setFocus();
    QTest::keyClick(w.edit1, Qt::Key_Enter);
    EXPECT_TRUE(w.edit2->hasFocus());
    // With Ctrl held the key is not treated as Enter, so the focus stays in edit2.
    QTest::keyClick(w.edit2, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w.edit2->hasFocus());

    // A grid: the column advances, skips the hidden one, wraps from the last
    // shown column to the first, and the grid gets the key too.
    int activated = 0;
    QObject::connect(w.grid, &QAbstractItemView::activated, [&] { ++activated; });
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.model.index(1, 0));
    // Starting at column 0 of row 1: Return goes to 1; the next skips hidden column 2 and lands on
    // 3; from the last shown column it wraps to 0; then 1 again, with the row unchanged
    // throughout.
    const int expected[] = {1, 3, 0, 1};
    for (int column : expected) {
        QTest::keyClick(w.grid, Qt::Key_Return);
        EXPECT_EQ(w.grid->currentIndex().column(), column);
        EXPECT_EQ(w.grid->currentIndex().row(), 1);
        EXPECT_TRUE(w.grid->hasFocus());
    }
    // One activated signal per Return shows the grid still received each key after the window
    // moved the column.
    EXPECT_EQ(activated, 4);

    // A memo: a line break, the focus stays.
    w.memo->setFocus();
    // Text typed on both sides of the Return shows the key reached the memo as a line break
    // instead of moving the focus.
    QTest::keyClicks(w.memo, QStringLiteral("ab"));
    QTest::keyClick(w.memo, Qt::Key_Return);
    QTest::keyClicks(w.memo, QStringLiteral("cd"));
    EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("ab\ncd"));
    EXPECT_TRUE(w.memo->hasFocus());

    // The numeric box: Enter moves on (the box never gets it, so no beep).
    w.num->setFocus();
    QTest::keyClick(w.num, Qt::Key_Return);
    // TNumEdit is last in the tab order, so only its losing the focus is checked, not where the
    // focus lands.
    EXPECT_FALSE(w.num->hasFocus());
}

TEST(BaseWindows, EscapeClosesThroughSair1AndBSairFromAnyControl)
{
    FieldsWindow w;
    // The lambdas fetch each widget from w when called; one window serves all four controls, so
    // sairClicks keeps growing across the loop.
    const std::vector<std::function<QWidget*()>> controls = {
        [&] { return static_cast<QWidget*>(w.edit1); },
        [&] { return static_cast<QWidget*>(w.grid); },
        [&] { return static_cast<QWidget*>(w.memo); },
        [&] { return static_cast<QWidget*>(w.num); },
    };
    int expectedClicks = 0;
    for (const auto& control : controls) {
        // Escape hid the window on the previous pass, so it is shown and activated again before
        // each key.
        showActive(w);
        QWidget* c = control();
        c->setFocus();
        SCOPED_TRACE(c->metaObject()->className());
        // Whatever control has the focus, the Escape goes through Sair1 to B_SairClick, which the
        // override counts once per key.
        QTest::keyClick(c, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.sairClicks, ++expectedClicks);
    }
    // The menu item performs the same click.
    showActive(w);
    // Triggering the action directly, with no key, must add one more click and hide the window
    // just the same.
    w.Sair1->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.sairClicks, ++expectedClicks);
}

// A consult window whose search runs after B_LocalizaClick; the field's exit
// handling records itself and may refuse the value.
class SearchWindow : public TF_Consult_Form5
{
public:
    // The exit handler runs inside ModuleApplication::guard; for the text bad it logs first and
    // only then calls abortSilently, so the log shows the handler ran even when it refused the
    // value.
    SearchWindow()
    {
        auto* layout = new QVBoxLayout(ClientArea);
        code = new QLineEdit(ClientArea);
        other = new QLineEdit(ClientArea);
        layout->addWidget(code);
        layout->addWidget(other);
        QObject::connect(code, &QLineEdit::editingFinished, this, [this] {
            ModuleApplication::guard(code, [this] {
                log << QStringLiteral("exit ") + code->text();
                if (code->text() == QStringLiteral("bad"))
                    abortSilently();
            });
        });
    }
    // search is appended only once the base method has returned, so its absence from the log shows
    // the base call cut the click short.
    void B_LocalizaClick(QObject* Sender) override
    {
        TF_Consult_Form5::B_LocalizaClick(Sender);
        log << QStringLiteral("search");
    }
    QLineEdit* code;
    QLineEdit* other;
    QStringList log;
};

TEST(BaseWindows, LocalizaTakesTheFocusOffFirstAndStopsWhenTheFieldRefuses)
{
    SearchWindow w;
    showActive(w);
    w.code->setFocus();
    QTest::keyClicks(w.code, QStringLiteral("12"));
    QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
    // The exit entry comes before search: the base took the focus off code, which ran its
    // editingFinished handler, before returning.
    EXPECT_EQ(w.log, (QStringList{QStringLiteral("exit 12"), QStringLiteral("search")}));
    // No widget keeps the focus after the click, since the buttons cannot take it.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    w.log.clear();
    w.code->setFocus();
    // setText changes the value without key events, but the focus is still in code, so the click
    // still makes the exit handler run and refuse it.
    w.code->setText(QStringLiteral("bad"));
    QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
    // Only the exit entry: the refusal ends the click before the search step.
    EXPECT_EQ(w.log, QStringList{QStringLiteral("exit bad")});

    // Without a field being edited the search runs at once.
    w.log.clear();
    QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("search")});
}

TEST(TitleClickSql, MarkerLinesAreRewrittenAsTheConventionSays)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        QString field;
        QStringList expected;
    };
    const QString where = QStringLiteral("/* Clausula WHERE */");
    const QString order = QStringLiteral("/* Clausula ORDER BY */");
    const Case cases[] = {
        {"last two lines replaced",
         {QStringLiteral("SELECT T.* FROM (select 1 A, 2 B from dual) T"), where,
          QStringLiteral("WHERE A = 1"), order, QStringLiteral("ORDER BY \"A\"")},
         QStringLiteral("B"),
         {QStringLiteral("SELECT T.* FROM (select 1 A, 2 B from dual) T"), where,
          QStringLiteral("WHERE A = 1"), order, QStringLiteral("ORDER BY \"B\"")}},
        {"no marker gains three lines",
         {QStringLiteral("select A"), QStringLiteral("from X")},
         QStringLiteral("A"),
         {QStringLiteral("select A"), QStringLiteral("from X"), where, order,
          QStringLiteral("ORDER BY \"A\"")}},
        {"the last marker counts",
         {QStringLiteral("select A"), order, QStringLiteral("ORDER BY \"A\""), order,
          QStringLiteral("ORDER BY \"B\""), QStringLiteral("-- rest")},
         QStringLiteral("C"),
         {QStringLiteral("select A"), order, QStringLiteral("ORDER BY \"A\""), order,
          QStringLiteral("ORDER BY \"C\"")}},
        {"a marker on the first line counts as none",
         {order, QStringLiteral("select A from X")},
         QStringLiteral("A"),
         {order, QStringLiteral("select A from X"), where, order,
          QStringLiteral("ORDER BY \"A\"")}},
        {"quotes inside the name are doubled",
         {QStringLiteral("select 1 \"a\"\"b\" from dual")},
         QStringLiteral("a\"b"),
         {QStringLiteral("select 1 \"a\"\"b\" from dual"), where, order,
          QStringLiteral("ORDER BY \"a\"\"b\"")}},
        {"the marker inside a longer line",
         {QStringLiteral("select A from X"), QStringLiteral("  /* Clausula ORDER BY */ -- x"),
          QStringLiteral("order by A")},
         QStringLiteral("Nome Longo"),
         {QStringLiteral("select A from X"), order, QStringLiteral("ORDER BY \"Nome Longo\"")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleClickSql(c.lines, c.field), c.expected) << c.name;
}

class TitleClick : public BackendTest
{
protected:
    // Inserts four rows under CHAVE 4 with NUMERO 1 to 4 and CARACTER c, a, d, b, so ordering by
    // NUMERO gives c, a, d, b and ordering by the name gives a, b, c, d; one statement is run four
    // times with new parameter values.
    void SetUp() override
    {
        BackendTest::SetUp();
        db::Query ins(m_db.get());
        ins.setSqlText(QStringLiteral(
            "INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO, CARACTER) VALUES (4, :N, :C)"));
        const char* names[] = {"c", "a", "d", "b"};
        for (int i = 0; i < 4; ++i) {
            ins.paramByName(QStringLiteral("N")).setInteger(i + 1);
            ins.paramByName(QStringLiteral("C")).setText(QString::fromLatin1(names[i]));
            ins.execSql();
        }
    }
};

TEST_P(TitleClick, ATitleClickSortsByTheColumnAndTheCursorComesBackAlsoOnFailure)
{
    ModuleApplication app;
    QStringList errors;
    // Called when a title click fails; it checks the wait cursor is already gone at that moment
    // and keeps the message for the assertions.
    app.setExceptionHandler([&](QObject*, const std::exception& e) {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr); // restored before
        errors << QString::fromUtf8(e.what());
    });
    TF_Consult_Form5 w;
    auto* grid = new QTableView(w.ClientArea);
    db::Query q(m_db.get());
    QueryGridModel model;
    model.setQuery(&q);
    grid->setModel(&model);
    // Binds header clicks to the re-sort; the SQL set below carries the marker lines the rewrite
    // looks for, with the last marker at index 4.
    w.bindTitleClick(grid);
    q.setSql({QStringLiteral("SELECT T.*  FROM ("),
              QStringLiteral("select NUMERO \"Número\", CARACTER \"Nome\" from NORVA.CLAUSULA_IN "
                             "where CHAVE = 4"),
              QStringLiteral(") T "), QStringLiteral("/* Clausula WHERE */"),
              QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("ORDER BY \"Número\"")});
    q.open();
    w.resize(400, 300);
    grid->resize(380, 200);
    showActive(w);

    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, c).data().toString();
        return out;
    };
    EXPECT_EQ(column(1), (QStringList{"c", "a", "d", "b"}));
    QHeaderView* header = grid->horizontalHeader();
    // Clicks 5 pixels into section 1, the Nome column, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(); // the grid reads the rows it shows
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(q.sql().mid(4), (QStringList{QStringLiteral("/* Clausula ORDER BY */"),
                                           QStringLiteral("ORDER BY \"Nome\"")}));
    EXPECT_EQ(q.sql().size(), 6);
    EXPECT_TRUE(q.isActive());
    EXPECT_EQ(column(1), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A text that already orders without the markers cannot take a second
    // ORDER BY: the failure reaches the error handling after the cursor is
    // restored, and the text keeps the new lines.
    q.setSql({QStringLiteral("select NUMERO \"Número\", CARACTER \"Nome\" from "
                             "NORVA.CLAUSULA_IN where CHAVE = 4"),
              QStringLiteral("order by NUMERO")});
    q.open();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Two lines with no marker gain three, giving 5, the last ordering by section 0's title
    // Número; the failed reopen leaves the query inactive.
    EXPECT_EQ(q.sql().size(), 5);
    EXPECT_EQ(q.sql().last(), QStringLiteral("ORDER BY \"Número\""));
    EXPECT_FALSE(q.isActive());
}

// Instantiates the parameterized TitleClick tests for both database backends.
NORVA_BOTH_BACKENDS(TitleClick);

} // namespace
