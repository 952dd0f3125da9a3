#pragma once

// The texts a user reads that the code writes in Portuguese (messages,
// warnings, labels, status lines), with their Spanish and English forms,
// and the language of the session. A text with arguments is kept as its
// pattern ("Página %1 de %2"): the arguments are found in the text shown
// and put into the pattern of the other language.

#include <QString>

namespace norva {

// The session's language: 1 Portuguese, 2 Spanish, 3 English, as the
// session module's dispatcher says; Portuguese without a session module.
int sessionLanguage();

// The text in a language (1 pt, 2 es, 3 en). A text written in any of the
// three languages is recognised, so a text already shown can be shown again
// in another language; a text the table does not know comes back unchanged.
QString userText(const QString& text, int language);
// The same in the session's language.
QString userText(const QString& text);

// Whether the table knows the text in one of its languages.
bool isKnownUserText(const QString& text);

} // namespace norva
