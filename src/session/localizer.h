#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <vector>

namespace norva {

// Translates the built-in texts of the widget kit: Qt's own texts (message
// box buttons, the line edit's context menu, ...) and those of the module's
// widgets (the date edit's calendar, the grid's empty text), which ask for
// them through QCoreApplication::translate. The translations come from a
// file of one section per language (see docs/module.md); while the localizer
// is active it is installed on the application.
class Localizer : public QTranslator
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive)
    Q_PROPERTY(QStringList languages READ languages)
    Q_PROPERTY(int languageIndex READ languageIndex)
public:
    explicit Localizer(QObject* parent = nullptr);
    ~Localizer() override;

    // Replaces the translations by those of the file; raises
    // std::runtime_error, leaving nothing loaded, when the file cannot be read
    // or is not in the format.
    void loadFromFile(const QString& path);
    // The same for a text already read; origin names it in messages.
    void loadFromText(const QString& text, const QString& origin);

    QStringList languages() const;
    int languageIndex() const { return m_index; }
    // Selects a language by its index, counted from 0 and limited to the
    // languages loaded.
    void setLanguageIndex(int index);

    bool isActive() const { return m_active; }
    // Installs the localizer on the application (or removes it). Without
    // languages it stays inactive.
    void setActive(bool active);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override;

private:
    struct Language
    {
        QString name;
        QHash<QString, QString> texts; // key: context, '\x1f', source [, '\x1f', disambiguation]
    };
    std::vector<Language> m_languages;
    int m_index = 0;
    bool m_active = false;
};

} // namespace norva
