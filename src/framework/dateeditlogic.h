#pragma once

// What the date edit decides, without widgets: the edit mask of the module's
// short date pattern, the text of a date in it, how a typed text is read, and
// the message that refuses a text that is no date of the allowed years.

#include <QDate>
#include <QString>

namespace norva {

struct FormatSettings;

namespace dateedit {

// The years a date field takes.
inline constexpr int kMinYear = 1900;
inline constexpr int kMaxYear = 2099;
// What an empty position of the mask shows.
inline constexpr char16_t kBlank = u'_';

// The short date pattern ("dd/mm/yyyy", "/" standing for the date
// separator) as positions: where the day, month and year digits stand. A
// pattern without two day, two month and four year digits gives the
// positions of "dd/mm/yyyy".
struct Layout
{
    QString pattern; // the pattern with the separator in place of "/"
    int day = 0;
    int month = 3;
    int year = 6;
};
Layout layoutOf(const FormatSettings& fs);

// QLineEdit's input mask for the pattern: a required digit for every digit
// of the pattern, the other characters fixed, blanks shown as kBlank.
QString inputMask(const FormatSettings& fs);

// The date in the pattern; the empty text for an invalid date.
QString textOf(const QDate& date, const FormatSettings& fs);

enum class Verdict
{
    Empty,      // no digit at all: the field holds no date
    Valid,      // a whole date of the allowed years
    Impossible, // some digits missing, or no such day (31/02/2026)
    OutOfRange, // a real day outside kMinYear..kMaxYear
};

struct Reading
{
    Verdict verdict = Verdict::Empty;
    QDate date; // valid only with Verdict::Valid
};

// Reads the text as the edit shows it (blanks as kBlank or spaces).
Reading read(const QString& shown, const FormatSettings& fs);

// The message that refuses a reading (Impossible or OutOfRange) in the
// language (1 Portuguese, 2 Spanish, 3 English; others Portuguese). shown
// is the refused text.
QString refusal(Verdict verdict, const QString& shown, int language);

} // namespace dateedit
} // namespace norva
