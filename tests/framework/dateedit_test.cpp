// The date field: its reading of a typed text over a table of cases, and the
// widget driven with real key sequences and clicks on the offscreen platform
// (click, Home, End, Ctrl+A, Shift+Tab, Backspace, Delete, typing), refusing
// what is no date of 1900 to 2099 in the session's language, and its
// calendar.

#include "dateeditlogic.h"
#include "formatsettings.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "tdateedit.h"

#include "qtenvironment.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace norva;
using namespace norva::dateedit;

namespace {

// Registered once at static initialization so a QApplication exists before any widget below is
// built; the pointer is never read.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

// Turns a verdict into its name so a failed EXPECT_STREQ prints words rather than enum values; "?"
// covers a value outside the four cases.
const char* name(Verdict v)
{
    switch (v) {
    case Verdict::Empty:
        return "Empty";
    case Verdict::Valid:
        return "Valid";
    case Verdict::Impossible:
        return "Impossible";
    case Verdict::OutOfRange:
        return "OutOfRange";
    }
    return "?";
}

TEST(DateEditLogic, ReadsOnlyWholeDatesOfTheAllowedYears)
{
    // Default settings give day, month, year with slashes and an underscore blank, as the mask and
    // the 07/03/2026 text show.
    const FormatSettings fs;
    EXPECT_EQ(inputMask(fs), QStringLiteral("99/99/9999;_"));
    EXPECT_EQ(textOf(QDate(2026, 3, 7), fs), QStringLiteral("07/03/2026"));
    EXPECT_EQ(textOf(QDate(), fs), QString());
    struct Case
    {
        const char* shown;
        Verdict verdict;
        QDate date;
    };
    // Blanks as underscores, as spaces or no text at all read as Empty; any partly filled date,
    // even one with a full year, is Impossible; 29/02 passes in 2028 and fails in 2027; only a
    // whole date outside 1900 to 2099 is OutOfRange.
    const Case cases[] = {
        {"31/10/2026", Verdict::Valid, QDate(2026, 10, 31)},
        {"01/01/1900", Verdict::Valid, QDate(1900, 1, 1)},
        {"31/12/2099", Verdict::Valid, QDate(2099, 12, 31)},
        {"29/02/2028", Verdict::Valid, QDate(2028, 2, 29)},
        {"__/__/____", Verdict::Empty, {}},
        {"  /  /    ", Verdict::Empty, {}},
        {"", Verdict::Empty, {}},
        {"31/02/2026", Verdict::Impossible, {}},
        {"29/02/2027", Verdict::Impossible, {}},
        {"00/10/2026", Verdict::Impossible, {}},
        {"15/13/2026", Verdict::Impossible, {}},
        {"31/10/____", Verdict::Impossible, {}},
        {"3_/10/2026", Verdict::Impossible, {}},
        {"__/__/2026", Verdict::Impossible, {}},
        {"15/11/3102", Verdict::OutOfRange, {}},
        {"31/12/1899", Verdict::OutOfRange, {}},
        {"01/01/2100", Verdict::OutOfRange, {}},
    };
    for (const Case& c : cases) {
        const Reading r = read(QString::fromUtf8(c.shown), fs);
        EXPECT_STREQ(name(r.verdict), name(c.verdict)) << c.shown;
        EXPECT_EQ(r.date, c.date) << c.shown;
    }
}

TEST(DateEditLogic, FollowsThePatternAndTheSeparator)
{
    FormatSettings fs;
    // The separator comes from the settings, not the pattern: yyyy/mm/dd below still prints
    // 2026-03-07 with the dash.
    fs.dateSeparator = u'-';
    EXPECT_EQ(inputMask(fs), QStringLiteral("99-99-9999;_"));
    EXPECT_EQ(read(QStringLiteral("31-10-2026"), fs).date, QDate(2026, 10, 31));
    fs.shortDatePattern = QStringLiteral("yyyy/mm/dd");
    EXPECT_EQ(textOf(QDate(2026, 3, 7), fs), QStringLiteral("2026-03-07"));
    EXPECT_EQ(read(QStringLiteral("2026-10-31"), fs).date, QDate(2026, 10, 31));
    // A pattern without whole groups falls back to day, month, year.
    fs.shortDatePattern = QStringLiteral("d/m/yy");
    EXPECT_EQ(textOf(QDate(2026, 3, 7), fs), QStringLiteral("07-03-2026"));
}

TEST(DateEditLogic, RefusalsInTheThreeLanguages)
{
    // Languages 1, 2 and 3 give Portuguese, Spanish and English, each quoting the refused text as
    // typed.
    EXPECT_EQ(refusal(Verdict::Impossible, QStringLiteral("31/02/2026"), 1),
              QStringLiteral("'31/02/2026' não é uma data válida."));
    EXPECT_EQ(refusal(Verdict::Impossible, QStringLiteral("31/02/2026"), 2),
              QStringLiteral("'31/02/2026' no es una fecha válida."));
    EXPECT_EQ(refusal(Verdict::Impossible, QStringLiteral("31/02/2026"), 3),
              QStringLiteral("'31/02/2026' is not a valid date."));
    // For an out-of-range date only the quoted text and both limits are checked in each language,
    // not the whole sentence.
    for (int language : {1, 2, 3}) {
        const QString text = refusal(Verdict::OutOfRange, QStringLiteral("15/11/3102"), language);
        EXPECT_TRUE(text.contains(QStringLiteral("'15/11/3102'"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("01/01/1900"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("31/12/2099"))) << text.toStdString();
    }
    // A valid verdict yields no text at all.
    EXPECT_TRUE(refusal(Verdict::Valid, {}, 1).isEmpty());
}

// Answers every message box while it exists and keeps its text.
class MessageBoxes : public QObject
{
public:
    MessageBoxes()
    {
        // Polling every 5 ms works while a box is open because timers keep firing inside the box's
        // own modal event loop, so the box is answered from within that loop.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // m_last skips a box already answered that is still up on the next tick; the QPointer
            // turns null once that box is deleted, so a later box at the same address is not
            // mistaken for it.
            if (!box || !box->isVisible() || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            captions << box->windowTitle();
            if (!picture.isEmpty()) {
                const QString dir = QDir::temp().filePath(QStringLiteral("norva-screenshots"));
                QDir().mkpath(dir);
                box->grab().save(QDir(dir).filePath(picture + QStringLiteral(".png")));
            }
            // Clicking the first button closes the box, so a refusal never leaves the test waiting
            // for a person.
            box->buttons().front()->click();
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList captions;
    QString picture; // a name to save a picture of the first box under

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// A window with a plain box, the date field and another plain box, in this
// tab order; the field holds 15/11/2026 and the focus starts before it.
class DateEditWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        before = new QLineEdit(window.get());
        field = new TDateEdit(window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        field->setDate(QDate(2026, 11, 15));
        before->setFocus(Qt::OtherFocusReason);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window goes first, and the dispatcher pointer, which a test sets to its own local
        // LangDispatcher, is cleared after it.
        window.reset();
        setMsgDlgDispatcher(nullptr);
    }

    // Clicks into the field before the character at position.
    void clickAt(int position)
    {
        // The caret rectangle is only known for the cursor's current place, so the cursor is moved
        // there briefly and put back, and the click itself then places the caret, one pixel right
        // of the caret's left edge at mid height.
        const int saved = field->cursorPosition();
        field->setCursorPosition(position);
        const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint at(caret.left() + 1, field->height() / 2);
        field->setCursorPosition(saved);
        QTest::mouseClick(field, Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* before = nullptr;
    TDateEdit* field = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(DateEditWidget, TakesATypedDateFromAnyCaretPositionAndRefusesWhatIsNoDate)
{
    enum Arrive
    {
        Click,   // a click into the day
        Tab,     // Tab from the box before
        Backtab, // Shift+Tab from the box after
    };
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case
    {
        const char* what;
        Arrive arrive;
        std::vector<Key> keys; // before the typing
        const char* typed;
        int language;
        const char* shown;   // the field's text once left
        QDate date;          // the field's date once left
        const char* warning; // the refusal, or nothing
    };
    const QDate kept(2026, 11, 15);
    // Each case starts from 15/11/2026; a refused entry leaves kept in place and shown, while a
    // taken one shows the new date.
    const Case cases[] = {
        {"click, Home", Click, {{Qt::Key_Home}}, "31102026", 1, "31/10/2026", {2026, 10, 31}, ""},
        {"click, Ctrl+A",
         Click,
         {{Qt::Key_A, Qt::ControlModifier}},
         "31102026",
         1,
         "31/10/2026",
         {2026, 10, 31},
         ""},
        {"Tab", Tab, {}, "01022027", 1, "01/02/2027", {2027, 2, 1}, ""},
        {"Shift+Tab, an impossible date",
         Backtab,
         {},
         "31022026",
         1,
         "15/11/2026",
         kept,
         "'31/02/2026' não é uma data válida."},
        {"Shift+Tab in Spanish",
         Backtab,
         {},
         "31022026",
         2,
         "15/11/2026",
         kept,
         "'31/02/2026' no es una fecha válida."},
        {"a year after 2099, in English",
         Tab,
         {},
         "15113102",
         3,
         "15/11/2026",
         kept,
         "'15/11/3102' is out of range: enter a date between 01/01/1900 and 31/12/2099."},
        {"a year before 1900",
         Click,
         {{Qt::Key_A, Qt::ControlModifier}},
         "31121899",
         1,
         "15/11/2026",
         kept,
         "'31/12/1899' está fora do intervalo permitido: informe uma data entre 01/01/1900 e "
         "31/12/2099."},
        {"End, Backspace over the year",
         Click,
         {{Qt::Key_End},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace}},
         "2027",
         1,
         "15/11/2027",
         {2027, 11, 15},
         ""},
        // Right skips the separators: two steps from Home stand after "15/".
        {"Backspace over a separator",
         Click,
         {{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Backspace}},
         "8",
         1,
         "18/11/2026",
         {2026, 11, 18},
         ""},
        {"Home, Delete",
         Click,
         {{Qt::Key_Home}, {Qt::Key_Delete}},
         "2",
         1,
         "25/11/2026",
         {2026, 11, 25},
         ""},
        {"Shift+End over the year",
         Click,
         {{Qt::Key_Home},
          {Qt::Key_Right},
          {Qt::Key_Right},
          {Qt::Key_Right},
          {Qt::Key_Right},
          {Qt::Key_End, Qt::ShiftModifier}},
         "2030",
         1,
         "15/11/2030",
         {2030, 11, 15},
         ""},
        {"Ctrl+A, Delete: no date",
         Click,
         {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete}},
         "",
         1,
         "__/__/____",
         {},
         ""},
        {"Ctrl+A, Backspace, half a date",
         Click,
         {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace}},
         "3110",
         1,
         "15/11/2026",
         kept,
         "'31/10/    ' não é uma data válida."},
    };
    LangDispatcher dispatcher;
    setMsgDlgDispatcher(&dispatcher);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the language on the dispatcher the message dialogs use, so the refusal text and its
        // caption follow the case.
        dispatcher.setActiveLanguage(c.language);
        // Reset for each case so a date taken in the previous one does not carry over.
        field->setDate(kept);
        // A message box from the previous case may have taken the activation, so the window is
        // activated again before any focus is set.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        switch (c.arrive) {
        case Click:
            before->setFocus(Qt::OtherFocusReason);
            clickAt(1);
            break;
        case Tab:
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            break;
        case Backtab:
            after->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        }
        ASSERT_TRUE(field->hasFocus());
        // In "Home, Delete" the Delete clears the day's first digit and leaves the caret there, so
        // the typed 2 turns 15 into 25; in "Shift+End over the year" four Rights stand after
        // 15/11/ and the selection hands the year to 2030.
        for (const Key& k : c.keys)
            QTest::keyClick(field, k.key, k.modifiers);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));

        // Created only now, just before the Tab that leaves the field, so only a box raised by
        // leaving it is counted.
        MessageBoxes boxes;
        boxes.picture = QStringLiteral("date_refused_%1").arg(c.language);
        QTest::keyClick(field, Qt::Key_Tab);
        // A second pass also runs events posted during the first.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(field->displayText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(field->date(), c.date);
        // An empty warning means the case expects the date to be taken and no box at all.
        if (*c.warning) {
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_EQ(boxes.texts[0], QString::fromUtf8(c.warning));
            EXPECT_EQ(boxes.captions[0], msgDlgCaption(MsgDlgType::Warning, c.language));
            // The focus comes back to the field to fix it (the window's
            // focus: the platform may not give the activation back).
            EXPECT_EQ(window->focusWidget(), field);
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
            // Tab from the field moves on to after, the next widget in the tab order.
            EXPECT_TRUE(after->hasFocus());
        }
    }
}

TEST_F(DateEditWidget, ARefusalEndsTheHandlerThatTookTheFocusOff)
{
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("31022026"));
    MessageBoxes boxes;
    const quint64 failures = ModuleApplication::failureCount();
    // The refusal happens within this call: by the time clearFocus returns, the box has been shown
    // and answered and the failure counter has grown.
    field->clearFocus();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_GT(ModuleApplication::failureCount(), failures);
    EXPECT_EQ(field->date(), QDate(2026, 11, 15));
    QApplication::processEvents();
    // Once posted events have run, the field is again the window's focus widget, even though
    // clearFocus removed it.
    EXPECT_EQ(window->focusWidget(), field);
    // Activation is restored before typing again, since the answered box may have left the window
    // inactive.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(field->hasFocus());

