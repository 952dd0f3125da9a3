/*
 * Turns doubles, integers, dates and times into report text. NumberFormat parses a pattern once
 * into up to three sections (positive, negative, zero), each holding prefix, suffix, digit counts
 * and grouping. format picks a section by sign, renders it through formatSection, and renders
 * again with the zero section when rounding leaves only zeros. formatSection rounds half up on the
 * 15 significant decimal digits that to_chars gives, not on the binary value. ValueFormatter keeps
 * FormatSettings and the short date pattern, which is split into tokens at construction; display
 * sends a QVariant by type to general, number, date, time or dateTime.
 */
#include "valueformat.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace norva::engine {

namespace {

constexpr int kSignificantDigits = 15;
// More places than a double can fill are not written.
constexpr int kMaxDecimals = 30;

// Splits a pattern on ";" outside quotes.
QStringList splitSections(const QString& pattern)
{
    QStringList out;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

// For values 0 to 99: 7 gives "07".
void appendTwoDigits(QString& out, int v)
{
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

} // namespace

NumberFormat::NumberFormat(const QString& pattern) : m_pattern(pattern)
{
    if (pattern.isEmpty())
        return;
    const QStringList parts = splitSections(pattern);
    // Sections past the third are ignored.
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i)
        m_sections.push_back(parseSection(parts[i]));
}

NumberFormat::Section NumberFormat::parseSection(const QString& text)
{
    Section s;
    bool inDigits = false;
    bool afterDigits = false;
    bool inDecimals = false;
    QChar quote;
    // State moves from prefix, to digits, to suffix. Once in the suffix, placeholders and
    // separators are literal text.
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterDigits || inDigits ? s.suffix : s.prefix) += c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        if (placeholder && !afterDigits) {
            inDigits = true;
            s.empty = false;
            if (inDecimals) {
                // Placeholders past kMaxDecimals are dropped.
                if (s.maxDecimals >= kMaxDecimals)
                    continue;
                ++s.maxDecimals;
                // minDecimals ends at the last "0", so "0.0##" writes 1 to 3 decimals.
                if (c == u'0')
                    s.minDecimals = s.maxDecimals;
            } else if (c == u'0' || s.minIntegerDigits > 0) {
                ++s.minIntegerDigits;
            }
        } else if (c == u'.' && !inDecimals && !afterDigits) {
            inDecimals = true;
            inDigits = true;
            s.empty = false;
        } else if (c == u',' && inDigits && !inDecimals && !afterDigits) {
            s.grouping = true;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            if (inDigits) {
                inDigits = false;
                afterDigits = true;
            }
        } else {
            if (inDigits) {
                inDigits = false;
                afterDigits = true;
            }
            (afterDigits ? s.suffix : s.prefix) += c;
        }
    }
    // A section with only literal text is not empty, but one with nothing at all is, and format
    // then falls back to another section.
    if (!s.prefix.isEmpty() || !s.suffix.isEmpty())
        s.empty = false;
    return s;
}

