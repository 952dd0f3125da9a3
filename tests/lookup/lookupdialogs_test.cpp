// What the four lookup dialogs share, on both backends, driven with QTest
// keys and clicks on the offscreen platform: the grid's column widths, where
// the focus goes after a search and with Tab, disabled buttons, and the texts
// in the session's three languages (with a picture of each dialog in each).

#include "langdispatcher.h"
#include "lookupdialogtest.h"
#include "messagedlg.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal.h"
#include "tf_pesquisaglobal2.h"
#include "tf_pesquisaglobal5.h"
#include "tf_pesquisaglobal5report.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <map>

using namespace norva;
using norva::test::LookupDialogTest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

const QString kFamilies = QStringLiteral(
    "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA "
    "ORDER BY CODIGO_FAMILIA");
const QString kFamiliesActive =
    QStringLiteral("SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\", ATIVO FROM "
                   "NORVA_PCP.FAMILIA ORDER BY CODIGO_FAMILIA");
const QString kFamiliesWordSearch = QStringLiteral(
    "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA "
    "WHERE UPPER(DESCRICAO) LIKE :WordSearch ORDER BY CODIGO_FAMILIA");

enum class Which
{
    Single,   // TF_PesquisaGlobal5
    Multiple, // TF_PesquisaGlobal5Report
    Word,     // TF_PesquisaGlobal2
    Basic     // TF_PesquisaGlobal
};

const char* nameOf(Which w)
{
    switch (w) {
    case Which::Single:
        return "TF_PesquisaGlobal5";
    case Which::Multiple:
        return "TF_PesquisaGlobal5Report";
    case Which::Word:
        return "TF_PesquisaGlobal2";
    case Which::Basic:
        return "TF_PesquisaGlobal";
    }
    return "";
}

const Which kAll[] = {Which::Single, Which::Multiple, Which::Word, Which::Basic};

class LookupDialogs : public LookupDialogTest
{
protected:
    void SetUp() override
    {
        LookupDialogTest::SetUp();
        // Two products that differ only at the end of a long description.
        addFamilies({{7, "Músculo dianteiro bovino sem osso embalado a vácuo resfriado", 1},
                     {8, "Músculo dianteiro bovino sem osso embalado a vácuo congelado", 1}});
        TF_PesquisaGlobal5Report::setMessageFunction(
            [this](QWidget*, const QString& text) { messages << text; });
        setMsgDlgDispatcher(&dispatcher);
    }
    void TearDown() override
    {
        setMsgDlgDispatcher(nullptr);
        TF_PesquisaGlobal5Report::setMessageFunction({});
        LookupDialogTest::TearDown();
    }

    lookup::LookupDialogBase& dialog(Which w)
    {
        switch (w) {
        case Which::Single:
            return single;
        case Which::Multiple:
            return multiple;
        case Which::Word:
            return word;
        case Which::Basic:
            break;
        }
        return basic;
    }

    // Opens the dialog with the families and runs `during` while it shows;
    // the result as text ("" for Null or nothing).
    QString open(Which w, const std::function<void()>& during)
    {
        switch (w) {
        case Which::Single:
            return whileOpen(single, during,
                             [&] { return single.Open(kFamilies, 1, 2, 3, pgWordSearch); })
                .toString();
        case Which::Multiple: {
            multiple.parametrosPesquisa.Sql = kFamiliesActive;
            const auto keys = whileOpen(multiple, during, [&] { return multiple.Open(); });
            return keys && !keys->isEmpty() ? keys->first() : QString();
        }
        case Which::Word:
            return whileOpen(word, during,
                             [&] { return word.Open(kFamilies, 1, 2, 1, pgWordSearch); })
                .toString();
        case Which::Basic:
            break;
        }
        basic.Query->setSqlText(kFamiliesWordSearch);
        basic.ResultField = 1;
        basic.WordSearch = true;
        return whileOpen(basic, during, [&] { return basic.Open(); }).toString();
    }

    // Types the text into the search box with the keyboard and presses Enter.
    static void typeAndSearch(lookup::LookupDialogBase& d, const char* text)
    {
        d.Word_Search->setFocus();
        d.Word_Search->selectAll();
        QTest::keyClick(d.Word_Search, Qt::Key_Backspace);
        QTest::keyClicks(d.Word_Search, QString::fromLatin1(text));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        QApplication::processEvents();
    }

    LangDispatcher dispatcher;
    QStringList messages;
    TF_PesquisaGlobal5 single;
    TF_PesquisaGlobal5Report multiple;
    TF_PesquisaGlobal2 word;
    TF_PesquisaGlobal basic;
};

