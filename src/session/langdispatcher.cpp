/*
 * Keeps the module's active language number and lets each window's translator follow it.
 * LangDispatcher accepts only numbers 1 to 3 and emits languageChanged only on a real change.
 * LangTranslator connects to that signal and stores one entry per translated property. For each
 * entry, it writes the active language's text into the named object of its window.
 */
#include "langdispatcher.h"

#include <QVariant>
#include <QtGlobal>

namespace norva {

namespace {

const QStringList& languageNames()
{
    static const QStringList names{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                                   QStringLiteral("English")};
    return names;
}

} // namespace

LangDispatcher::LangDispatcher(QObject* parent) : QObject(parent) {}

QStringList LangDispatcher::languages() const
{
    return languageNames();
}

QString LangDispatcher::activeLanguageName() const
{
    // Numbers count from 1, hence m_active - 1.
    return languageNames().value(m_active - 1);
}

void LangDispatcher::setActiveLanguage(int language)
{
    if (language < 1 || language > languageNames().size()) {
        qWarning(
            "%s: idioma %d inexistente (1 a %d); as janelas continuam em %s.",
            qPrintable(objectName().isEmpty() ? QStringLiteral("LangDispatcher") : objectName()),
            language, int(languageNames().size()), qPrintable(activeLanguageName()));
        return;
    }
    // An unchanged number emits nothing, so translators are not reapplied.
    if (language == m_active)
        return;
    m_active = language;
    Q_EMIT languageChanged(language);
}

LangTranslator::LangTranslator(QObject* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("siLang"));
}

void LangTranslator::setDispatcher(LangDispatcher* dispatcher)
{
    // Connections from the previous dispatcher are cut first, so only one dispatcher drives the
    // translator.
    if (m_dispatcher)
        disconnect(m_dispatcher, nullptr, this, nullptr);
    m_dispatcher = dispatcher;
    if (!dispatcher)
        return;
    connect(dispatcher, &LangDispatcher::languageChanged, this, &LangTranslator::setLanguage);
    setLanguage(dispatcher->activeLanguage());
}

void LangTranslator::addTranslation(const QString& objectName, const char* property,
                                    const QStringList& texts)
{
    m_entries.push_back({objectName, QByteArray(property), texts});
    // Applied at once, so an entry added late still shows the current language.
    apply(m_entries.back());
}

void LangTranslator::setLanguage(int language)
{
    if (language < 1 || language > languageNames().size())
        return;
    m_language = language;
    for (const Entry& e : m_entries)
        apply(e);
}

void LangTranslator::apply(const Entry& entry) const
{
    QObject* target =
        entry.objectName.isEmpty() ? m_window : m_window->findChild<QObject*>(entry.objectName);
    if (!target || entry.texts.isEmpty())
        return;
    // A list shorter than the language number falls back to its first text: {"Sim","Sí"} with
    // language 3 shows "Sim".
    const QString text = entry.texts.value(m_language - 1, entry.texts.front());
    target->setProperty(entry.property.constData(), text);
}

} // namespace norva