QString NumberFormat::formatSection(double magnitude, const Section& s,
                                    const FormatSettings& settings, bool* isZero, bool minus)
{
    // 15 significant digits of the magnitude: "d.dddddddddddddde+XX".
    std::array<char, 40> buf{};
    // 2.675, stored slightly below 2.675, prints as "2.67500000000000e+00", and the later half-up
    // rounding gives 2.68.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                   std::chars_format::scientific, kSignificantDigits - 1);
    std::array<char, kSignificantDigits> sig{};
    int nsig = 0;
    const char* p = buf.data();
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && nsig < kSignificantDigits)
            sig[size_t(nsig++)] = *p;
    }
    int exponent = 0;
    // Skips "e" and a "+"; from_chars reads a "-" itself.
    if (p < res.ptr)
        std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exponent);

    // Digits as integer part and fraction, rounded to maxDecimals places.
    // digits[0..intCount) is the integer part.
    std::array<char, 400> digits{};
    // A magnitude below 1 has no integer positions. The cap covers the largest doubles (309
    // digits), and with at most 30 decimals the total stays within the 400-digit buffer.
    int intCount = exponent >= 0 ? exponent + 1 : 0;
    if (intCount > 330)
        intCount = 330;
    const int total = intCount + s.maxDecimals;
    for (int i = 0; i < total; ++i) {
        // Position i has the place value 10^(intCount - 1 - i); significant
        // digit k has 10^(exponent - k).
        const int k = i - (intCount - exponent - 1);
        digits[size_t(i)] = (k >= 0 && k < nsig) ? sig[size_t(k)] : '0';
    }
    const int next = total - (intCount - exponent - 1);
    // `next` is the first significant digit dropped. For 2.675 with two places, total 3 and next 3
    // give "5", so "267" becomes "268".
    bool roundUp = next >= 0 && next < nsig && sig[size_t(next)] >= '5';
    int carryOut = 0;
    if (roundUp) {
        int i = total - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        // All nines rolled over: 99.96 with one place gives digits "000" plus a carry, written as
        // "100.0".
        if (i < 0)
            carryOut = 1;
    }
    bool zero = carryOut == 0;
    for (int i = 0; i < total && zero; ++i)
        zero = digits[size_t(i)] == '0';
    if (isZero)
        *isZero = zero;

    // Integer digits without leading zeros, padded to the minimum.
    int first = 0;
    // After leading zeros are stripped, 0.5 with "#.00" has no integer digits and gives ".50"; a
    // "0" placeholder would pad it to "0.50".
    if (!carryOut) {
        while (first < intCount && digits[size_t(first)] == '0')
            ++first;
    }
    const int intDigits = carryOut + intCount - first;
    const int padding = std::max(0, s.minIntegerDigits - intDigits);
    const int intLength = padding + intDigits;
    auto intDigit = [&](int i) -> char16_t {
        if (i < padding)
            return u'0';
        i -= padding;
        if (carryOut && i == 0)
            return u'1';
        return char16_t(digits[size_t(first + i - carryOut)]);
    };

    int decimals = s.maxDecimals;
    // Trailing zero decimals are trimmed, but never below minDecimals.
    while (decimals > s.minDecimals && digits[size_t(intCount + decimals - 1)] == '0')
        --decimals;

    // Built in place and made a string once: a report formats millions.
    QVarLengthArray<char16_t, 64> out;
    if (minus)
        out.append(u'-');
    out.append(reinterpret_cast<const char16_t*>(s.prefix.constData()), s.prefix.size());
    const bool grouping = s.grouping && settings.thousandSeparator != QChar();
    for (int i = 0; i < intLength; ++i) {
        // A separator goes before each position whose remaining count is a multiple of three,
        // padding zeros included: 1234567 gives 1.234.567.
        if (grouping && i > 0 && (intLength - i) % 3 == 0)
            out.append(settings.thousandSeparator.unicode());
        out.append(intDigit(i));
    }
    if (decimals > 0) {
        out.append(settings.decimalSeparator.unicode());
        for (int i = 0; i < decimals; ++i)
            out.append(char16_t(digits[size_t(intCount + i)]));
    }
    out.append(reinterpret_cast<const char16_t*>(s.suffix.constData()), s.suffix.size());
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

QString NumberFormat::format(double value, const FormatSettings& settings) const
{
    if (m_sections.empty() || !std::isfinite(value))
        return ValueFormatter(settings).general(value);
    const Section& positive = m_sections[0];
    const bool negative = value < 0;
    const Section* section = &positive;
    bool addMinus = false;
    if (negative) {
        // A negative section gets the magnitude and supplies its own sign text; an absent or empty
        // one falls back to "-" before the positive section.
        if (m_sections.size() > 1 && !m_sections[1].empty)
            section = &m_sections[1];
        else
            addMinus = true;
    }
    bool zero = false;
    QString text = formatSection(std::fabs(value), *section, settings, &zero, addMinus);
    // Example: −0.004 with "0.00" first renders as "-0.00", is flagged zero, and is rendered again
    // as "0.00".
    if (zero) {
        // Whatever its sign, a value that rounds to zero is written as zero.
        const Section& zs =
            (m_sections.size() > 2 && !m_sections[2].empty) ? m_sections[2] : positive;
        return formatSection(0.0, zs, settings, nullptr, false);
    }
    return text;
}

QString formatFloat(const QString& pattern, double value, const FormatSettings& settings)
{
    return NumberFormat(pattern).format(value, settings);
}

