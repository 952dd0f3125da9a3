// The numeric edit box's logic: reading the text, the two formats, the four
// key steps and the range test, each over a table of cases, under the
// Brazilian separators ("," decimal, "." thousands).

#include "formatsettings.h"
#include "numeditlogic.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace norva;
using namespace norva::numedit;

namespace {

// Fixture that sets the shared FormatSettings to "," as the decimal separator and "." as the
// thousands separator before each test, and puts the saved copy back afterwards. Every case table
// below therefore reads and writes these separators whatever the machine's settings are. The range
// test at the end is a plain TEST and does not use this fixture.
class NumEditLogic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy is taken before anything is changed. TearDown assigns it back, and gtest runs
        // TearDown even after a failed assertion, so the next test always starts from the original
        // separators.
        m_saved = FormatSettings::current();
        FormatSettings::current().decimalSeparator = u',';
        FormatSettings::current().thousandSeparator = u'.';
    }
    void TearDown() override { FormatSettings::current() = m_saved; }
    // Each call under test gets this same shared object, so the separators changed in SetUp are
    // the ones the code under test sees.
    const FormatSettings& fs() const { return FormatSettings::current(); }

private:
    FormatSettings m_saved;
};

// Turns a KeyResult into text so that EXPECT_STREQ shows a readable name on a mismatch instead of
// the enum's number. "?" covers any value outside the three listed.
const char* name(KeyResult r)
{
    switch (r) {
    case KeyResult::Pass:
        return "Pass";
    case KeyResult::Consumed:
        return "Consumed";
    case KeyResult::Refused:
        return "Refused";
    }
    return "?";
}

// Writes an EditState as its quoted text followed by "sel start+length". For example, "12,34" with
// the caret at 3 and nothing selected becomes "12,34" sel 3+0. The tests compare these strings, so
// one failed expectation shows the text and the selection together.
std::string show(const EditState& s)
{
    return "\"" + s.text.toStdString() + "\" sel " + std::to_string(s.selStart) + "+" +
           std::to_string(s.selLength);
}

std::string show(QChar c)
{
    if (c.isNull())
        return "none";
    // A control key appears as "^" followed by its code rather than as an invisible character in
    // the trace.
    if (c.unicode() < 32)
        return "^" + std::to_string(c.unicode());
    return QString(c).toStdString();
}

// A default QChar is null. The tables use it for "no key": the key left after a refusal or a
// Consumed result, or an input with nothing typed.
const QChar none;
// These key codes come from the numedit namespace and are wrapped in QChar, so the tables pass
// them exactly like typed characters.
const QChar bs(Backspace);
const QChar ctrlC(CtrlC);
const QChar ctrlV(CtrlV);
const QChar ctrlX(CtrlX);

} // namespace

