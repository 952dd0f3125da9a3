#pragma once

#include <QChar>
#include <QDate>
#include <QString>

namespace norva {

// The module's formatting settings: separators and the short date pattern
// "dd/mm/yyyy", in which "/" stands for the date separator.
struct FormatSettings
{
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QString shortDatePattern = QStringLiteral("dd/mm/yyyy");

    static FormatSettings& current();

    // A date in the short date pattern.
    QString formatDate(const QDate& d) const;
    // Reads a date written in the short date pattern; invalid when it is not.
    QDate parseDate(const QString& text) const;
    // A number as text: no thousands separator, the decimal separator, and
    // the shortest digits that give the value back.
    QString formatNumber(double v) const;
    // Reads a number written with the decimal (and optionally thousands)
    // separator; ok is false when the text is not a number.
    double parseNumber(const QString& text, bool* ok = nullptr) const;
};

} // namespace norva
