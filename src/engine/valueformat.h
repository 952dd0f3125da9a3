#pragma once

#include "formatsettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

namespace norva::engine {

// A number format as the module writes them: "#,0.000;-#,0.000", "#,0;-#,0",
// "#,###0.000". Up to three sections separated by ";" serve positive,
// negative and zero values; without a negative section a negative value gets
// a leading "-". In a section "0" is a digit always written, "#" a digit
// written when needed, "," asks for thousands separators in the integer part,
// "." places the decimal separator, and quoted text and any other character
// stand as written before or after the digits. The separators written are the
// module's (FormatSettings). Values are rounded half away from zero on their
// 15 significant decimal digits, so 2.675 with two places gives 2,68; a value
// that rounds to zero is written with the zero section (or the first one)
// and never as "-0". An empty format writes the general form: up to 15
// significant digits, no thousands separators.
class NumberFormat
{
public:
    NumberFormat() = default;
    explicit NumberFormat(const QString& pattern);

    bool isGeneral() const { return m_sections.empty(); }
    const QString& pattern() const { return m_pattern; }

    QString format(double value, const FormatSettings& settings) const;

private:
    struct Section
    {
        QString prefix;
        QString suffix;
        int minIntegerDigits = 0;
        int minDecimals = 0;
        int maxDecimals = 0;
        bool grouping = false;
        bool empty = true;
    };
    static Section parseSection(const QString& text);
    // The section's text for the magnitude, after a "-" when `minus`.
    static QString formatSection(double magnitude, const Section& s, const FormatSettings& settings,
                                 bool* isZero, bool minus);

    QString m_pattern;
    std::vector<Section> m_sections;
};

// A number by a format, for handlers that fill labels themselves:
// formatFloat("#,###0.000", 1234.5) is "1.234,500" with the Brazilian
// separators.
QString formatFloat(const QString& pattern, double value,
                    const FormatSettings& settings = FormatSettings::current());

// Writes values as a report shows them, with the separators and the short
// date pattern of the settings given at construction.
class ValueFormatter
{
public:
    explicit ValueFormatter(const FormatSettings& settings = FormatSettings::current());

    const FormatSettings& settings() const { return m_settings; }

    // Up to 15 significant digits with the decimal separator ("2,5", "-3").
    QString general(double value) const;
    // The short date pattern, "/" standing for the date separator.
    QString date(const QDate& date) const;
    // "hh:mm:ss".
    QString time(const QTime& time) const;
    // The date, followed by the time when it is not midnight.
    QString dateTime(const QDateTime& value) const;
    // A number by a format; empty when blankWhenZero and the value is 0.
    QString number(double value, const NumberFormat& format, bool blankWhenZero) const;
    // A value of the data: NULL is empty; numbers by the format (a whole
    // number in the general form has no decimals); dates and date-times as
    // above; text as it stands.
    QString display(const QVariant& value, const NumberFormat& format, bool blankWhenZero) const;

private:
    enum class DatePart : quint8
    {
        Literal,
        Day,
        Day2,
        Month,
        Month2,
        Year2,
        Year4
    };
    struct DateToken
    {
        DatePart part;
        QChar literal;
    };

    FormatSettings m_settings;
    std::vector<DateToken> m_dateTokens;
};

} // namespace norva::engine
