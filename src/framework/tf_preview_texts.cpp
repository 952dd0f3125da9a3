/*
 * Builds the preview window's three-language table of texts and keeps in step the texts that the
 * translator does not reach by object name. addPreviewTexts registers every kTexts row on a new
 * LangTranslator whose parent is the window and sets it to the language msgDlgLanguage returns. It
 * then renames the zoom list's named items and calls translateWidgetTexts for that same language.
 * Language code 2 selects Spanish, 3 English, and any other value Portuguese.
 */
#include "tf_preview_texts.h"

#include "langdispatcher.h"
#include "messagedlg.h"

#include <QComboBox>

namespace norva {

namespace {

// One row of a table: the object to change, found by name (the row with an empty name carries the
// window title), the Qt property to set, and its text in Portuguese, Spanish and English as UTF-16
// literals.
struct Text
{
    const char* objectName;
    const char* property;
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

// Object names are turned into QStrings with fromLatin1, so they must stay plain ASCII to match
// the widgets' names.
const Text kTexts[] = {
    {"", "windowTitle", u"Visualização", u"Vista previa", u"Preview"},
    {"B_Sair", "text", u"&Sair", u"&Salir", u"E&xit"},
    {"B_Sair", "toolTip", u"Fechar a janela", u"Cerrar la ventana", u"Close the window"},
    {"B_Imprime", "text", u"&Imprime", u"&Imprime", u"&Print"},
    {"B_Imprime", "toolTip", u"Imprimir o relatório", u"Imprimir el informe", u"Print the report"},
    {"Label2", "text", u"Paginação", u"Paginación", u"Pages"},
    {"SpeedButton3", "toolTip", u"Primeira página", u"Primera página", u"First page"},
    {"SpeedButton4", "toolTip", u"Página anterior", u"Página anterior", u"Previous page"},
    {"SpeedButton5", "toolTip", u"Próxima página", u"Página siguiente", u"Next page"},
    {"SpeedButton6", "toolTip", u"Última página", u"Última página", u"Last page"},
    {"NumEdit1", "toolTip", u"Ir para a página ...", u"Ir a la página ...", u"Go to page ..."},
    {"Label3", "text", u"Zoom", u"Zoom", u"Zoom"},
    {"AdrockComboBox1", "toolTip", u"Zoom", u"Zoom", u"Zoom"},
    {"Imprime1", "text", u"Imprime", u"Imprime", u"Print"},
    {"Irparapgina1", "text", u"Ir para página ...", u"Ir a la página ...", u"Go to page ..."},
    {"Zoom1", "text", u"Zoom", u"Zoom", u"Zoom"},
    {"Sair1", "text", u"Sair", u"Salir", u"Exit"},
};

// The zoom list's named items; the percentages read the same everywhere.
const Text kZoomItems[] = {
    {"", "", u"Largura da Página", u"Ancho de página", u"Page Width"},
    {"", "", u"Página Inteira", u"Página completa", u"Whole Page"},
    {"", "", u"Tamanho Normal", u"Tamaño normal", u"Normal Size"},
};

// Example: language 2 returns the Spanish column and 3 the English one; 1, 0, or any unexpected
// code falls through to Portuguese.
QString column(const Text& t, int language)
{
    return QString::fromUtf16(language == 2 ? t.es : language == 3 ? t.en : t.pt);
}

// Without a combo box named AdrockComboBox1, nothing is renamed.
void translateZoomList(QWidget* preview, int language)
{
    auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("AdrockComboBox1"));
    if (!zoom)
        return;
    // Each item is compared with all three languages of every named entry, so the list can be
    // retranslated from whatever language it shows now. Example: an item reading "Ancho de página"
    // equals the Spanish column of the first row and becomes "Page Width" for language 3.
    // Percentage items match no row and keep their text.
    for (int i = 0; i < zoom->count(); ++i)
        for (const Text& t : kZoomItems)
            for (int from : {1, 2, 3})
                if (zoom->itemText(i) == column(t, from))
                    zoom->setItemText(i, column(t, language));
}

} // namespace

LangTranslator* addPreviewTexts(QWidget* preview)
{
    auto* translator = new LangTranslator(preview);
    translator->setObjectName(QStringLiteral("siLang_F_Preview"));
    for (const Text& t : kTexts)
        translator->addTranslation(
            QString::fromLatin1(t.objectName), t.property,
            {QString::fromUtf16(t.pt), QString::fromUtf16(t.es), QString::fromUtf16(t.en)});
    // The texts outside the translator's table; the lambda is called once below with the starting
    // language.
    auto follow = [preview](int language) {
        translateZoomList(preview, language);
        // The page viewer's find bar and other texts of the module's table.
        translateWidgetTexts(preview, language);
    };
    const int language = msgDlgLanguage();
    translator->setLanguage(language);
    follow(language);
    return translator;
}

} // namespace norva
