// Number formats, the general form and dates, under the Brazilian separators
// ("," decimal, "." thousands) unless a case says otherwise.

#include "valueformat.h"

#include <QDate>
#include <gtest/gtest.h>
#include <limits>

using namespace norva;
using namespace norva::engine;

namespace {

// Builds the Brazilian settings used by most cases: "," as the decimal separator, "." for
// thousands, "/" for dates and a day-first short date pattern. Other fields keep their
// FormatSettings defaults, and tests copy the result and change single fields.
FormatSettings brazil()
{
    FormatSettings s;
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    s.dateSeparator = u'/';
    s.shortDatePattern = QStringLiteral("dd/mm/yyyy");
    return s;
}

// One table row: a pattern, the value to format and the text expected, with both strings read as
// UTF-8 when compared.
struct FormatCase
{
    const char* pattern;
    double value;
    const char* expected;
};

TEST(NumberFormat, ModuleFormatsWithZeroNegativeAndRounding)
{
    // Halves round away from zero in both signs, so 2.5 gives "3" and -2.5 gives "-3". 2.675 and
    // 1.005 are stored as doubles a little below the halfway point, yet they must still round up
    // to "2,68" and "1,01". A carry can add a group: 999999.9996 becomes "1.000.000,000". With
    // three sections the negative one formats the absolute value inside its literals, and the
    // third section is used for zero.
    const FormatCase cases[] = {
        // The weights' format.
        {"#,0.000;-#,0.000", 1234.5, "1.234,500"},
        {"#,0.000;-#,0.000", -1234.5, "-1.234,500"},
        {"#,0.000;-#,0.000", 0, "0,000"},
        {"#,0.000;-#,0.000", 0.0004, "0,000"},
        {"#,0.000;-#,0.000", -0.0004, "0,000"}, // rounds to zero: never "-0,000"
        {"#,0.000;-#,0.000", 0.0005, "0,001"},
        {"#,0.000;-#,0.000", -0.0005, "-0,001"},
        {"#,0.000;-#,0.000", 999999.9996, "1.000.000,000"},
        {"#,0.000;-#,0.000", 2.675, "2,675"},
        {"#,0.000;-#,0.000", 1234567890.125, "1.234.567.890,125"},
        {"#,0.000;-#,0.000", 12.3456, "12,346"},
        // Quantities.
        {"#,0;-#,0", 0, "0"},
        {"#,0;-#,0", 1234567, "1.234.567"},
        {"#,0;-#,0", -1234567, "-1.234.567"},
        {"#,0;-#,0", 2.5, "3"},
        {"#,0;-#,0", -2.5, "-3"},
        {"#,0;-#,0", -0.4, "0"},
        {"#,0;-#,0", 999, "999"},
        {"#,0;-#,0", 1000, "1.000"},
        // One section: a negative value gets the minus sign.
        {"#,###0.000", 1234.5, "1.234,500"},
        {"#,###0.000", -1234.5, "-1.234,500"},
        {"#,###0.000", 0, "0,000"},
        {"#,###0.000", 0.5, "0,500"},
        // Optional and required places, literals, a zero section.
        {"0.00", 2.675, "2,68"},
        {"0.00", 1.005, "1,01"},
        {"#.##", 0.5, ",5"},
        {"0.0#", 1.5, "1,5"},
        {"0.0#", 1.25, "1,25"},
        {"000", 7, "007"},
        {"#,0.00;(#,0.00);\"zero\"", -3.5, "(3,50)"},
        {"#,0.00;(#,0.00);\"zero\"", 0, "zero"},
        {"R$ #,0.00", 1500, "R$ 1.500,00"},
        {"#,0.00 kg", -2, "-2,00 kg"},
    };
    const FormatSettings s = brazil();
    for (const FormatCase& c : cases) {
        // The streamed pattern and value identify the failing row, because the loop itself reports
        // only one line.
        EXPECT_EQ(NumberFormat(QString::fromUtf8(c.pattern)).format(c.value, s),
                  QString::fromUtf8(c.expected))
            << c.pattern << " " << c.value;
    }
}

TEST(NumberFormat, UsesTheModuleSeparators)
{
    // formatFloat takes no settings and reads this shared instance, so the test swaps it and
    // restores the saved copy afterwards. EXPECT_EQ does not return early, so the restore always
    // runs and later tests see the original separators.
    FormatSettings& current = FormatSettings::current();
    const FormatSettings saved = current;
    current = brazil();
    EXPECT_EQ(formatFloat("#,###0.000", -1234.5), "-1.234,500");
    current = saved;

    // Swapping the two separators shows that they come from the settings passed in, for both the
    // pattern and the general form.
    FormatSettings us = brazil();
    us.decimalSeparator = u'.';
    us.thousandSeparator = u',';
    EXPECT_EQ(NumberFormat("#,0.000;-#,0.000").format(-1234.5, us), "-1,234.500");
    EXPECT_EQ(ValueFormatter(us).general(2.5), "2.5");
}

// display(value, format, blank) picks the general form when the format is default-constructed. In
// that form 0.1+0.2 prints as "0,3" rather than with all seventeen digits, and 1234567 has neither
// grouping nor an exponent. The blank flag empties only zero, including -0.0 and integer zero,
// while -5.25 still shows. A null value is empty even without the flag. Strings pass through
// untouched even when a numeric format is given. A date time at midnight prints as the date alone.
TEST(ValueFormatter, GeneralFormAndBlankWhenZero)
{
    const ValueFormatter f(brazil());
    const NumberFormat none;
    const NumberFormat weight("#,0.000;-#,0.000");
    struct Case
    {
        QVariant value;
        // A pointer lets each aggregate row refer to one of the two formats above without copying
        // it.
        const NumberFormat* format;
        bool blank;
        const char* expected;
    };
    const Case cases[] = {
        {QVariant(2.5), &none, false, "2,5"},
        {QVariant(-3.0), &none, false, "-3"},
        {QVariant(0.1 + 0.2), &none, false, "0,3"},
        {QVariant(1234567.0), &none, false, "1234567"},
        {QVariant(0.0), &none, false, "0"},
        {QVariant(0.0), &none, true, ""},
        {QVariant(qlonglong(12)), &none, false, "12"},
        {QVariant(qlonglong(0)), &none, true, ""},
        {QVariant(qlonglong(-1234)), &weight, false, "-1.234,000"},
        {QVariant(0.0), &weight, false, "0,000"},
        {QVariant(0.0), &weight, true, ""},
        {QVariant(-0.0), &weight, true, ""},
        {QVariant(-5.25), &weight, true, "-5,250"},
        {QVariant(), &weight, false, ""},
        {QVariant(QStringLiteral("ABC 12")), &weight, true, "ABC 12"},
        {QVariant(QDate(2024, 12, 3)), &none, false, "03/12/2024"},
        {QVariant(QDateTime(QDate(2024, 12, 3), QTime(0, 0))), &none, false, "03/12/2024"},
        {QVariant(QDateTime(QDate(2024, 12, 3), QTime(14, 5, 9))), &none, false,
         "03/12/2024 14:05:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.display(c.value, *c.format, c.blank), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString();
    // NaN gets its own text in the general form and is not formatted as a number.
    EXPECT_EQ(f.general(std::numeric_limits<double>::quiet_NaN()), "NAN");
}

TEST(ValueFormatter, DatesFollowThePatternAndTheDateSeparator)
{
    FormatSettings s = brazil();
    // In the pattern "mm" is the month, and each "/" stands for dateSeparator.
    EXPECT_EQ(ValueFormatter(s).date(QDate(2024, 1, 5)), "05/01/2024");
    s.dateSeparator = u'-';
    EXPECT_EQ(ValueFormatter(s).date(QDate(2024, 1, 5)), "05-01-2024");
    // Single letters drop the zero padding and "yy" keeps two year digits, so 5 January 2024
    // becomes "5-1-24".
    s.shortDatePattern = QStringLiteral("d/m/yy");
    EXPECT_EQ(ValueFormatter(s).date(QDate(2024, 1, 5)), "5-1-24");
    // An invalid date gives an empty string.
    EXPECT_EQ(ValueFormatter(s).date(QDate()), "");
}

} // namespace