ValueFormatter::ValueFormatter(const FormatSettings& settings) : m_settings(settings)
{
    const QString p = settings.shortDatePattern;
    // Runs of the same letter, ignoring case, become one token: "dd/MM/yyyy" gives Day2,
    // separator, Month2, separator, Year4. Three or more d's still give Day2. Other characters are
    // copied one by one in their own case, and "/" becomes the date separator.
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p[i].toLower();
        qsizetype run = 1;
        while (i + run < p.size() && p[i + run].toLower() == c)
            ++run;
        if (c == u'd') {
            m_dateTokens.push_back({run == 1 ? DatePart::Day : DatePart::Day2, {}});
        } else if (c == u'm') {
            m_dateTokens.push_back({run == 1 ? DatePart::Month : DatePart::Month2, {}});
        } else if (c == u'y') {
            m_dateTokens.push_back({run <= 2 ? DatePart::Year2 : DatePart::Year4, {}});
        } else {
            for (qsizetype k = 0; k < run; ++k)
                m_dateTokens.push_back(
                    {DatePart::Literal, c == u'/' ? settings.dateSeparator : p[i + k]});
        }
        i += run;
    }
}

QString ValueFormatter::general(double value) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Returned early, so −0.0 also writes "0".
    if (value == 0)
        return QStringLiteral("0");
    std::array<char, 40> buf{};
    // General form drops trailing zeros and switches to an exponent for very large or small
    // values, such as "1e+20". Only the "." is replaced by the separator.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::general, kSignificantDigits);
    QString out;
    out.reserve(res.ptr - buf.data());
    for (const char* p = buf.data(); p < res.ptr; ++p)
        out += *p == '.' ? m_settings.decimalSeparator : QChar::fromLatin1(*p);
    return out;
}

QString ValueFormatter::date(const QDate& d) const
{
    if (!d.isValid())
        return {};
    QString out;
    out.reserve(10);
    for (const DateToken& t : m_dateTokens) {
        switch (t.part) {
        case DatePart::Literal:
            out += t.literal;
            break;
        case DatePart::Day:
            out += QString::number(d.day());
            break;
        case DatePart::Day2:
            appendTwoDigits(out, d.day());
            break;
        case DatePart::Month:
            out += QString::number(d.month());
            break;
        case DatePart::Month2:
            appendTwoDigits(out, d.month());
            break;
        case DatePart::Year2:
            appendTwoDigits(out, std::abs(d.year()) % 100);
            break;
        case DatePart::Year4: {
            const int y = d.year();
            // Years 0 to 9999 are padded to four digits (987 gives "0987"); others are written as
            // a plain number, sign included.
            if (y >= 0 && y <= 9999) {
                appendTwoDigits(out, y / 100);
                appendTwoDigits(out, y % 100);
            } else {
                out += QString::number(y);
            }
            break;
        }
        }
    }
    return out;
}

QString ValueFormatter::time(const QTime& t) const
{
    if (!t.isValid())
        return {};
    QString out;
    out.reserve(8);
    appendTwoDigits(out, t.hour());
    out += u':';
    appendTwoDigits(out, t.minute());
    out += u':';
    appendTwoDigits(out, t.second());
    return out;
}

QString ValueFormatter::dateTime(const QDateTime& value) const
{
    if (!value.isValid())
        return {};
    const QTime t = value.time();
    // Midnight is judged to the second; milliseconds are ignored.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date(value.date());
    return date(value.date()) + u' ' + time(t);
}

QString ValueFormatter::number(double value, const NumberFormat& format, bool blankWhenZero) const
{
    // Only an exact 0 is blanked, so a value that rounds to zero is still written.
    if (blankWhenZero && value == 0)
        return {};
    return format.isGeneral() ? general(value) : format.format(value, m_settings);
}

QString ValueFormatter::display(const QVariant& value, const NumberFormat& format,
                                bool blankWhenZero) const
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble(), format, blankWhenZero);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qlonglong v = value.toLongLong();
        if (blankWhenZero && v == 0)
            return {};
        // The general form of an integer goes through QString::number, so it gets no decimal
        // separator and no 15-digit limit.
        if (format.isGeneral())
            return QString::number(v);
        return format.format(double(v), m_settings);
    }
    case QMetaType::QDate:
        return date(value.toDate());
    case QMetaType::QDateTime:
        return dateTime(value.toDateTime());
    case QMetaType::QTime:
        return time(value.toTime());
    case QMetaType::QString:
        return value.toString();
    default:
        return value.toString();
    }
}

} // namespace norva::engine
