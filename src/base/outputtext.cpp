/*
 * Replaces characters an output cannot hold with U+FFFD. outputText copies only from the first
 * suspect code unit on, and repairOutputUtf8 scans the raw bytes first, decoding and re-encoding
 * through outputText only when one is suspect or they are not valid UTF-8.
 */
#include "outputtext.h"

#include <QStringView>

namespace norva {

QString outputText(const QString& text)
{
    // The first loop stops at a surrogate even though it may be half of a valid pair, and also at
    // tab or newline; the second loop keeps both.
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most texts need nothing: no copy for them.
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
            break;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n);
    out.append(QStringView(text).left(i));
    while (i < n) {
        const char16_t c = text[i].unicode();
        // A high surrogate followed by a low one is a character above U+FFFF and is copied whole;
        // a lone surrogate fails isOutputChar.
        if (QChar::isHighSurrogate(c) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text[i]).append(text[i + 1]);
            i += 2;
            continue;
        }
        out.append(isOutputChar(c) ? QChar(c) : QChar(QChar::ReplacementCharacter));
        ++i;
    }
    return out;
}

bool repairOutputUtf8(QByteArrayView utf8, QByteArray& repaired)
{
    bool clean = true;
    // The scan stops at the first suspect byte; invalid sequences are left to isValidUtf8.
    for (qsizetype i = 0; i < utf8.size() && clean; ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            clean = false;
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        else if (b == 0xEF && i + 2 < utf8.size() &&
                 static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
                 (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE)
            clean = false;
    }
    if (clean && utf8.isValidUtf8())
        return false;
    repaired = outputText(QString::fromUtf8(utf8)).toUtf8();
    return true;
}

} // namespace norva
