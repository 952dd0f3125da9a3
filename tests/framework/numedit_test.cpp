// The numeric edit box as a widget, driven with QTest key and mouse events on
// the offscreen platform under the Brazilian separators: resting display,
// select-all on focus and on the first click, the key filter as the user
// types, the width limit, the range test on exit and the event guard.

#include "formatsettings.h"
#include "moduleapplication.h"
#include "tnumedit.h"

#include "qtenvironment.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace norva;

namespace {

// Registers a global gtest environment parameterised on QApplication; gtest takes ownership of the
// object, and the pointer is kept only so the registration runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

// A window with the box and a plain edit box after it in tab order.
class NumEditWidget : public ::testing::Test
{
protected:
    // Every expected text in this file assumes a comma for decimals and a dot for thousands, so
    // the global settings are saved first and put back in TearDown.
    void SetUp() override
    {
        m_saved = FormatSettings::current();
        FormatSettings::current().decimalSeparator = u',';
        FormatSettings::current().thousandSeparator = u'.';
        // Only beeps sent by this fixture's box are counted; editing() sets the count back to zero
        // so each case sees only the beeps of its own keys.
        TNumEdit::setBeepFunction([this](TNumEdit* sender) {
            if (sender == box)
                ++beeps;
        });

        // The layout and both edit boxes are children of the window, so resetting the window in
        // TearDown deletes them and leaves box and other dangling.
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        box = new TNumEdit(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(box);
        layout->addWidget(other);
        // A fixed width of 160 pixels gives the width limit and the painting checks a known size;
        // tests that need another width set it again.
        box->setFixedWidth(160);
        // The window opens with the focus in the other box.
        other->setFocus(Qt::OtherFocusReason);
        window->show();
        window->activateWindow();
        // Key clicks and focus changes only reach the boxes of an active window, so the test stops
        // here if the window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(other->hasFocus());
    }
    void TearDown() override
    {
        // The window is destroyed first, while the beep hook still points at this fixture; then
        // the hook is emptied and the saved separators are restored for the next test.
        window.reset();
        TNumEdit::setBeepFunction({});
        FormatSettings::current() = m_saved;
    }

    // Puts the focus into the box, then sets its text and caret or selection.
    void editing(const QString& text, int decimals, int selStart, int selLength = 0)
    {
        // Decimals are set before the focus arrives because focusing rewrites the text in fixed
        // form; the text and selection are set afterwards so that rewrite and the select-all on
        // focus do not change them.
        box->setDecimals(decimals);
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus());
        box->setText(text);
        if (selLength > 0)
            box->setSelection(selStart, selLength);
        else
            box->setCursorPosition(selStart);
        // Beeps caused while preparing the box are dropped.
        beeps = 0;
    }

