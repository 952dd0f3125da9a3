/*
 * Turns numeric edit text into doubles and doubles into display text, and runs each typed
 * character through four key steps. ValueFromText collects the digits into a plain string for
 * from_chars. The formatters round with toDecimal, which works on the shortest decimal digits of
 * the double, and then assemble places the sign and the separators. processKey passes a key
 * through FilterKey, ToggleSign, PlaceDecimalSeparator and LimitDecimals in that order, all on one
 * EditState, and stops at the first step that does not pass the key on.
 */
#include "numeditlogic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace norva::numedit {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A number split into its parts for display: sign, integer digits (no
// leading zeros, "0" for none) and exactly `decimals` fraction digits.
struct DecimalText
{
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// Rounds |value| half away from zero to `decimals` places. The digits are
// those of the shortest decimal text that reads back as the same double, so
// a typed 1,005 rounds to 1,01 as the user reads it, not as its binary
// approximation 1.00499999... would.
DecimalText toDecimal(double value, int decimals)
{
    DecimalText out;
    // NaN shows as zero, and an infinity shows as the largest double of its sign.
    if (std::isnan(value))
        value = 0.0;
    else if (std::isinf(value))
        value = std::copysign(std::numeric_limits<double>::max(), value);

    // Shortest scientific form: d[.ddd]e[+-]xx
    char buf[64];
    // Without a precision, to_chars gives the shortest form that reads back as the same value; for
    // 1.005 that is "1.005e+00", so digits is "1005", exponent is 0 and point is 1.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    // Number of digits in front of the decimal point; may be <= 0.
    int point = exponent + 1;

    // Zero comes out as "0e+00" and is turned into no digits at all.
    if (digits == "0") {
        digits.clear();
        point = 0;
    }

    // Keep `point + decimals` digits and round on the next one.
    const int keep = point + decimals;
    // keep < 0 means the value is under half the last place, so it shows as zero; 0.0004 with 2
    // decimals has point -3 and keep -1, giving 0,00.
    if (keep < 0) {
        digits.clear();
    } else if (keep < int(digits.size())) {
        // With 1.005 and 2 decimals, keep is 3 and digits[3] is '5', so "100" rounds up to "101",
        // shown as 1,01.
        const bool up = digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
        if (up) {
            // The carry runs through trailing nines: 9.996 with 2 decimals becomes "1000" with
            // point 2, shown as 10,00. With 0.006 and keep 0, nothing is kept, so a new "1" is
            // inserted with point -1, shown as 0,01.
            int i = keep - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[std::size_t(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
    }

    // Lay the kept digits out around the point.
    if (point > 0) {
        out.integer = digits.substr(0, std::min<std::size_t>(digits.size(), std::size_t(point)));
        // Pads the integer part with zeros when the digits end before the point; 1200 has digits
        // "12" and point 4.
        out.integer.append(std::size_t(point) - out.integer.size(), '0');
        if (int(digits.size()) > point)
            out.fraction = digits.substr(std::size_t(point));
    } else {
        out.integer = "0";
        // -point zeros come between the decimal point and the digits; "1" with point -1 gives the
        // fraction "01".
        if (!digits.empty())
            out.fraction = std::string(std::size_t(-point), '0') + digits;
    }
    out.fraction.resize(std::size_t(decimals), '0');
    const auto nonZero = [](const std::string& s) {
        return s.find_first_not_of('0') != std::string::npos;
    };
    if (!nonZero(out.integer))
        out.integer = "0";
    // A value that rounds to all zeros, such as -0.001 with 2 decimals, gets no minus sign.
    out.negative = std::signbit(value) && (nonZero(out.integer) || nonZero(out.fraction));
    return out;
}

QString assemble(const DecimalText& d, QChar decimalSeparator, QChar thousandSeparator)
{
    QString s;
    s.reserve(int(d.integer.size() + d.integer.size() / 3 + d.fraction.size() + 2));
    if (d.negative)
        s += u'-';
    const int n = int(d.integer.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit that has a multiple of three digits from there to the
        // end, so "1234567" becomes 1.234.567; the null separator that formatFixed passes adds
        // none.
        if (!thousandSeparator.isNull() && i > 0 && (n - i) % 3 == 0)
            s += thousandSeparator;
        s += QChar(d.integer[std::size_t(i)]);
    }
    if (!d.fraction.empty()) {
        s += decimalSeparator;
        s += QLatin1String(d.fraction.data(), qsizetype(d.fraction.size()));
    }
    return s;
}

} // namespace

double ValueFromText(const QString& text, const FormatSettings& fs)
{
    // The leading "0" lets ",5" parse as "0.5", and integerDigits counts that zero, so it stays
    // the length of work's integer part.
    std::string work = "0";
    bool hasSeparator = false;
    std::size_t integerDigits = 1;
    for (const QChar c : text) {
        if (isDigit(c)) {
            work += char(c.unicode());
            if (!hasSeparator)
                ++integerDigits;
        } else if (c == fs.decimalSeparator && !hasSeparator) {
            work += '.';
            hasSeparator = true;
        }
    }
    if (work == "0")
        return 0.0;

    std::string number = work;
    // A text that ends in the separator, such as "12,", reads as 12.
    if (number.back() == '.')
        number.pop_back();
    double v = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow when an integer digit is not zero, else underflow.
        const bool big = work.find_first_not_of('0') < integerDigits;
        v = big ? std::numeric_limits<double>::max() : 0.0;
    }
    // Only the first character decides the sign; a "-" anywhere else is skipped like any other
    // non-digit.
    if (!text.isEmpty() && text.front() == u'-')
        v = -v;
    // Turns -0.0 into 0.0, so "-0" reads as plain zero.
    return v == 0.0 ? 0.0 : v;
}

QString formatFixed(double value, int decimals, const FormatSettings& fs)
{
    return assemble(toDecimal(value, std::max(decimals, 0)), fs.decimalSeparator, QChar());
}

QString formatSeparated(double value, int decimals, const FormatSettings& fs)
{
    return assemble(toDecimal(value, std::max(decimals, 0)), fs.decimalSeparator,
                    fs.thousandSeparator);
}

KeyResult FilterKey(QChar& key, const EditState& state, int decimals, const FormatSettings& fs)
{
    if (key.isNull())
        return KeyResult::Pass;
    // Both keys map to the decimal separator before any test, and the caller's key is replaced
    // too.
    if (key == u',' || key == u'.')
        key = fs.decimalSeparator;

    const char16_t k = key.unicode();
    const bool known = k == CtrlC || k == Backspace || k == CtrlV || k == CtrlX || k == u'-' ||
                       isDigit(key) || key == fs.decimalSeparator;
    const bool refused = !known ||
                         // Nothing goes in front of the minus sign.
                         (k != u'-' && state.selStart == 0 && state.selLength == 0 &&
                          ValueFromText(state.text, fs) < 0) ||
                         (key == fs.decimalSeparator && decimals == 0);
    if (refused) {
        key = QChar();
        return KeyResult::Refused;
    }
    return KeyResult::Pass;
}

KeyResult ToggleSign(QChar key, EditState& state, const FormatSettings& fs)
{
    if (key != u'-' || state.allSelected())
        return KeyResult::Pass;
    const int caret = state.selStart;
    const auto before = state.text.size();
    const double v = ValueFromText(state.text, fs);
    // A zero value is left unsigned, but the key is still consumed.
    if (v > 0)
        state.text.prepend(u'-');
    else if (v < 0)
        state.text.remove(0, 1);
    // The caret stays on the same digit: "12,5" with the caret at 2 becomes "-12,5" with the caret
    // at 3.
    const int moved = int(state.text.size() - before);
    state.selStart = std::clamp(caret + moved, 0, int(state.text.size()));
    state.selLength = 0;
    return KeyResult::Consumed;
}

KeyResult PlaceDecimalSeparator(QChar key, EditState& state, int decimals, const FormatSettings& fs)
{
    if (key != fs.decimalSeparator || state.allSelected())
        return KeyResult::Pass;
    const auto existing = state.text.indexOf(fs.decimalSeparator);
    if (existing >= 0) {
        state.selStart = int(existing) + 1;
        state.selLength = 0;
        return KeyResult::Consumed;
    }
    const int caret = state.selStart;
    // For example, "12345" with the caret at 2 and 2 decimals is cut to "1234", and the separator
    // typed next gives "12,34".
    if (state.text.size() - caret > decimals) {
        state.text.truncate(caret + decimals);
        state.selStart = caret;
        state.selLength = 0;
    }
    return KeyResult::Pass;
}

KeyResult LimitDecimals(QChar key, EditState& state, int decimals, const FormatSettings& fs)
{
    if (key.isNull())
        return KeyResult::Pass;
    // 1-based position of the separator, 0 when there is none.
    const int p = int(state.text.indexOf(fs.decimalSeparator)) + 1;
    // Full means nothing is selected, the caret is behind the separator, and the decimal part
    // already has `decimals` characters; "1,50" with 2 decimals has p 2 and is full.
    const bool full =
        p > 0 && state.selLength == 0 && state.selStart >= p && state.text.size() - p >= decimals;
    if (!full)
        return KeyResult::Pass;
    // For example, with the caret at 3 in "1,50", the text becomes "1,5" and the control inserts
    // the typed 7 at 3, giving "1,57".
    if (state.selStart < state.text.size()) {
        // Typing over the decimals: the digit goes in and the last one drops
        // out. Backspace and the clipboard commands are left as they are.
        if (isDigit(key))
            state.text.chop(1);
        return KeyResult::Pass;
    }
    if (key == Backspace)
        return KeyResult::Pass;
    return KeyResult::Refused;
}

KeyResult processKey(QChar& key, EditState& state, int decimals, const FormatSettings& fs)
{
    KeyResult r = FilterKey(key, state, decimals, fs);
    if (r == KeyResult::Pass)
        r = ToggleSign(key, state, fs);
    if (r == KeyResult::Pass)
        r = PlaceDecimalSeparator(key, state, decimals, fs);
    if (r == KeyResult::Pass)
        r = LimitDecimals(key, state, decimals, fs);
    // A key that a step consumed or refused leaves nothing for the edit control.
    if (r != KeyResult::Pass)
        key = QChar();
    return r;
}

bool CheckRange(double value, double minValue, double maxValue)
{
    // Both bounds 0 means the box has no range.
    if (minValue == 0.0 && maxValue == 0.0)
        return true;
    return minValue <= value && value <= maxValue;
}

} // namespace norva::numedit
