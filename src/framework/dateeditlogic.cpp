/*
 * Turns the module's short date pattern into fixed digit positions, and from those builds the edit
 * mask, formats a date and reads typed text back into a verdict, with localized refusal messages.
 * Each function works out the layout again from the FormatSettings it is given, so a changed
 * pattern takes effect on the next call.
 */
#include "dateeditlogic.h"

#include "formatsettings.h"
#include "languagetexts.h"

namespace norva::dateedit {

namespace {

// Characters with a meaning in QLineEdit's input mask.
bool isMaskMeta(QChar c)
{
    // A pattern character found in this set is escaped in the mask so that QLineEdit shows it
    // literally.
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;");
    return meta.contains(c);
}

using Text = LanguageTexts;

QString pick(const Text& t, int language)
{
    return textIn(t, language);
}

const Text kImpossible{{u"'%1' não é uma data válida.", u"'%1' no es una fecha válida.",
                        u"'%1' is not a valid date."}};
const Text kOutOfRange{
    {u"'%1' está fora do intervalo permitido: informe uma data entre %2 e %3.",
     u"'%1' está fuera del intervalo permitido: informe una fecha entre %2 y %3.",
     u"'%1' is out of range: enter a date between %2 and %3."}};

} // namespace

Layout layoutOf(const FormatSettings& fs)
{
    Layout l;
    QString pattern;
    int days = 0, months = 0, years = 0;
    int day = -1, month = -1, year = -1;
    const QString p = fs.shortDatePattern;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i].toLower();
        // Positions are taken in the built pattern, not in the source, so a separator longer than
        // one character moves the later groups along.
        const int at = int(pattern.size());
        if (c == u'd') {
            day = day < 0 ? at : day;
            ++days;
            pattern += u'd';
        } else if (c == u'm') {
            month = month < 0 ? at : month;
            ++months;
            pattern += u'm';
        } else if (c == u'y') {
            year = year < 0 ? at : year;
            ++years;
            pattern += u'y';
        } else {
            pattern += c == u'/' ? fs.dateSeparator : p[i];
        }
    }
    // Every digit group must be whole and in one piece.
    const bool whole = days == 2 && months == 2 && years == 4 &&
                       pattern.mid(day, 2) == QLatin1String("dd") &&
                       pattern.mid(month, 2) == QLatin1String("mm") &&
                       pattern.mid(year, 4) == QLatin1String("yyyy");
    if (!whole) {
        // The fallback keeps Layout's default positions 0, 3 and 6.
        l.pattern = QStringLiteral("dd") + fs.dateSeparator + QStringLiteral("mm") +
                    fs.dateSeparator + QStringLiteral("yyyy");
        return l;
    }
    l.pattern = pattern;
    l.day = day;
    l.month = month;
    l.year = year;
    return l;
}

QString inputMask(const FormatSettings& fs)
{
    const Layout l = layoutOf(fs);
    QString mask;
    for (const QChar c : l.pattern) {
        if (c == u'd' || c == u'm' || c == u'y') {
            mask += u'9';
        } else {
            if (isMaskMeta(c))
                mask += u'\\';
            mask += c;
        }
    }
    // The ";" part makes kBlank the character shown in an empty position.
    return mask + u';' + QChar(kBlank);
}

QString textOf(const QDate& date, const FormatSettings& fs)
{
    // The year is taken modulo 10000 so it always fills exactly the four year positions.
    if (!date.isValid() || date.year() < 0)
        return {};
    const Layout l = layoutOf(fs);
    QString text = l.pattern;
    text.replace(l.day, 2, QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
    text.replace(l.month, 2, QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
    text.replace(l.year, 4, QStringLiteral("%1").arg(date.year() % 10000, 4, 10, QLatin1Char('0')));
    return text;
}

Reading read(const QString& shown, const FormatSettings& fs)
{
    const Layout l = layoutOf(fs);
    // The digits of each group; a blank (or anything else) leaves a gap.
    int digits = 0;
    auto group = [&](int at, int length, bool* whole) {
        int value = 0;
        *whole = true;
        for (int i = at; i < at + length; ++i) {
            // Positions past the end of the text count as blanks, so a short text reads as an
            // incomplete one.
            const QChar c = i < shown.size() ? shown[i] : QChar(kBlank);
            if (c >= u'0' && c <= u'9') {
                value = value * 10 + (c.unicode() - u'0');
                ++digits;
            } else {
                *whole = false;
            }
        }
        return value;
    };
    bool dayWhole = false, monthWhole = false, yearWhole = false;
    const int day = group(l.day, 2, &dayWhole);
    const int month = group(l.month, 2, &monthWhole);
    const int year = group(l.year, 4, &yearWhole);
    // Empty means no digit in any group. The checks then run in order: missing digits, no such
    // day, then the range. So "12/__/2026" is Impossible, "31/02/2026" is Impossible, and
    // "01/01/1850" is OutOfRange.
    if (digits == 0)
        return {Verdict::Empty, {}};
    if (!dayWhole || !monthWhole || !yearWhole)
        return {Verdict::Impossible, {}};
    const QDate date(year, month, day);
    if (!date.isValid())
        return {Verdict::Impossible, {}};
    if (year < kMinYear || year > kMaxYear)
        return {Verdict::OutOfRange, {}};
    return {Verdict::Valid, date};
}

QString refusal(Verdict verdict, const QString& shown, int language)
{
    const FormatSettings& fs = FormatSettings::current();
    switch (verdict) {
    case Verdict::Impossible:
        return pick(kImpossible, language).arg(shown);
    case Verdict::OutOfRange:
        // The bounds are shown in the current pattern, such as 01/01/1900 and 31/12/2099 under
        // dd/mm/yyyy.
        return pick(kOutOfRange, language)
            .arg(shown, textOf(QDate(kMinYear, 1, 1), fs), textOf(QDate(kMaxYear, 12, 31), fs));
    case Verdict::Empty:
    case Verdict::Valid:
        break;
    }
    // Empty and Valid refuse nothing, so they give the empty text.
    return {};
}

} // namespace norva::dateedit