    std::unique_ptr<QWidget> window;
    TNumEdit* box = nullptr;
    QLineEdit* other = nullptr;
    int beeps = 0;

private:
    FormatSettings m_saved;
};

// Columns of the box's image that hold text pixels (darker than the
// background), between its frame.
struct Ink
{
    // A value of -1 means no column held a dark pixel; the painting test treats left >= 0 as proof
    // that text was painted.
    int left = -1;
    int right = -1;
};

// Walks the columns from left to right inside a 4-pixel margin, stopping each column at its first
// pixel with gray below 128; left is the first such column and right the last, so dark pixels in
// columns 50 to 120 give left 50 and right 120.
Ink inkOf(const QImage& image)
{
    Ink ink;
    const int frame = 4;
    for (int x = frame; x < image.width() - frame; ++x) {
        for (int y = frame; y < image.height() - frame; ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
        }
    }
    return ink;
}

// Writes a PNG only when NORVA_SHOT_DIR is set and not empty; no expectation depends on these
// files.
void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("NORVA_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

} // namespace

// restingText is what the unfocused box paints, and text() must stay as it was set; for example
// "12-3" with 0 places rests as "123", a lone "-" rests as "0" and an empty box with 2 places
// rests as "0,00".
TEST_F(NumEditWidget, RestingDisplayIsTheFormattedValue)
{
    struct Case
    {
        QString text;
        int decimals;
        bool separator;
        QString resting;
    };
    const Case cases[] = {
        {"", 0, true, "0"},
        {"", 2, true, "0,00"},
        {"1234,5", 2, true, "1.234,50"},
        {"1234,5", 2, false, "1234,50"},
        {"1.234.567", 0, true, "1.234.567"},
        {"-1234567", 0, true, "-1.234.567"},
        {"12-3", 0, true, "123"},
        {"-", 0, true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box->setDecimals(c.decimals);
        box->setShowSeparator(c.separator);
        box->setText(c.text);
        EXPECT_EQ(box->restingText(), c.resting);
        EXPECT_EQ(box->text(), c.text) << "the text is not rewritten at rest";
    }
    // Clearing the box gives a Value of 0, matching the empty cases above.
    box->clear();
    EXPECT_EQ(box->Value(), 0.0);
}

TEST_F(NumEditWidget, ValueAndDecimalsRewriteTheText)
{
    // The defaults checked here are 2 places, the thousands separator on, right alignment and an
    // empty text.
    EXPECT_EQ(box->Decimals(), 2);
    EXPECT_TRUE(box->ShowSeparator());
    EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(box->text(), QString());

    // Unlike the resting display, setValue writes no thousands separator: 1234.5 with 2 places
    // becomes "1234,50".
    box->setValue(1234.5);
    EXPECT_EQ(box->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(box->Value(), 1234.5);
    // Changing the places rewrites the value, rounding it: 1234,50 with 0 places becomes "1235",
    // and going back to 3 places gives "1235,000", so the rounded value is what remains.
    box->setDecimals(0);
    EXPECT_EQ(box->text(), QStringLiteral("1235"));
    box->setDecimals(3);
    EXPECT_EQ(box->text(), QStringLiteral("1235,000"));
    // Places are clamped to 0..255: 300 gives 255 and -1 gives 0.
    box->setDecimals(300);
    EXPECT_EQ(box->Decimals(), 255);
    box->setDecimals(-1);
    EXPECT_EQ(box->Decimals(), 0);
    // With 0 places, -0.4 rounds to zero and is written as "0", not "-0".
    box->setValue(-0.4);
    EXPECT_EQ(box->text(), QStringLiteral("0"));

    // Written while focused: all selected.
    box->setFocus(Qt::TabFocusReason);
    // A value written while the box has the focus is selected whole.
    box->setValue(42);
    EXPECT_EQ(box->selectedText(), QStringLiteral("42"));
}

TEST_F(NumEditWidget, FocusRewritesFixedAndSelectsAll)
{
    // The spy counts each visit to the box; this test checks which focus changes count as a new
    // visit.
    QSignalSpy entered(box, &TNumEdit::entered);
    box->setDecimals(2);
    box->setText(QStringLiteral("12,5"));
    // Backtab from the other box moves the focus back to the box, which comes before it in tab
    // order.
    QTest::keyClick(other, Qt::Key_Backtab);
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), QStringLiteral("12,50"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("12,50"));
    EXPECT_EQ(entered.count(), 1);

    // Leaving keeps the text as typed; only the painting formats it.
    box->setText(QStringLiteral("1234,5"));
    // Tab leaves the box; the text stays "1234,5" because only the painting applies the
    // formatting.
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(box->text(), QStringLiteral("1234,5"));

    // An empty box shows 0 with no places.
    box->setDecimals(0);
    box->clear();
    // With 0 places an empty box is written as "0" on focus and selected, giving the second visit.
    QTest::keyClick(other, Qt::Key_Backtab);
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("0"));
    EXPECT_EQ(entered.count(), 2);

    // Another window taking the focus for a while is not a new visit.
    QWidget popup;
    // The popup takes the window focus and gives it back; the box regains the focus but the count
    // stays at 2.
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(entered.count(), 2);

    // A window shown again is a new visit.
    window->hide();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The focus coming back with the window, as the window system gives it.
    box->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(entered.count(), 3);
}

TEST_F(NumEditWidget, FirstClickSelectsAllLaterClicksPlaceTheCaret)
{
    box->setDecimals(0);
    box->setText(QStringLiteral("123456"));
    // A point in the middle of the right-aligned digits.
    const int textWidth = box->fontMetrics().horizontalAdvance(box->text());
    // The point lies half the text width left of a spot 8 pixels inside the right edge, so it
    // falls within the right-aligned digits.
    const QPoint onText(box->width() - 8 - textWidth / 2, box->height() / 2);

    QTest::mouseClick(box, Qt::LeftButton, {}, onText);
    ASSERT_TRUE(box->hasFocus());
    // The click that brings the focus selects the whole text instead of placing the caret.
    EXPECT_EQ(box->selectedText(), QStringLiteral("123456"));
    QCoreApplication::processEvents();

    QTest::mouseClick(box, Qt::LeftButton, {}, onText);
    // A second click on the focused box clears the selection and puts the caret between the
    // digits, neither before the first nor after the sixth.
    EXPECT_FALSE(box->hasSelectedText());
    EXPECT_GT(box->cursorPosition(), 0);
    EXPECT_LT(box->cursorPosition(), 6);
}

TEST_F(NumEditWidget, TypingFollowsTheKeyFilter)
{
    using K = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const auto ctrl = Qt::ControlModifier;
    const auto none = Qt::NoModifier;
    struct Case
    {
        const char* what;
        QString text;
        int decimals;
        int selStart;
        int selLength;
        std::vector<K> keys;
        QString after;
        int caret;
        int beeps;
    };
    // Traced examples: in "12,34" with the caret after the comma, 5 overwrites the 3 giving
    // "12,53"; at the end of full places a digit beeps; a comma typed after "12" in "12345" keeps
    // two places, dropping the 5; a second comma only moves the caret to just past the existing
    // one; minus toggles the sign and the caret moves with the text; on "0" it does nothing; a
    // digit before the minus beeps.
    const Case cases[] = {
        {"digit over a full decimal part", "12,34", 2, 3, 0, {{Qt::Key_5, none}}, "12,53", 4, 0},
        {"digit at the end of the decimals", "12,34", 2, 5, 0, {{Qt::Key_6, none}}, "12,34", 5, 1},
        {"backspace at the end", "12,34", 2, 5, 0, {{Qt::Key_Backspace, none}}, "12,3", 4, 0},
        {"separator cuts the decimals", "12345", 2, 2, 0, {{Qt::Key_Comma, none}}, "12,34", 3, 0},
        {"keypad point is the separator",
         "12345",
         2,
         2,
         0,
         {{Qt::Key_Period, none}},
         "12,34",
         3,
         0},
        {"second separator jumps", "12,34", 2, 5, 0, {{Qt::Key_Comma, none}}, "12,34", 3, 0},
        {"no separator without places",
         "12",
         0,
         2,
         0,
         {{Qt::Key_Comma, none}, {Qt::Key_Period, none}},
         "12",
         2,
         2},
        {"minus toggles in place", "150", 0, 1, 0, {{Qt::Key_Minus, none}}, "-150", 2, 0},
        {"minus toggles back",
         "150",
         0,
         1,
         0,
         {{Qt::Key_Minus, none}, {Qt::Key_Minus, none}},
         "150",
         1,
         0},
        {"minus on zero", "0", 0, 1, 0, {{Qt::Key_Minus, none}}, "0", 1, 0},
        {"minus over everything", "150", 0, 0, 3, {{Qt::Key_Minus, none}}, "-", 1, 0},
        {"digit before the minus", "-150", 0, 0, 0, {{Qt::Key_1, none}}, "-150", 0, 1},
        {"letters and blanks",
         "12",
         0,
         2,
         0,
         {{Qt::Key_A, none}, {Qt::Key_Space, none}, {Qt::Key_Plus, none}},
         "12",
         2,
         3},
        {"Enter and Escape",
         "12",
         0,
         2,
         0,
         {{Qt::Key_Return, none}, {Qt::Key_Escape, none}},
         "12",
         2,
         2},
        {"Ctrl+Z and Ctrl+A", "12", 0, 1, 0, {{Qt::Key_Z, ctrl}, {Qt::Key_A, ctrl}}, "12", 1, 2},
        {"Delete carries no character", "123", 0, 0, 0, {{Qt::Key_Delete, none}}, "23", 0, 0},
        {"arrows move", "123", 0, 0, 0, {{Qt::Key_Right, none}, {Qt::Key_9, none}}, "1923", 2, 0},
        {"cut", "1234", 0, 1, 2, {{Qt::Key_X, ctrl}}, "14", 1, 0},
    };
    // Each case starts from its own text and selection through editing(), then checks text, caret
    // and the beeps its keys caused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editing(c.text, c.decimals, c.selStart, c.selLength);
        for (const K& k : c.keys)
            QTest::keyClick(box, k.first, k.second);
        EXPECT_EQ(box->text(), c.after);
        EXPECT_EQ(box->cursorPosition(), c.caret);
        EXPECT_EQ(beeps, c.beeps);
    }
}

