#pragma once

// A text that the code writes in the three languages of the system, and its
// form in one of them.

#include <QString>

namespace norva {

// Portuguese, Spanish, English.
struct LanguageTexts
{
    const char16_t* text[3];
};

// The form of a language: 1 Portuguese, 2 Spanish, 3 English; any other
// number reads as Portuguese.
inline QString textIn(const LanguageTexts& t, int language)
{
    return QString::fromUtf16(t.text[language >= 1 && language <= 3 ? language - 1 : 0]);
}

} // namespace norva
