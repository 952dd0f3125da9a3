#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace norva {

// Qt's own texts (the calendar, the print and file dialogs, the context
// menu of an edit field, the buttons of Qt's message boxes) in the module's
// language: it installs Qt's translation of the language (qtbase_pt_BR,
// qtbase_es, qtbase_en from Qt's translations folder) and makes the
// language's locale the default one, which gives the calendar its month and
// day names. A missing translation file leaves Qt's English texts.
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    // 1 Portuguese, 2 Spanish, 3 English; other numbers are ignored.
    void activate(int language);
    int language() const { return m_language; }
    // Whether Qt's translation of the active language was found and installed.
    bool isInstalled() const { return m_installed; }

    // Where the translation of a language is looked for.
    static QString fileFor(int language);

private:
    QTranslator* m_translator;
    int m_language = 0;
    bool m_installed = false;
};

} // namespace norva