TEST_F(NumEditWidget, PastedTextIsNotFiltered)
{
    // A paste bypasses the key filter: "1.234,5" goes in with its thousands dot, Value still reads
    // 1234.5, and there is no beep.
    QGuiApplication::clipboard()->setText(QStringLiteral("1.234,5"));
    editing(QStringLiteral("0"), 2, 0, 1);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("1.234,5"));
    EXPECT_EQ(box->Value(), 1234.5);
    EXPECT_EQ(beeps, 0);

    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    editing(QStringLiteral("7"), 0, 0, 1);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // A pasted lone "-" reads as Value 0.
    EXPECT_EQ(box->Value(), 0.0);

    // Copy leaves the text alone.
    editing(QStringLiteral("987"), 0, 0, 3);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("987"));
    EXPECT_EQ(box->text(), QStringLiteral("987"));
}

TEST_F(NumEditWidget, ABoxNeverScrolls)
{
    // At 60 pixels only a few of the 40 nines fit; each refused digit beeps once, so the beeps
    // equal 40 minus the digits kept, and the text still fits the width.
    box->setFixedWidth(60);
    editing(QString(), 0, 0);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(box, Qt::Key_9);
    const qsizetype typed = box->text().size();
    EXPECT_GT(typed, 2);
    EXPECT_LT(typed, 40);
    EXPECT_EQ(beeps, 40 - typed);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->width());

    // Backspace still works, and a digit then fits again.
    QTest::keyClick(box, Qt::Key_Backspace);
    // After Backspace frees one place, a digit fits again and the length returns to what was
    // typed.
    QTest::keyClick(box, Qt::Key_1);
    EXPECT_EQ(box->text().size(), typed);
    EXPECT_TRUE(box->text().endsWith(u'1'));
    const QString fitted = box->text();

    // Typing over the decimals of a text already too wide loses nothing.
    editing(QStringLiteral("123456789012,34"), 2, 13);
    QTest::keyClick(box, Qt::Key_5);
    EXPECT_EQ(box->text(), QStringLiteral("123456789012,34"));
    EXPECT_EQ(beeps, 1);
    // Puts the fitted text back with the caret at its end before the paste checks.
    editing(fitted, 0, int(fitted.size()));

    // A paste that does not fit is refused whole.
    QGuiApplication::clipboard()->setText(QString(40, u'5'));
    beeps = 0;
    box->selectAll();
    const QString before = box->text();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), before);
    EXPECT_EQ(beeps, 1);

    // So is one from the context menu; a short one goes in.
    const auto pasteFromMenu = [&] {
        const QPoint at = box->rect().center();
        QContextMenuEvent ev(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
        QCoreApplication::sendEvent(box, &ev);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* paste = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text().contains(QStringLiteral("Paste")))
                paste = a;
        }
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        menu->close();
    };
    box->selectAll();
    pasteFromMenu();
    // The paste through the menu is refused the same way and beeps; the short "77" replaces the
    // selection with no beep.
    EXPECT_EQ(box->text(), before);
    EXPECT_EQ(beeps, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));
    box->selectAll();
    pasteFromMenu();
    EXPECT_EQ(box->text(), QStringLiteral("77"));
    EXPECT_EQ(beeps, 2);
}

