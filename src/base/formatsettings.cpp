/*
 * Keeps one process-wide FormatSettings and converts dates and numbers between values and text
 * with its separators and pattern. Dates turn the module's pattern into a Qt pattern on each call;
 * numbers go through Qt's dot-decimal text and swap the separators in or out.
 */
#include "formatsettings.h"

#include <QLocale>
#include <cmath>

namespace norva {

FormatSettings& FormatSettings::current()
{
    static FormatSettings settings;
    return settings;
}

namespace {

// Qt pattern of the short date pattern ("dd/mm/yyyy" -> "dd/MM/yyyy" with
// the date separator).
QString qtPattern(const FormatSettings& s)
{
    QString out;
    const QString p = s.shortDatePattern;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'/')
            out += s.dateSeparator;
        else if (c == u'm' || c == u'M')
            out += u'M';
        else if (c == u'd' || c == u'D')
            out += u'd';
        else if (c == u'y' || c == u'Y')
            out += u'y';
        else
            out += c;
    }
    return out;
}

} // namespace

QString FormatSettings::formatDate(const QDate& d) const
{
    return d.isValid() ? d.toString(qtPattern(*this)) : QString();
}

QDate FormatSettings::parseDate(const QString& text) const
{
    return QDate::fromString(text.trimmed(), qtPattern(*this));
}

QString FormatSettings::formatNumber(double v) const
{
    // Whole values below 9e15 print as integers, so 12.0 gives "12".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
        return QString::number(qlonglong(v));
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // The shortest form may use an exponent, as with 1e-07; fixed notation with 15 decimals and
    // the trailing zeros cut gives "0.0000001" instead.
    if (s.contains(u'e')) {
        s = QString::number(v, 'f', 15);
        while (s.endsWith(u'0'))
            s.chop(1);
    }
    s.replace(u'.', decimalSeparator);
    return s;
}

double FormatSettings::parseNumber(const QString& text, bool* ok) const
{
    QString t = text.trimmed();
    // With equal separators, removing the thousands one would also delete the decimal one.
    if (thousandSeparator != decimalSeparator)
        t.remove(thousandSeparator);
    t.replace(decimalSeparator, u'.');
    bool good = false;
    // Empty text leaves good false: the result is 0.0 and ok false.
    const double v = t.isEmpty() ? 0.0 : t.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

} // namespace norva
