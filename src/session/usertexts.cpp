/*
 * Translates the module's user-facing texts among Portuguese, Spanish and English using one fixed
 * table of three-column entries. A lookup first tries every entry's Portuguese column, then every
 * Spanish one, then every English one, and the first entry that matches gives its text in the
 * wanted language. Texts with %1-style markers are compiled into anchored regular expressions, so
 * the arguments are lifted from the shown text and placed by number into the other language's
 * pattern. The session's language comes from the data module's dispatcher when that module exists.
 */
#include "usertexts.h"

#include "datamodule.h"
#include "langdispatcher.h"

#include <QRegularExpression>
#include <vector>

namespace norva {

namespace {

// One text in its three languages; the columns of an entry use the same %N markers, which is what
// lets arguments move from one column to another.
struct Entry
{
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

// Every text of the module's messages, labels and status lines that does not
// belong to one window's own table.
const Entry kTexts[] = {
    // Labels of a code field that holds 0 ("all").
    {u"< Todos >", u"< Todos >", u"< All >"},
    {u"< Todas >", u"< Todas >", u"< All >"},
    {u"<Todas>", u"<Todas>", u"<All>"},
    // Warnings of the report window and its filters.
    {u"Romaneio não encontrado ou não cadastrado no sistema!",
     u"¡Lista de embarque no encontrada o no registrada en el sistema!",
     u"Shipping list not found or not registered in the system!"},
    {u"Mix de Produto não encontrado ou não cadastrado no sistema!",
     u"¡Mix de producto no encontrado o no registrado en el sistema!",
     u"Product mix not found or not registered in the system!"},
    {u"Destino não encontrado ou não cadastrado no sistema!",
     u"¡Destino no encontrado o no registrado en el sistema!",
     u"Destination not found or not registered in the system!"},
    {u"Informe um Romaneio!", u"¡Indique una lista de embarque!", u"Enter a shipping list!"},
    {u"Câmara %1 não encontrada ou não cadastrada no sistema.",
     u"Cámara %1 no encontrada o no registrada en el sistema.",
     u"Chamber %1 not found or not registered in the system."},
    {u"'%1' não é um valor inteiro válido.", u"'%1' no es un valor entero válido.",
     u"'%1' is not a valid whole number."},
    {u"Data/hora do servidor é muito diferente do computador local.",
     u"La fecha/hora del servidor es muy diferente de la del equipo local.",
     u"The server's date and time are very different from this computer's."},
    // The lookup dialogs.
    {u"Informe uma das situações, \"Ativo\" ou \"Inativo\" !",
     u"¡Indique una de las situaciones, \"Activo\" o \"Inactivo\"!",
     u"Choose one of the situations, \"Active\" or \"Inactive\"!"},
    {u"Erro no filtro!", u"¡Error en el filtro!", u"Filter error!"},
    // The preview and its page viewer.
    {u"Página %1 de %2", u"Página %1 de %2", u"Page %1 of %2"},
    {u"Calculando página %1...", u"Calculando página %1...", u"Working out page %1..."},
    {u"Texto não encontrado: %1", u"Texto no encontrado: %1", u"Text not found: %1"},
    {u"Localizar:", u"Buscar:", u"Find:"},
    {u"Anterior (Shift+F3)", u"Anterior (Mayús+F3)", u"Previous (Shift+F3)"},
    {u"Próxima (F3)", u"Siguiente (F3)", u"Next (F3)"},
    {u"Fechar a pesquisa", u"Cerrar la búsqueda", u"Close the search"},
    // The module's application object.
    {u"Erro desconhecido.", u"Error desconocido.", u"Unknown error."},
};

// Languages 2 and 3 pick Spanish and English; 1 and any other number fall back to Portuguese, so
// an unknown language still yields a text.
const char16_t* column(const Entry& e, int language)
{
    switch (language) {
    case 2:
        return e.es;
    case 3:
        return e.en;
    default:
        return e.pt;
    }
}

// A pattern with %1... as a regular expression that captures the arguments
// in the order they appear, and the argument number of each capture.
struct Pattern
{
    QRegularExpression re;
    std::vector<int> argumentOrder;
};

// Builds ^literal(.*?)literal...$ with the literal pieces escaped: "Página %1 de %2" becomes
// ^Página (.*?) de (.*?)$ with argumentOrder {1, 2}. Only one digit follows %, so %10 reads as %1
// followed by 0. Dots match newlines, so an argument may span lines.
Pattern compile(const QString& pattern)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d)"));
    Pattern p;
    QString re = QStringLiteral("^");
    qsizetype at = 0;
    for (auto it = marker.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        re += QRegularExpression::escape(pattern.mid(at, m.capturedStart() - at));
        re += QStringLiteral("(.*?)");
        p.argumentOrder.push_back(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    re += QRegularExpression::escape(pattern.mid(at)) + QStringLiteral("$");
    p.re = QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption);
    return p;
}

// The text in the language when it matches the entry's text in `from`.
bool translateFrom(const Entry& e, int from, const QString& text, int language, QString& out)
{
    const QString source = QString::fromUtf16(column(e, from));
    const QString target = QString::fromUtf16(column(e, language));
    // A text without markers must equal the source exactly, with no trimming or case folding.
    if (!source.contains(u'%')) {
        if (text != source)
            return false;
        out = target;
        return true;
    }
    // With markers the whole text must match the anchored pattern; English "Page 3 of 7" captures
    // 3 and 7, and the Portuguese target then becomes "Página 3 de 7".
    const Pattern p = compile(source);
    const QRegularExpressionMatch m = p.re.match(text);
    if (!m.hasMatch())
        return false;
    QString result = target;
    // Replaced in one pass, so that an argument holding "%2" stays as it is.
    static const QRegularExpression marker(QStringLiteral("%(\\d)"));
    QString filled;
    qsizetype at = 0;
    for (auto it = marker.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch a = it.next();
        filled += result.mid(at, a.capturedStart() - at);
        const int n = a.captured(1).toInt();
        QString value = a.captured(0);
        // A marker whose number the source never captured is copied as written; when the source
        // repeats a number, its last capture wins.
        for (size_t i = 0; i < p.argumentOrder.size(); ++i)
            if (p.argumentOrder[i] == n)
                value = m.captured(int(i) + 1);
        filled += value;
        at = a.capturedEnd();
    }
    out = filled + result.mid(at);
    return true;
}

} // namespace

// DataModule_Library may be null when no session module exists, and then Portuguese (1) is used.
int sessionLanguage()
{
    if (DataModule_Library)
        return DataModule_Library->siLangDispatcher_Main->activeLanguage();
    return 1;
}

QString userText(const QString& text, int language)
{
    if (text.isEmpty())
        return text;
    for (int from : {1, 2, 3})
        for (const Entry& e : kTexts) {
            QString out;
            if (translateFrom(e, from, text, language, out))
                return out;
        }
    return text;
}

QString userText(const QString& text)
{
    return userText(text, sessionLanguage());
}

// Runs the same search as userText with Portuguese as target only to learn whether some entry
// matches; the translated text is thrown away.
bool isKnownUserText(const QString& text)
{
    for (int from : {1, 2, 3})
        for (const Entry& e : kTexts) {
            QString out;
            if (translateFrom(e, from, text, 1, out))
                return true;
        }
    return false;
}

} // namespace norva
