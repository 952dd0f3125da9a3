/*
 * Reads a translation file of bracketed language sections, whose lines have the form
 * context|source[|disambiguation]=text, into one hash per language. While installed on the
 * application, it answers Qt's translate requests from the selected section. A reload removes the
 * translator and clears the languages before parsing, then replaces them only after a complete
 * parse, reinstalling the translator if it had been active. setLanguageIndex and setActive
 * reinstall it so that widgets receive the language-change event.
 */
#include "localizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

namespace norva {

namespace {

// Joins the key parts. translate builds its lookup keys through the same keyOf, so both sides
// match.
constexpr QChar kKeySeparator = u'\x1f';

[[noreturn]] void fail(const QString& origin, const QString& why)
{
    throw std::runtime_error(QStringLiteral("Não foi possível ler o arquivo de tradução \"%1\": %2")
                                 .arg(origin, why)
                                 .toStdString());
}

// Index of the first occurrence of c in s that is not escaped with a
// backslash, or -1.
qsizetype unescapedIndex(const QString& s, QChar c, qsizetype from = 0)
{
    for (qsizetype i = from; i < s.size(); ++i) {
        // A backslash skips the next character, so an escaped = is not a separator, while a =
        // after an escaped backslash is. In "a\\=b", whose characters are a, two backslashes, =
        // and b, the = at index 3 is found.
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == c)
            return i;
    }
    return -1;
}

// Resolves \\, \n, \t, \=, \| and \; ; any other backslash stays as written.
QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (s[i] != u'\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[i + 1];
        if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'\\' || n == u'=' || n == u'|' || n == u';')
            out += n;
        else {
            // An unknown escape keeps its backslash, and the next character is handled on its own
            // turn, so "\x" stays "\x".
            out += s[i];
            continue;
        }
        ++i;
    }
    return out;
}

QString keyOf(const QString& context, const QString& source, const QString& disambiguation = {})
{
    QString k = context + kKeySeparator + source;
    // An empty disambiguation adds no part, so it matches the plain context and source key.
    if (!disambiguation.isEmpty())
        k += kKeySeparator + disambiguation;
    return k;
}

} // namespace

Localizer::Localizer(QObject* parent) : QTranslator(parent) {}

Localizer::~Localizer()
{
    setActive(false);
}

void Localizer::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(path, f.errorString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail(path, f.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail(path, QStringLiteral("o texto não está em UTF-8"));
    loadFromText(text, path);
}

void Localizer::loadFromText(const QString& text, const QString& origin)
{
    // If fail() throws during parsing, the translator is left empty and inactive. Only a complete
    // parse restores the earlier active state.
    const bool wasActive = m_active;
    setActive(false);
    m_languages.clear();
    m_index = 0;

    std::vector<Language> languages;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // A byte-order mark is stripped only from the first line.
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Leading blanks are ignored; everything else is taken as written.
        qsizetype start = 0;
        while (start < line.size() && line[start].isSpace())
            ++start;
        line = line.mid(start);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const QString where = QStringLiteral("linha %1").arg(n + 1);
        if (line.startsWith(u'[')) {
            // Section names are trimmed inside the brackets, so "[ Português ]" gives "Português".
            // "[]" fails the size check.
            const QString name = line.trimmed();
            if (!name.endsWith(u']') || name.size() < 3)
                fail(origin, where + QStringLiteral(": seção de idioma inválida"));
            languages.push_back({name.mid(1, name.size() - 2).trimmed(), {}});
            continue;
        }
        if (languages.empty())
            fail(origin, where + QStringLiteral(": texto fora de uma seção de idioma"));
        const qsizetype eq = unescapedIndex(line, u'=');
        if (eq < 0)
            fail(origin, where + QStringLiteral(": falta \"=\""));
        const QString key = line.left(eq);
        const qsizetype bar = unescapedIndex(key, u'|');
        // A bar at position 0 means an empty context, which is rejected like a missing bar.
        if (bar <= 0)
            fail(origin, where + QStringLiteral(": a chave deve ser contexto|texto"));
        // A second unescaped bar splits off the disambiguation; any further bars stay inside it.
        const qsizetype bar2 = unescapedIndex(key, u'|', bar + 1);
        const QString context = unescape(key.left(bar));
        const QString source =
            unescape(bar2 < 0 ? key.mid(bar + 1) : key.mid(bar + 1, bar2 - bar - 1));
        const QString disambiguation = bar2 < 0 ? QString() : unescape(key.mid(bar2 + 1));
        // A repeated key within one section replaces the earlier text.
        languages.back().texts.insert(keyOf(context, source, disambiguation),
                                      unescape(line.mid(eq + 1)));
    }
    m_languages = std::move(languages);
    if (wasActive)
        setActive(true);
}

QStringList Localizer::languages() const
{
    QStringList names;
    for (const Language& l : m_languages)
        names << l.name;
    return names;
}

void Localizer::setLanguageIndex(int index)
{
    const int last = int(m_languages.size()) - 1;
    // Clamped to the loaded sections: with 3 languages, 5 becomes 2 and -1 becomes 0; with none,
    // the index is 0.
    m_index = qBound(0, index, qMax(0, last));
    if (m_active) {
        // Widgets retranslate on the language-change event of a new install.
        setActive(false);
        setActive(true);
    }
}

void Localizer::setActive(bool active)
{
    // With no languages, a request to activate becomes a request to deactivate.
    if (active && m_languages.empty())
        active = false;
    if (active == m_active)
        return;
    m_active = active;
    // Without an application object only the flag changes, and installation waits for a later
    // change of the flag.
    if (!QCoreApplication::instance())
        return;
    if (active)
        QCoreApplication::installTranslator(this);
    else
        QCoreApplication::removeTranslator(this);
}

QString Localizer::translate(const char* context, const char* sourceText,
                             const char* disambiguation, int n) const
{
    Q_UNUSED(n);
    // An empty result tells Qt the text is not found here, so other translators or the source text
    // are used.
    if (!m_active || m_languages.empty() || !context || !sourceText)
        return {};
    const auto& texts = m_languages[size_t(m_index)].texts;
    const QString ctx = QString::fromUtf8(context);
    const QString src = QString::fromUtf8(sourceText);
    // A lookup with disambiguation falls back to the key without it.
    if (disambiguation && *disambiguation) {
        const auto it = texts.constFind(keyOf(ctx, src, QString::fromUtf8(disambiguation)));
        if (it != texts.constEnd())
            return *it;
    }
    return texts.value(keyOf(ctx, src));
}

bool Localizer::isEmpty() const
{
    return m_languages.empty();
}

} // namespace norva