TEST_P(LookupDialogs, LastColumnStretchesAndTheOthersFitTheirContents)
{
    for (Which w : kAll) {
        lookup::LookupDialogBase& d = dialog(w);
        open(w, [&] {
            typeAndSearch(d, "sculo");
            QApplication::processEvents();
            QTableView* grid = d.DBGrid1;
            QHeaderView* titles = grid->horizontalHeader();
            ASSERT_GE(d.DataSource1->rowCount(), 2) << nameOf(w);
            const int last = d.DataSource1->columnCount() - 1;
            // The last column reaches the grid's right edge.
            EXPECT_EQ(titles->sectionViewportPosition(last) + titles->sectionSize(last),
                      grid->viewport()->width())
                << nameOf(w);
            // No cell is cut: "resfriado" and "congelado" both show.
            for (int c = 0; c <= last; ++c)
                for (int r = 0; r < d.DataSource1->rowCount(); ++r)
                    EXPECT_GE(titles->sectionSize(c),
                              grid->sizeHintForIndex(d.DataSource1->index(r, c)).width())
                        << nameOf(w) << " row " << r << " column " << c;
            // The code column fits its contents, far narrower than the grid.
            EXPECT_LT(titles->sectionSize(0), grid->viewport()->width() / 2) << nameOf(w);
            screenshot(&d, QStringLiteral("columns_") + QString::fromLatin1(nameOf(w)));
        });
    }
}

TEST_P(LookupDialogs, NothingFoundKeepsTheFocusInTheSearchTextAndTabGoesToTheGrid)
{
    for (Which w : kAll) {
        lookup::LookupDialogBase& d = dialog(w);
        const QString result = open(w, [&] {
            typeAndSearch(d, "zzz");
            EXPECT_TRUE(d.isVisible()) << nameOf(w);
            EXPECT_EQ(d.DataSource1->rowCount(), 0) << nameOf(w);
            EXPECT_TRUE(d.Word_Search->hasFocus()) << nameOf(w);
            // Typing goes on in the search text; Enter searches again.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("q"));
            EXPECT_EQ(d.Word_Search->text(), "zzzq") << nameOf(w);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible()) << nameOf(w);
            EXPECT_TRUE(d.Word_Search->hasFocus()) << nameOf(w);

            // Tab goes from the search text to the grid; an arrow key there
            // moves in the grid and leaves the case choice alone.
            typeAndSearch(d, "o");
            d.Word_Search->setFocus();
            QTest::keyClick(d.Word_Search, Qt::Key_Tab);
            EXPECT_TRUE(d.DBGrid1->hasFocus()) << nameOf(w);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            if (d.RadioMaiuscula) {
                EXPECT_TRUE(d.RadioMaiuscula->isChecked()) << nameOf(w);
            }
            EXPECT_TRUE(d.isVisible()) << nameOf(w);
            d.B_Cancela->click();
        });
        EXPECT_TRUE(result.isEmpty()) << nameOf(w);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(LookupDialogs, ATickBoxChangeSearchesButNeverConfirms)
{
    // Only one family matches "su", an inactive one: each change of the tick
    // boxes lists it, and the dialog waits for the user.
    const QString key = open(Which::Multiple, [&] {
        typeAndSearch(multiple, "su");
        EXPECT_EQ(multiple.DataSource1->rowCount(), 0); // only active ones at first
        EXPECT_TRUE(multiple.Word_Search->hasFocus());
        QTest::mouseClick(multiple.chkInativos, Qt::LeftButton);
        EXPECT_TRUE(multiple.isVisible());
        EXPECT_EQ(multiple.DataSource1->rowCount(), 1);
        QTest::mouseClick(multiple.chkAtivos, Qt::LeftButton); // only the inactive one
        EXPECT_TRUE(multiple.isVisible());
        EXPECT_EQ(multiple.DataSource1->rowCount(), 1);
        EXPECT_TRUE(multiple.isInactiveRow(0));
        QTest::mouseClick(multiple.chkInativos, Qt::LeftButton); // neither: the message
        EXPECT_EQ(messages.size(), 1);
        EXPECT_TRUE(multiple.isVisible());
        QTest::mouseClick(multiple.chkInativos, Qt::LeftButton);
        EXPECT_TRUE(multiple.isVisible());
        // The user's own search with one row still confirms it.
        typeAndSearch(multiple, "su");
        EXPECT_FALSE(multiple.isVisible());
    });
    EXPECT_EQ(key, "6");
}

TEST_P(LookupDialogs, DisabledButtonsLookDisabled)
{
    for (Which w : {Which::Single, Which::Multiple}) {
        lookup::LookupDialogBase& d = dialog(w);
        open(w, [&] {
            d.Word_Search->clear();
            ASSERT_FALSE(d.B_Localiza->isEnabled());
            const QImage disabled = d.B_Localiza->grab().toImage();
            const QColor disabledText =
                d.B_Localiza->palette().color(QPalette::Disabled, QPalette::ButtonText);
            QTest::keyClicks(d.Word_Search, QStringLiteral("x"));
            ASSERT_TRUE(d.B_Localiza->isEnabled());
            const QImage enabled = d.B_Localiza->grab().toImage();
            const QColor enabledText =
                d.B_Localiza->palette().color(QPalette::Active, QPalette::ButtonText);
            EXPECT_NE(disabled, enabled) << nameOf(w);
            EXPECT_EQ(enabledText, QColor(0, 0, 128)) << nameOf(w);
            EXPECT_NE(disabledText, enabledText) << nameOf(w);
            // The greyed text is lighter than the navy one.
            EXPECT_GT(qGray(disabledText.rgb()), qGray(enabledText.rgb())) << nameOf(w);
        });
    }
}

// Every text a user reads in the dialog, by object and property. Column
// names (the field list, the grid's titles) come from the caller's query.
std::map<QString, QString> readableTexts(QDialog& d)
{
    std::map<QString, QString> texts;
    texts[QStringLiteral("windowTitle")] = d.windowTitle();
    for (QObject* o : d.findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (name.isEmpty() || name == u"ComboBox1")
            continue;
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
        }
    }
    for (auto it = texts.begin(); it != texts.end();)
        it = it->second.isEmpty() ? texts.erase(it) : std::next(it);
    return texts;
}