TEST_F(NumEditWidget, RangeTestOnExitKeepsTheFocus)
{
    QSignalSpy exited(box, &TNumEdit::exited);
    QSignalSpy entered(box, &TNumEdit::entered);
    box->setDecimals(0);
    // The bounds are 1 to 10, so the "11" typed below is out of range.
    box->setMinValue(1);
    box->setMaxValue(10);
    editing(QStringLiteral("11"), 0, 2);

    // Tab with an out-of-range value keeps the focus, selects the text again and beeps, without
    // emitting exited or entered.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), QStringLiteral("11"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(exited.count(), 0);
    EXPECT_EQ(entered.count(), 1) << "held in the box, not entered again";

    // A click elsewhere is held back the same way.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(beeps, 2);

    // With a handler the box does not beep.
    QSignalSpy outOfRange(box, &TNumEdit::outOfRange);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(outOfRange.count(), 1);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(box->hasFocus());

    // Both bounds inclusive: 10 leaves.
    QTest::keyClick(box, Qt::Key_1);
    QTest::keyClick(box, Qt::Key_0);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exited.count(), 1);

    // Both bounds 0: any value leaves.
    box->setMinValue(0);
    box->setMaxValue(0);
    editing(QStringLiteral("-99999"), 0, 6);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exited.count(), 2);
    EXPECT_EQ(beeps, 0);
}