// Each row gives text to ValueFromText and expects an exact double. Digits are read in order,
// thousands separators and other characters are dropped, only the first decimal separator counts,
// and the sign comes only from a leading minus. For example, "R$ 1.000,00" reads as 1000 because
// "R", "$", the space and "." are all skipped.
TEST_F(NumEditLogic, ValueFromTextReadsDigitsAndFirstSeparator)
{
    // Four hundred nines overflow any double, so the expected result is the largest finite value,
    // with the minus kept when there is one.
    const double dmax = std::numeric_limits<double>::max();
    struct Case
    {
        QString text;
        double value;
    };
    const Case cases[] = {
        {"", 0.0},
        {"-", 0.0},
        {",", 0.0},
        {"-,", 0.0},
        {"-0", 0.0},
        {",5", 0.5},
        {"12,", 12.0},
        {"1.234,5", 1234.5}, // thousands separators skipped
        {"12-3", 123.0},     // a minus inside the text has no effect
        {"5-", 5.0},
        {"-150", -150.0},
        {"--5", -5.0},
        {" -5", 5.0}, // only a minus in front counts
        {"-,5", -0.5},
        {"1,2,3", 1.23}, // a second separator is skipped
        {"abc", 0.0},
        {"R$ 1.000,00", 1000.0},
        {"0012", 12.0},
        {"12345678901234567890", 12345678901234567890.0},
        {QString(400, u'9'), dmax},
        {"-" + QString(400, u'9'), -dmax},
        {"0," + QString(400, u'0') + "1", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const double v = ValueFromText(c.text, fs());
        EXPECT_EQ(v, c.value);
        // -0.0 compares equal to 0.0, so EXPECT_EQ alone cannot catch a negative zero. signbit
        // tells them apart, which matters for inputs like "-0", "-," and the long "0,000...1".
        EXPECT_FALSE(v == 0.0 && std::signbit(v)) << "negative zero";
    }

    // The separators are the settings', not fixed.
    FormatSettings us;
    us.decimalSeparator = u'.';
    us.thousandSeparator = u',';
    EXPECT_EQ(ValueFromText("1,234.5", us), 1234.5);
    EXPECT_EQ(ValueFromText("1.234,5", us), 1.2345);
}

// Each row checks both formats for one value and one count of places. formatFixed writes no
// grouping. formatSeparated groups the whole part by three with ".". Both use "," before the
// decimals.
TEST_F(NumEditLogic, FixedAndSeparatedFormats)
{
    struct Case
    {
        double value;
        int decimals;
        QString fixed;
        QString separated;
    };
    // NaN is expected to format as zero with the requested number of places, "0,0" for one place,
    // rather than as any text for NaN.
    const Case cases[] = {
        {0.0, 0, "0", "0"},
        {0.0, 2, "0,00", "0,00"},
        {-0.0, 2, "0,00", "0,00"},
        {1234.0, 0, "1234", "1.234"},
        {1234.5, 2, "1234,50", "1.234,50"},
        {-1234.5, 2, "-1234,50", "-1.234,50"},
        {100.0, 0, "100", "100"},
        {100000.0, 0, "100000", "100.000"},
        {123456789.0, 0, "123456789", "123.456.789"},
        {1234567.891, 3, "1234567,891", "1.234.567,891"},
        // Half away from zero, on the digits as typed.
        {1.005, 2, "1,01", "1,01"},
        {-1.005, 2, "-1,01", "-1,01"},
        {2.675, 2, "2,68", "2,68"},
        {2.5, 0, "3", "3"},
        {-2.5, 0, "-3", "-3"},
        {1.4999, 0, "1", "1"},
        // Carries through every digit.
        {999.995, 2, "1000,00", "1.000,00"},
        {9.99, 1, "10,0", "10,0"},
        {0.05, 1, "0,1", "0,1"},
        {0.0001234, 6, "0,000123", "0,000123"},
        {0.0004, 3, "0,000", "0,000"},
        {0.0005, 3, "0,001", "0,001"},
        // Rounded to zero: no sign.
        {-0.4, 0, "0", "0"},
        {-0.001, 2, "0,00", "0,00"},
        // Large values and many places stay in fixed notation.
        {1e20, 0, "100000000000000000000", "100.000.000.000.000.000.000"},
        {0.1, 20, "0,10000000000000000000", "0,10000000000000000000"},
        {std::nan(""), 1, "0,0", "0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.decimals));
        EXPECT_EQ(formatFixed(c.value, c.decimals, fs()), c.fixed);
        EXPECT_EQ(formatSeparated(c.value, c.decimals, fs()), c.separated);
    }

    // Both formats read back as the rounded value.
    for (const double v : {0.5, -7.25, 1234567.5, 98765.4321}) {
        // A value with at most four decimals survives a round trip at four places. For example,
        // -7.25 becomes "-7,2500", and ValueFromText reads that back as exactly -7.25 in both
        // formats.
        EXPECT_EQ(ValueFromText(formatSeparated(v, 4, fs()), fs()), v);
        EXPECT_EQ(ValueFromText(formatFixed(v, 4, fs()), fs()), v);
    }
}

// Each row runs FilterKey on one key against a text, a selection and a count of decimals. It
// checks both the result and the key as FilterKey leaves it. "." is rewritten to the decimal
// separator, a separator is refused when there are no decimals, and a refused key is cleared to
// none.
TEST_F(NumEditLogic, FilterKeyLetsOnlyNumberCharactersThrough)
{
    struct Case
    {
        QString text;
        int selStart;
        int selLength;
        int decimals;
        QChar key;
        KeyResult result;
        QChar keyAfter;
    };
    const Case cases[] = {
        {"12", 2, 0, 2, u'5', KeyResult::Pass, u'5'},
        {"12", 2, 0, 2, u'-', KeyResult::Pass, u'-'},
        {"12", 2, 0, 2, u',', KeyResult::Pass, u','},
        {"12", 2, 0, 2, u'.', KeyResult::Pass, u','}, // both become the separator
        {"12", 2, 0, 0, u',', KeyResult::Refused, none},
        {"12", 2, 0, 0, u'.', KeyResult::Refused, none},
        {"12", 2, 0, 2, bs, KeyResult::Pass, bs},
        {"12", 2, 0, 2, ctrlC, KeyResult::Pass, ctrlC},
        {"12", 2, 0, 2, ctrlV, KeyResult::Pass, ctrlV},
        {"12", 2, 0, 2, ctrlX, KeyResult::Pass, ctrlX},
        {"12", 2, 0, 2, QChar(Enter), KeyResult::Refused, none},
        {"12", 2, 0, 2, QChar(27), KeyResult::Refused, none},  // Escape
        {"12", 2, 0, 2, QChar(26), KeyResult::Refused, none},  // Ctrl+Z
        {"12", 2, 0, 2, QChar(1), KeyResult::Refused, none},   // Ctrl+A
        {"12", 2, 0, 2, QChar(127), KeyResult::Refused, none}, // Ctrl+Backspace
        {"12", 2, 0, 2, u'a', KeyResult::Refused, none},
        {"12", 2, 0, 2, u' ', KeyResult::Refused, none},
        {"12", 2, 0, 2, u'+', KeyResult::Refused, none},
        {"12", 2, 0, 2, u'?', KeyResult::Refused, none},
        {"12", 2, 0, 2, u'é', KeyResult::Refused, none},
        {"12", 2, 0, 2, u'٣', KeyResult::Refused, none}, // a non-ASCII digit
        // Nothing can be typed in front of the minus sign...
        {"-150", 0, 0, 2, u'5', KeyResult::Refused, none},
        {"-150", 0, 0, 2, bs, KeyResult::Refused, none},
        {"-150", 0, 0, 2, ctrlV, KeyResult::Refused, none},
        {"-150", 0, 0, 2, u'-', KeyResult::Pass, u'-'},
        // ...but behind it, or over a selection, as usual.
        {"-150", 1, 0, 2, u'5', KeyResult::Pass, u'5'},
        {"-150", 0, 2, 2, u'5', KeyResult::Pass, u'5'},
        {"-0", 0, 0, 2, u'5', KeyResult::Pass, u'5'}, // reads 0, not negative
        {"12", 2, 0, 2, none, KeyResult::Pass, none},
    };
    for (const Case& c : cases) {
        // EditState is built from text, selStart and selLength in that order, the same order as
        // the triples in the later tables.
        const EditState s{c.text, c.selStart, c.selLength};
        SCOPED_TRACE(show(s) + " key " + show(c.key) + " decimals " + std::to_string(c.decimals));
        // A mutable copy is passed because FilterKey may rewrite the key ("." becomes ",") or
        // clear it on refusal, and the next line checks what is left.
        QChar key = c.key;
        EXPECT_STREQ(name(FilterKey(key, s, c.decimals, fs())), name(c.result));
        EXPECT_EQ(key, c.keyAfter);
    }
}

// ToggleSign acts only on "-". With a caret or a partial selection, it adds or removes the leading
// minus and moves the caret by one, so the caret stays beside the same digit. It also drops the
// selection and answers Consumed. For example, "150" with the caret at 1 becomes "-150" with the
// caret at 2. A caret already at 0 stays at 0 when the minus is removed.
TEST_F(NumEditLogic, ToggleSignKeepsTheCaretOnItsDigit)
{
    struct Case
    {
        EditState before;
        QChar key;
        KeyResult result;
        EditState after;
    };
    const Case cases[] = {
        {{"150", 1, 0}, u'-', KeyResult::Consumed, {"-150", 2, 0}},
        {{"-150", 2, 0}, u'-', KeyResult::Consumed, {"150", 1, 0}},
        {{"-150", 0, 0}, u'-', KeyResult::Consumed, {"150", 0, 0}},
        {{"150", 3, 0}, u'-', KeyResult::Consumed, {"-150", 4, 0}},
        {{"12,5", 4, 0}, u'-', KeyResult::Consumed, {"-12,5", 5, 0}},
        {{"150", 1, 1}, u'-', KeyResult::Consumed, {"-150", 2, 0}}, // part selected
        // Zero has no sign to toggle.
        {{"0", 1, 0}, u'-', KeyResult::Consumed, {"0", 1, 0}},
        {{"-", 1, 0}, u'-', KeyResult::Consumed, {"-", 1, 0}},
        // The whole text selected (an empty text too): "-" replaces it.
        {{"150", 0, 3}, u'-', KeyResult::Pass, {"150", 0, 3}},
        {{"", 0, 0}, u'-', KeyResult::Pass, {"", 0, 0}},
        // Other keys are not this step's.
        {{"150", 1, 0}, u'5', KeyResult::Pass, {"150", 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.before) + " key " + show(c.key));
        // The state is copied because ToggleSign edits it in place. Comparing the show() strings
        // checks the text and the selection in one expectation.
        EditState s = c.before;
        EXPECT_STREQ(name(ToggleSign(c.key, s, fs())), name(c.result));
        EXPECT_EQ(show(s), show(c.after));
    }
}

// Before a separator goes in, PlaceDecimalSeparator cuts the text after caret plus decimals, so no
// more than that many digits can follow the separator. For "12345" with the caret at 2 and two
// decimals, 2+2 keeps "1234", and the passed key then makes "12,34". With a partial selection, the
// cut is measured from its start and the selection is cleared: 1+2 keeps "123". When a separator
// is already present, the step returns Consumed and the caret moves just behind it, to 3 in
// "12,34".
TEST_F(NumEditLogic, PlaceDecimalSeparatorMakesRoomForTheDecimals)
{
    struct Case
    {
        EditState before;
        int decimals;
        QChar key;
        KeyResult result;
        EditState after;
    };
    const Case cases[] = {
        // Cut after caret + decimals; the separator then goes in at the caret.
        {{"12345", 2, 0}, 2, u',', KeyResult::Pass, {"1234", 2, 0}},
        {{"12345", 0, 0}, 1, u',', KeyResult::Pass, {"1", 0, 0}},
        {{"12345", 3, 0}, 2, u',', KeyResult::Pass, {"12345", 3, 0}},
        {{"12345", 5, 0}, 2, u',', KeyResult::Pass, {"12345", 5, 0}},
        {{"12345", 1, 2}, 2, u',', KeyResult::Pass, {"123", 1, 0}},
        // A separator already there: the caret jumps behind it.
        {{"12,34", 0, 0}, 2, u',', KeyResult::Consumed, {"12,34", 3, 0}},
        {{"12,34", 5, 0}, 2, u',', KeyResult::Consumed, {"12,34", 3, 0}},
        {{"12,34", 1, 2}, 2, u',', KeyResult::Consumed, {"12,34", 3, 0}},
        // The whole text selected: the separator replaces it.
        {{"12,34", 0, 5}, 2, u',', KeyResult::Pass, {"12,34", 0, 5}},
        {{"", 0, 0}, 2, u',', KeyResult::Pass, {"", 0, 0}},
        {{"12345", 2, 0}, 2, u'5', KeyResult::Pass, {"12345", 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.before) + " decimals " + std::to_string(c.decimals));
        EditState s = c.before;
        EXPECT_STREQ(name(PlaceDecimalSeparator(c.key, s, c.decimals, fs())), name(c.result));
        EXPECT_EQ(show(s), show(c.after));
    }
}

// When the decimal part is already full, a digit typed inside it first drops the last character,
// so inserting the passed digit restores the length. For example, "12,34" with the caret at 3
// becomes "12,3", and typing 5 gives "12,53". At the end there is nothing behind the caret to
// drop, so digits and pasting are Refused and only Backspace passes.
TEST_F(NumEditLogic, LimitDecimalsKeepsTheDecimalPartItsLength)
{
    struct Case
    {
        EditState before;
        int decimals;
        QChar key;
        KeyResult result;
        EditState after;
    };
    const Case cases[] = {
        // Typing over a full decimal part pushes the last digit out.
        {{"12,34", 3, 0}, 2, u'5', KeyResult::Pass, {"12,3", 3, 0}},
        {{"12,34", 4, 0}, 2, u'5', KeyResult::Pass, {"12,3", 4, 0}},
        // At the end only Backspace goes through.
        {{"12,34", 5, 0}, 2, u'5', KeyResult::Refused, {"12,34", 5, 0}},
        {{"12,34", 5, 0}, 2, ctrlV, KeyResult::Refused, {"12,34", 5, 0}},
        {{"12,34", 5, 0}, 2, bs, KeyResult::Pass, {"12,34", 5, 0}},
        // Backspace and the clipboard inside the decimals drop nothing.
        {{"12,34", 4, 0}, 2, bs, KeyResult::Pass, {"12,34", 4, 0}},
        {{"12,34", 4, 0}, 2, ctrlV, KeyResult::Pass, {"12,34", 4, 0}},
        {{"12,34", 4, 0}, 2, ctrlC, KeyResult::Pass, {"12,34", 4, 0}},
        // Not full, not in the decimals, or a selection: nothing to do.
        {{"12,3", 4, 0}, 2, u'5', KeyResult::Pass, {"12,3", 4, 0}},
        {{"12,34", 2, 0}, 2, u'5', KeyResult::Pass, {"12,34", 2, 0}},
        {{"12,34", 0, 0}, 2, u'5', KeyResult::Pass, {"12,34", 0, 0}},
        {{"12,34", 3, 1}, 2, u'5', KeyResult::Pass, {"12,34", 3, 1}},
        {{"1234", 4, 0}, 2, u'5', KeyResult::Pass, {"1234", 4, 0}},
        // A pasted separator in a box without decimals.
        {{"12,5", 4, 0}, 0, u'1', KeyResult::Refused, {"12,5", 4, 0}},
        {{"12,34", 5, 0}, 2, none, KeyResult::Pass, {"12,34", 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.before) + " key " + show(c.key) + " decimals " +
                     std::to_string(c.decimals));
        EditState s = c.before;
        EXPECT_STREQ(name(LimitDecimals(c.key, s, c.decimals, fs())), name(c.result));
        EXPECT_EQ(show(s), show(c.after));
    }
}

// processKey chains the steps. The "." rows show the filter turning "." into "," before the
// separator step cuts "12345" to "1234". They also show that the separator step runs before the
// decimals limit: at the end of a full decimal part, "." moves the caret to 3 instead of being
// refused. Consumed and Refused leave the key as none, while Pass keeps it.
TEST_F(NumEditLogic, ProcessKeyRunsTheStepsInOrder)
{
    struct Case
    {
        EditState before;
        int decimals;
        QChar key;
        KeyResult result;
        QChar keyAfter;
        EditState after;
    };
    const Case cases[] = {
        {{"12,34", 3, 0}, 2, u'5', KeyResult::Pass, u'5', {"12,3", 3, 0}},
        {{"12,34", 5, 0}, 2, u'5', KeyResult::Refused, none, {"12,34", 5, 0}},
        {{"12345", 2, 0}, 2, u'.', KeyResult::Pass, u',', {"1234", 2, 0}},
        {{"12,34", 5, 0}, 2, u'.', KeyResult::Consumed, none, {"12,34", 3, 0}},
        {{"150", 1, 0}, 2, u'-', KeyResult::Consumed, none, {"-150", 2, 0}},
        {{"0", 1, 0}, 0, u'-', KeyResult::Consumed, none, {"0", 1, 0}},
        {{"150", 0, 3}, 0, u'-', KeyResult::Pass, u'-', {"150", 0, 3}},
        {{"-150", 0, 0}, 0, u'1', KeyResult::Refused, none, {"-150", 0, 0}},
        {{"12", 2, 0}, 0, u',', KeyResult::Refused, none, {"12", 2, 0}},
        {{"12", 2, 0}, 0, u'x', KeyResult::Refused, none, {"12", 2, 0}},
        {{"12", 2, 0}, 0, bs, KeyResult::Pass, bs, {"12", 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.before) + " key " + show(c.key) + " decimals " +
                     std::to_string(c.decimals));
        EditState s = c.before;
        // The key is a mutable copy because processKey may rewrite or clear it, and keyAfter
        // checks the result.
        QChar key = c.key;
        EXPECT_STREQ(name(processKey(key, s, c.decimals, fs())), name(c.result));
        EXPECT_EQ(key, c.keyAfter);
        EXPECT_EQ(show(s), show(c.after));
    }
}

// CheckRange includes both bounds. When min and max are both 0 there is no test at all. Otherwise
// both bounds apply even if one of them is 0, so 5 fails against min 1 and max 0. NaN fails any
// real range.
TEST(NumEditCheckRange, BothBoundsInclusiveAndBothApplied)
{
    struct Case
    {
        double value;
        double min;
        double max;
        bool passes;
    };
    const Case cases[] = {
        {11, 1, 10, false},
        {10, 1, 10, true},
        {1, 1, 10, true},
        {0, 1, 10, false},
        {0.5, 1, 10, false},
        {10.01, 1, 10, false},
        // Both bounds 0: no test.
        {123, 0, 0, true},
        {-5, 0, 0, true},
        // One bound 0 is still a bound.
        {5, 0, 10, true},
        {-1, 0, 10, false},
        {5, 1, 0, false},
        {-3, -5, 0, true},
        {std::nan(""), 1, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in [" + std::to_string(c.min) + ", " +
                     std::to_string(c.max) + "]");
        EXPECT_EQ(CheckRange(c.value, c.min, c.max), c.passes);
    }
}
