#pragma once

class QWidget;

namespace norva {

class LangTranslator;

// The preview window's table of texts (captions, hints, menu items, the
// zoom list) in Portuguese, Spanish and English. Returns the translator,
// owned by the window, already showing the session's language; the zoom
// list's items and the page viewer's own texts follow with it.
LangTranslator* addPreviewTexts(QWidget* preview);

} // namespace norva
