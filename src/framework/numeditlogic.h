#pragma once

// The logic of the numeric edit box (TNumEdit) as plain functions: reading a
// number from the text, the two display formats, the four key steps and the
// range test. The widget is a thin layer over them.

#include "formatsettings.h"

#include <QChar>
#include <QString>

namespace norva::numedit {

// Control characters the key filter lets through.
inline constexpr char16_t CtrlC = 3;
inline constexpr char16_t Backspace = 8;
inline constexpr char16_t Enter = 13;
inline constexpr char16_t CtrlV = 22;
inline constexpr char16_t CtrlX = 24;

// The number a text holds: its digits and its first decimal separator, in
// order; everything else (thousands separators, signs, letters, a second
// separator) is skipped. Negative when the text starts with "-". Empty text,
// a lone "-" or a lone separator read as 0. A number too large for a double
// reads as the largest double of its sign.
double ValueFromText(const QString& text, const FormatSettings& fs);

// Fixed format: exactly `decimals` places, no thousands separators, "-" for
// negatives, rounded half away from zero ("1234,50"). A value that rounds to
// zero has no sign.
QString formatFixed(double value, int decimals, const FormatSettings& fs);
// Separated format: the fixed format with the thousands separator every
// three integer digits ("1.234,50").
QString formatSeparated(double value, int decimals, const FormatSettings& fs);

// Text, caret and selection of the box as the key steps see and change them.
// When something is selected, selStart is the start of the selection.
struct EditState
{
    QString text;
    int selStart = 0;
    int selLength = 0;

    // The selection covers the whole text; true for an empty text.
    bool allSelected() const { return selLength >= text.size(); }
    bool operator==(const EditState&) const = default;
};

// What a key step did with the character.
enum class KeyResult
{
    Pass,     // the character goes on (possibly replaced)
    Consumed, // the step did the work; nothing is handed on, no beep
    Refused,  // the character is dropped with a beep
};

// Step 1: "," and "." become the decimal separator; only digits, the
// separator, "-", Backspace and the clipboard commands Ctrl+C/V/X pass.
// With a negative value and the caret at 0 (nothing selected) only "-"
// passes; the separator is refused with no decimal places.
KeyResult FilterKey(QChar& key, const EditState& state, int decimals, const FormatSettings& fs);

// Step 2, for "-": toggles the sign in place (caret kept on the same digit)
// and consumes the key, unless the whole text is selected, in which case the
// "-" goes on and replaces it.
KeyResult ToggleSign(QChar key, EditState& state, const FormatSettings& fs);

// Step 3, for the decimal separator: with a separator already present the
// caret jumps behind it (consumed); otherwise the text after the caret is cut
// to `decimals` characters so the separator can go in.
KeyResult PlaceDecimalSeparator(QChar key, EditState& state, int decimals,
                                const FormatSettings& fs);

// Step 4: in a full decimal part a digit typed before the end pushes the
// last digit out; at the end every key but Backspace is refused.
KeyResult LimitDecimals(QChar key, EditState& state, int decimals, const FormatSettings& fs);

// The four steps in order. On Pass, `key` holds the character to hand to the
// edit control (insert, Backspace or clipboard command); otherwise it is null.
KeyResult processKey(QChar& key, EditState& state, int decimals, const FormatSettings& fs);

// The range test: passes when both bounds are 0, else when
// minValue <= value <= maxValue.
bool CheckRange(double value, double minValue, double maxValue);

} // namespace norva::numedit
