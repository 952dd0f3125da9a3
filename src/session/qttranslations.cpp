/*
 * Maps the dispatcher's language numbers 1 to 3 to a Qt base translation file and a default
 * locale, and keeps at most one QTranslator for them installed on the application. activate sets
 * the default locale first, then swaps the translator's file.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace norva {

namespace {

const char* qtLanguageName(int language)
{
    switch (language) {
    case 1:
        return "pt_BR";
    case 2:
        return "es";
    case 3:
        return "en";
    default:
        return nullptr;
    }
}

QLocale localeOf(int language)
{
    switch (language) {
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        // Language 1 and any other number map to Brazilian Portuguese here. activate, however,
        // rejects numbers outside 1 to 3 before this is called.
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

} // namespace

QtTranslations::QtTranslations(QObject* parent)
    : QObject(parent), m_translator(new QTranslator(this))
{
    setObjectName(QStringLiteral("QtTranslations"));
}

QtTranslations::~QtTranslations()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator);
}

QString QtTranslations::fileFor(int language)
{
    const char* name = qtLanguageName(language);
    if (!name)
        return {};
    // Looked up in Qt's installed translations folder; for example, language 2 gives qtbase_es.qm.
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_") + QString::fromLatin1(name) + QStringLiteral(".qm"));
}

void QtTranslations::activate(int language)
{
    if (!qtLanguageName(language))
        return;
    m_language = language;
    // The default locale changes even without an application object; only the translator needs
    // one.
    QLocale::setDefault(localeOf(language));
    if (!QCoreApplication::instance())
        return;
    if (m_installed) {
        QCoreApplication::removeTranslator(m_translator);
        m_installed = false;
    }
    // A file that fails to load leaves no Qt translator installed, so Qt shows its built-in
    // English texts.
    if (m_translator->load(fileFor(language)))
        m_installed = QCoreApplication::installTranslator(m_translator);
}

} // namespace norva