TEST_F(NumEditWidget, WindowShortcutsAndKeyDownSeeTheirKeys)
{
    int zoom = 0;
    int closes = 0;
    // Window shortcuts for Ctrl+Z and Escape must fire from inside the box, not be taken or
    // refused by it.
    auto* zoomShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window.get());
    QObject::connect(zoomShortcut, &QShortcut::activated, [&] { ++zoom; });
    auto* escShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    QObject::connect(escShortcut, &QShortcut::activated, [&] { ++closes; });

    QList<int> keys;
    QObject::connect(box, &TNumEdit::keyDown, [&](QKeyEvent* e) { keys << e->key(); });

    editing(QStringLiteral("12"), 0, 2);
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(beeps, 0);
    keys.clear();

    // Keys the box gets are seen first by keyDown; F3 is not refused.
    QTest::keyClick(box, Qt::Key_F3);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_F3, Qt::Key_Return}));
    EXPECT_EQ(beeps, 1) << "Enter reaching the box beeps";
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

TEST_F(NumEditWidget, HandlerErrorsGoToTheApplication)
{
    QStringList handled;
    ModuleApplication app;
    // Exceptions thrown from the entered and exited handlers reach this application's handler in
    // order, and the focus changes they interrupt still complete.
    app.setExceptionHandler(
        [&](QObject*, const std::exception& e) { handled << QString::fromUtf8(e.what()); });
    QObject::connect(box, &TNumEdit::entered, [] { throw std::runtime_error("entrada"); });
    QObject::connect(box, &TNumEdit::exited, [] { throw std::runtime_error("saída"); });

    QTest::keyClick(other, Qt::Key_Backtab);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), box->text()) << "select-all still runs";
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(handled, (QStringList{QStringLiteral("entrada"), QStringLiteral("saída")}));
}

TEST_F(NumEditWidget, RestingTextIsPaintedAligned)
{
    box->setDecimals(0);
    box->setFixedWidth(200);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    box->setText(QStringLiteral("1234567"));

    // A plain edit box showing the formatted text: the resting display must
    // put its text at the same place.
    auto* twin = new QLineEdit(window.get());
    twin->setFont(f);
    twin->setFixedSize(box->size());
    twin->setText(QStringLiteral("1.234.567"));
    // Without focus the twin keeps Tab and Backtab moving only between the box and the other box.
    twin->setFocusPolicy(Qt::NoFocus);
    twin->show();

    struct Case
    {
        Qt::Alignment alignment;
        const char* name;
    };
    const Case cases[] = {
        {Qt::AlignRight, "right"},
        {Qt::AlignLeft, "left"},
        {Qt::AlignHCenter, "center"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setAlignment(c.alignment | Qt::AlignVCenter);
        twin->setAlignment(c.alignment | Qt::AlignVCenter);
        // The box must be unfocused so the grab shows the resting display.
        ASSERT_FALSE(box->hasFocus());
        const QImage image = box->grab().toImage();
        saveShot(box, QStringLiteral("numedit-resting-%1").arg(QLatin1String(c.name)));
        const Ink ink = inkOf(image);
        const Ink expected = inkOf(twin->grab().toImage());
        ASSERT_GE(ink.left, 0) << "no text painted";
        EXPECT_EQ(ink.left, expected.left);
        EXPECT_EQ(ink.right, expected.right);
        // The gap checks prove that the alignment moved the text; the centred case is only
        // compared with the twin.
        const int leftGap = ink.left;
        const int rightGap = image.width() - 1 - ink.right;
        if (c.alignment == Qt::AlignRight) {
            EXPECT_LT(rightGap, leftGap);
        } else if (c.alignment == Qt::AlignLeft) {
            EXPECT_LT(leftGap, rightGap);
        }
    }

    // Focused, the raw text with its selection, then with the caret.
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTest::keyClick(other, Qt::Key_Backtab);
    ASSERT_TRUE(box->hasFocus());
    saveShot(box, QStringLiteral("numedit-focused"));
    QTest::keyClick(box, Qt::Key_End);
    saveShot(box, QStringLiteral("numedit-focused-caret"));

    // Disabled: the disabled text colour, lighter than the normal one.
    QTest::keyClick(box, Qt::Key_Tab);
    box->setEnabled(false);
    saveShot(box, QStringLiteral("numedit-disabled"));
    EXPECT_LT(inkOf(box->grab().toImage()).left, 0) << "disabled text is not black";
}
