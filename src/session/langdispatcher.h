#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

namespace norva {

// The module's language switch: languages numbered from 1 ("Portuguese",
// "Spanish", "English"). Every translator bound to it follows the active
// language as soon as it changes.
class LangDispatcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
    Q_PROPERTY(QStringList languages READ languages CONSTANT)
public:
    explicit LangDispatcher(QObject* parent = nullptr);

    QStringList languages() const;
    int activeLanguage() const { return m_active; }
    QString activeLanguageName() const;

    // A number outside 1 to languages().size() leaves the active language as
    // it is and is reported as a warning on standard error.
    void setActiveLanguage(int language);

Q_SIGNALS:
    void languageChanged(int language);

private:
    int m_active = 1;
};

// The translation table of one window: for each text, the object (by object
// name; empty for the window itself), its property and one text per language
// of the dispatcher. It applies the column of the active language to the
// window whenever the language changes.
class LangTranslator : public QObject
{
    Q_OBJECT
public:
    // window is translated and owns the translator.
    explicit LangTranslator(QObject* window);

    // Follows dispatcher (null: none), applying its active language at once.
    void setDispatcher(LangDispatcher* dispatcher);
    LangDispatcher* dispatcher() const { return m_dispatcher; }

    // texts: one per language, in the dispatcher's order (Portuguese,
    // Spanish, English). A missing column falls back to the first.
    void addTranslation(const QString& objectName, const char* property, const QStringList& texts);

    int language() const { return m_language; }
    // Applies the texts of language (from 1); other numbers are ignored.
    void setLanguage(int language);

private:
    struct Entry
    {
        QString objectName;
        QByteArray property;
        QStringList texts;
    };
    void apply(const Entry& entry) const;

    QObject* m_window;
    QPointer<LangDispatcher> m_dispatcher;
    std::vector<Entry> m_entries;
    int m_language = 1;
};

} // namespace norva
