// The texts a user reads outside the lookups' own tables, in the session's
// three languages: the table of messages and labels (patterns with their
// arguments included), warnings whose caption and text share the language,
// the preview window's texts, and Qt's own texts through Qt's translations.

#include "langdispatcher.h"
#include "messagedlg.h"
#include "qtenvironment.h"
#include "qttranslations.h"
#include "tf_preview.h"
#include "usertexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace norva;

namespace {

// The same static-initialisation registration as in the export tests, giving these tests a
// QApplication.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

TEST(UserTexts, EveryLanguageAndPatternsWithTheirArguments)
{
    struct Case
    {
        const char* text;
        int language;
        const char* expected;
    };
    // Language 1 reads Portuguese, 2 Spanish and 3 English. A source text in any of the three is
    // recognised, and patterns keep their numbers ("Page 3 of 12" → "Página 3 de 12").
    const Case cases[] = {
        {"< Todos >", 3, "< All >"},
        {"< Todas >", 2, "< Todas >"},
        {"< All >", 1, "< Todos >"}, // a text in another language is recognised
        {"Informe um Romaneio!", 2, "¡Indique una lista de embarque!"},
        {"Informe um Romaneio!", 3, "Enter a shipping list!"},
        {"Enter a shipping list!", 1, "Informe um Romaneio!"},
        {"Página 3 de 12", 3, "Page 3 of 12"},
        {"Page 3 of 12", 2, "Página 3 de 12"},
        {"Câmara 7 não encontrada ou não cadastrada no sistema.", 3,
         "Chamber 7 not found or not registered in the system."},
        // An argument that looks like a marker stays as it is.
        {"Texto não encontrado: %2 e %1", 3, "Text not found: %2 e %1"},
        {"Texto não encontrado: ", 2, "Texto no encontrado: "},
        // Unknown texts and other numbers stay.
        {"Bovino", 3, "Bovino"},
        {"Informe um Romaneio!", 7, "Informe um Romaneio!"},
        {"", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(userText(QString::fromUtf8(c.text), c.language), QString::fromUtf8(c.expected))
            << c.text << " -> " << c.language;
    EXPECT_TRUE(isKnownUserText(QStringLiteral("Erro no filtro!")));
    // Recognition is exact: without the "!" the text is unknown.
    EXPECT_FALSE(isKnownUserText(QStringLiteral("Erro no filtro")));
}

TEST(UserTexts, WarningsReadInTheCaptionsLanguage)
{
    LangDispatcher dispatcher;
    setMsgDlgDispatcher(&dispatcher);
    // The module's own warning texts, as the code writes them.
    const QStringList warnings = {
        QStringLiteral("Romaneio não encontrado ou não cadastrado no sistema!"),
        QStringLiteral("Mix de Produto não encontrado ou não cadastrado no sistema!"),
        QStringLiteral("Destino não encontrado ou não cadastrado no sistema!"),
        QStringLiteral("Informe um Romaneio!"),
        QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
        QStringLiteral("Erro no filtro!"),
        QStringLiteral("'12x' não é um valor inteiro válido."),
    };
    struct Expected
    {
        int language;
        const char* caption;
    };
    for (const Expected& e :
         {Expected{1, "Aviso"}, Expected{2, "Advertencia"}, Expected{3, "Warning"}}) {
        dispatcher.setActiveLanguage(e.language);
        for (const QString& text : warnings) {
            // The box is only created, never shown; unique_ptr deletes it.
            std::unique_ptr<QMessageBox> box(
                createMessageDlg(text, MsgDlgType::Warning, {MsgDlgBtn::OK}));
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8(e.caption));
            // Portuguese is the language the code writes in, so only language 1 leaves the text
            // unchanged.
            if (e.language == 1) {
                EXPECT_EQ(box->text(), text);
            } else {
                EXPECT_NE(box->text(), text) << e.language << " " << text.toStdString();
            }
            EXPECT_EQ(box->text(), userText(text, e.language));
        }
    }
    setMsgDlgDispatcher(nullptr);
}

// Every text a user reads in a window, by object and property.
std::map<QString, QString> readableTexts(QWidget& w)
{
    // Keys are "objectName.property", e.g. "B_Sair.toolTip". Objects without a name are skipped,
    // so two windows are compared key by key.
    std::map<QString, QString> texts;
    texts[QStringLiteral("windowTitle")] = w.windowTitle();
    for (QObject* o : w.findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (name.isEmpty())
            continue;
        // Buttons, labels and combo boxes are widgets too, so they are tested before the QWidget
        // fallback, which records only the tooltip. QAction is not a widget.
        if (auto* b = qobject_cast<QAbstractButton*>(o)) {
            texts[name + QStringLiteral(".text")] = b->text();
            texts[name + QStringLiteral(".toolTip")] = b->toolTip();
        } else if (auto* l = qobject_cast<QLabel*>(o)) {
            texts[name + QStringLiteral(".text")] = l->text();
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            texts[name + QStringLiteral(".text")] = a->text();
        } else if (auto* c = qobject_cast<QComboBox*>(o)) {
            for (int i = 0; i < c->count(); ++i)
                texts[name + QStringLiteral(".item") + QString::number(i)] = c->itemText(i);
            texts[name + QStringLiteral(".toolTip")] = c->toolTip();
        } else if (auto* e = qobject_cast<QWidget*>(o)) {
            texts[name + QStringLiteral(".toolTip")] = e->toolTip();
        }
    }
    // Empty values are dropped, so a property empty in both languages is never compared. erase
    // returns the next iterator, which keeps the loop valid.
    for (auto it = texts.begin(); it != texts.end();)
        it = it->second.isEmpty() ? texts.erase(it) : std::next(it);
    return texts;
}

TEST(UserTexts, ThePreviewFollowsTheSessionsLanguage)
{
    LangDispatcher dispatcher;
    setMsgDlgDispatcher(&dispatcher);
    std::map<QString, QString> portuguese;
    {
        // This preview is built before any setActiveLanguage call; the "Visualização" title
        // confirms it is in Portuguese.
        TF_Preview preview;
        portuguese = readableTexts(preview);
        EXPECT_EQ(preview.windowTitle(), "Visualização");
    }
    // Texts that read the same in Portuguese and the other language, and
    // those that are no words (percentages, the status line's dots).
    const QStringList sameInSpanish = {"&Imprime", "Imprime", "Página anterior", "Última página",
                                       "Zoom"};
    const QStringList sameInEnglish = {"Zoom"};
    // A text counts as having no words when it contains no letter from A–Z, a–z or the range À–ú.
    auto noWords = [](const QString& t) {
        return !t.contains(QRegularExpression(QStringLiteral("[A-Za-zÀ-ú]")));
    };
    for (int language : {2, 3}) {
        dispatcher.setActiveLanguage(language);
        TF_Preview preview;
        const std::map<QString, QString> shown = readableTexts(preview);
        const QStringList& same = language == 2 ? sameInSpanish : sameInEnglish;
        for (const auto& [key, text] : shown) {
            const auto pt = portuguese.find(key);
            // Only keys present in both windows are compared. A wordy text left unchanged must be
            // in that language's list of texts that read the same.
            if (pt != portuguese.end() && pt->second == text && !noWords(text)) {
                EXPECT_TRUE(same.contains(text)) << language << ": " << key.toStdString()
                                                 << " stays \"" << text.toStdString() << "\"";
            }
        }
    }
    setMsgDlgDispatcher(nullptr);
}

TEST(QtTexts, QtsOwnDialogsAndMenusFollowTheLanguage)
{
    for (int language : {1, 2, 3})
        EXPECT_TRUE(QFileInfo::exists(QtTranslations::fileFor(language)))
            << QtTranslations::fileFor(language).toStdString()
            << " (Debian package qt6-translations-l10n)";
    QtTranslations qt;
    struct Case
    {
        int language;
        const char* undo;    // the edit field's context menu
        const char* print;   // the print dialog's button
        const char* january; // the calendar's month name
    };
    const Case cases[] = {
        {2, "&Deshacer", "Imprimir", "enero"},
        {1, "&Desfazer", "Imprimir", "janeiro"},
        {3, "&Undo", "Print", "january"},
    };
    for (const Case& c : cases) {
        qt.activate(c.language);
        // Qt's English file holds next to nothing: its texts are English already.
        if (c.language != 3) {
            EXPECT_TRUE(qt.isInstalled()) << c.language;
        }
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (QAction* a : menu->actions())
            items << a->text().section(u'\t', 0, 0);
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.undo)))
            << c.language << ": " << items.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QString::fromUtf8(c.print));
        QCalendarWidget calendar;
        EXPECT_EQ(calendar.locale().standaloneMonthName(1).toLower(), QString::fromUtf8(c.january));
    }
    // Language 1 is restored, so later tests see Portuguese Qt texts.
    qt.activate(1);
}

} // namespace