    // A taken date is no failure.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("01122026"));
    // Counted after the typing, so only the focus change is measured.
    const quint64 after = ModuleApplication::failureCount();
    field->clearFocus();
    EXPECT_EQ(ModuleApplication::failureCount(), after);
    EXPECT_EQ(field->date(), QDate(2026, 12, 1));
}

TEST_F(DateEditWidget, TheCalendarOpensWithF4OrAltDownAndSetsTheDate)
{
    EXPECT_TRUE(field->calendarPopup());
    EXPECT_EQ(field->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    field->setFocus(Qt::OtherFocusReason);
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDate chosen;
    };
    const Case cases[] = {{Qt::Key_F4, Qt::NoModifier, QDate(2026, 12, 24)},
                          {Qt::Key_Down, Qt::AltModifier, QDate(2027, 1, 2)}};
    for (const Case& c : cases) {
        // Taken per case, so the Alt+Down case expects the calendar to open on 24/12/2026, the
        // date chosen in the F4 case.
        const QDate before = field->date();
        QTest::keyClick(field, c.key, c.modifiers);
        QCalendarWidget* calendar = field->calendar();
        ASSERT_NE(calendar, nullptr);
        // QTRY_VERIFY keeps processing events until the calendar shows or its timeout ends.
        QTRY_VERIFY(calendar->isVisible());
        // It opens on the field's date, within the allowed years.
        EXPECT_EQ(calendar->selectedDate(), before);
        EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2099, 12, 31));
        calendar->setSelectedDate(c.chosen);
        // Return goes to whatever part of the calendar has the focus, or to the calendar itself,
        // to accept the selection.
        QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar,
                        Qt::Key_Return);
        // The field drops its calendar once it closes, so a null pointer marks the popup gone and
        // the date applied.
        QTRY_VERIFY(field->calendar() == nullptr);
        EXPECT_EQ(field->date(), c.chosen);
        // Compared with textOf under the current settings rather than a fixed string.
        EXPECT_EQ(field->displayText(), textOf(c.chosen, FormatSettings::current()));
    }
}

} // namespace