TEST_P(LookupDialogs, EveryTextFollowsTheSessionsLanguage)
{
    const QString shots = qEnvironmentVariable("NORVA_LOOKUP_SHOTS", QDir::tempPath());
    QDir().mkpath(shots);
    // Texts that read the same in Portuguese and in the other language.
    const QStringList sameInSpanish = {"&OK", "OK", "=", "<", "<=", ">", ">=", "<>", "Mi&núsculas"};
    const QStringList sameInEnglish = {"&OK", "OK", "=", "<", "<=", ">", ">=", "<>"};
    const char* const languages[] = {"pt", "es", "en"};
    for (Which w : kAll) {
        lookup::LookupDialogBase& d = dialog(w);
        std::map<QString, QString> portuguese;
        for (int language : {1, 2, 3}) {
            dispatcher.setActiveLanguage(language);
            open(w, [&] {
                EXPECT_EQ(d.language(), language) << nameOf(w);
                const std::map<QString, QString> shown = readableTexts(d);
                if (language == 1) {
                    portuguese = shown;
                    EXPECT_EQ(shown.at(QStringLiteral("windowTitle")), "Pesquisa ");
                } else {
                    const QStringList& same = language == 2 ? sameInSpanish : sameInEnglish;
                    for (const auto& [key, text] : shown) {
                        const auto pt = portuguese.find(key);
                        if (pt != portuguese.end() && pt->second == text) {
                            EXPECT_TRUE(same.contains(text))
                                << nameOf(w) << " " << languages[language - 1] << ": "
                                << key.toStdString() << " stays \"" << text.toStdString() << "\"";
                        }
                    }
                }
                // The search still works with the translated operator list.
                typeAndSearch(d, "o");
                EXPECT_GE(d.DataSource1->rowCount(), 2) << nameOf(w);
                d.grab().save(QDir(shots).filePath(QString::fromLatin1(nameOf(w)) + u'_' +
                                                   QString::fromLatin1(languages[language - 1]) +
                                                   QStringLiteral(".png")));
            });
        }
        EXPECT_GT(portuguese.size(), 8u) << nameOf(w);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(LookupDialogs, TheFamilyLookupShowsADatabaseFailure)
{
    // A statement the database refuses: the user sees the failure, the
    // caller a cancel.
    multiple.parametrosPesquisa.Sql =
        QStringLiteral("SELECT CODIGO_FAMILIA, DESCRICAO, ATIVO FROM NORVA_PCP.NO_SUCH_TABLE");
    EXPECT_FALSE(multiple.Open());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("NO_SUCH_TABLE"), Qt::CaseInsensitive))
        << errors.first().toStdString();
    EXPECT_TRUE(multiple.parametrosPesquisa.Sql.isEmpty());
    // A call without a statement stays silent.
    EXPECT_FALSE(multiple.Open());
    EXPECT_EQ(errors.size(), 1);
}

NORVA_BOTH_BACKENDS(LookupDialogs);

} // namespace
