#pragma once

// Texts as every output file holds them. A workbook is XML 1.0, which cannot
// hold most control characters (NUL among them) nor U+FFFE and U+FFFF; those
// become U+FFFD, the replacement character, in every output alike, so that
// the CSV and the workbook of a run hold the same texts.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace norva {

// True for a character an output keeps as it is.
constexpr bool isOutputChar(char32_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    if (c >= 0xD800 && c <= 0xDFFF) // a surrogate on its own
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The text with every character an output cannot hold replaced by U+FFFD.
QString outputText(const QString& text);

// The same for UTF-8 text: bytes that are not UTF-8 become U+FFFD as well.
// Returns false (and leaves `repaired` alone) when the bytes need no change,
// which is the common case and costs one pass over them.
bool repairOutputUtf8(QByteArrayView utf8, QByteArray& repaired);

} // namespace norva
