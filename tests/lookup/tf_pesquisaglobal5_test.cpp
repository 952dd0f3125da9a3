// The single-choice lookup dialog on both backends, driven with QTest keys
// and clicks on the offscreen platform.

#include "lookupdialogtest.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal5.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

using namespace norva;
using norva::test::LookupDialogTest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

const QString kFamilies = QStringLiteral(
    "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA "
    "ORDER BY CODIGO_FAMILIA");

class PesquisaGlobal5 : public LookupDialogTest
{
protected:
    // Types a search and presses Enter in the search box.
    void search(const QString& text, const char* op = nullptr, QRadioButton* choice = nullptr)
    {
        if (op)
            d.ComboBox2->setCurrentText(QString::fromUtf8(op));
        if (choice)
            choice->setChecked(true);
        d.Word_Search->setFocus();
        d.Word_Search->setText(text); // typed (QTest types ASCII only)
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
    }
    QVariant open(const QString& sql, const std::function<void()>& during, int result = 1,
                  int field = 2, int op = 3, pgStyle style = pgWordSearch,
                  const QString& order = QString())
    {
        return whileOpen(d, during, [&] { return d.Open(sql, result, field, op, style, order); });
    }
    QList<qlonglong> codes() { return shownCodes(d.DBGrid1, *d.Query); }

    TF_PesquisaGlobal5 d;
};

TEST_P(PesquisaGlobal5, OpensWithTheSearchPanelAndOneRowFoundClosesAtOnce)
{
    const QVariant v = open(kFamilies, [&] {
        EXPECT_EQ(d.windowTitle(), "Pesquisa ");
        EXPECT_TRUE(d.Panel1->isVisible());
        EXPECT_TRUE(d.Word_Search->hasFocus());
        EXPECT_FALSE(d.B_Localiza->isEnabled()); // empty search text
        EXPECT_EQ(d.ComboBox1->count(), 2);
        EXPECT_EQ(d.ComboBox1->currentText(), "Descrição");
        EXPECT_EQ(d.ComboBox2->currentText(), "Contendo");
        EXPECT_EQ(d.DataSource1->headerData(0, Qt::Horizontal).toString(), "Código");
        EXPECT_EQ(codes().first(), 1);
        screenshot(&d, QStringLiteral("tf_pesquisaglobal5"));
        // "ção" finds "AÇÃO" with "&Maiúsculas": the only row, confirmed at once.
        search(QStringLiteral("ção"));
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(v.typeId(), QMetaType::LongLong); // the number stays a number
    EXPECT_EQ(v.toLongLong(), 1);
    EXPECT_FALSE(d.Query->isActive());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(PesquisaGlobal5, SeveralRowsStayWithTheFirstCurrentNoRowsGiveNull)
{
    int opens = 0;
    QObject::connect(d.Query, &db::Query::opened, [&] { ++opens; });
    const QVariant v = open(kFamilies, [&] {
        opens = 0;
        search(QStringLiteral("o"));
        EXPECT_EQ(opens, 1); // Enter in the search box: one search
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.DBGrid1->currentIndex().row(), 0);
        EXPECT_TRUE(d.Word_Search->hasFocus()); // two or more rows: the focus stays
        QApplication::processEvents();
        EXPECT_EQ(codes(), (QList<qlonglong>{1, 3, 4, 6}));
        d.DBGrid1->setFocus();
        d.DBGrid1->setCurrentIndex(d.DataSource1->index(2, 0));
        QTest::keyClick(d.DBGrid1, Qt::Key_Return); // Enter in the grid confirms
    });
    EXPECT_EQ(v.toLongLong(), 4);

    // Nothing found: an empty grid, OK gives Null.
    const QVariant none = open(kFamilies, [&] {
        search(QStringLiteral("zzz"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.DataSource1->rowCount(), 0);
        EXPECT_TRUE(d.Word_Search->hasFocus()); // nothing found: the focus stays to type on
        d.B_OK->click();
    });
    EXPECT_TRUE(none.isNull());
}

TEST_P(PesquisaGlobal5, EmptyTextBlanksAndCaseChoices)
{
    open(kFamilies, [&] {
        search(QString(), "Contendo");
        QApplication::processEvents();
        EXPECT_EQ(codes(), (QList<qlonglong>{1, 2, 3, 4, 6})); // not the Null one
        search(QString(), "=");
        EXPECT_EQ(d.DataSource1->rowCount(), 0);
        search(QStringLiteral("abc"), "Contendo", d.RadioIdentico);
        EXPECT_EQ(d.DataSource1->rowCount(), 0);
        EXPECT_TRUE(d.isVisible());
    });
    const QVariant v = open(kFamilies, [&] {
        // The text survived the call; with "&Maiúsculas" abc finds xABCy.
        EXPECT_EQ(d.Word_Search->text(), "abc");
        EXPECT_EQ(d.Word_Search->selectedText(), "abc");
        EXPECT_TRUE(d.RadioIdentico->isChecked());
        search(QStringLiteral("  abc  "), "Contendo", d.RadioMaiuscula);
    });
    EXPECT_EQ(v.toLongLong(), 2);
}

TEST_P(PesquisaGlobal5, SortAndSearchKeepEachOther)
{
    open(kFamilies, [&] {
        d.DBGrid1->horizontalHeader()->setFocus();
        // Sort by the description, then search: the order stays.
        QTest::mouseClick(d.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(d.DBGrid1->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        QApplication::processEvents();
        QList<qlonglong> sorted = codes();
        sorted.removeAll(5); // the Null description: first or last by backend
        EXPECT_EQ(sorted, (QList<qlonglong>{1, 3, 4, 6, 2}))
            << d.Query->sqlText().toStdString(); // AÇÃO Bovino O'Brien Suíno xABCy
        search(QStringLiteral("i"), "Contendo", d.RadioMaiuscula);
        QApplication::processEvents();
        EXPECT_EQ(codes(), (QList<qlonglong>{3, 4})); // Bovino, O'Brien (Í is not I)
        // Sort by the code, after the search: the condition stays.
        QTest::mouseClick(d.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(d.DBGrid1->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
        QApplication::processEvents();
        EXPECT_EQ(codes(), (QList<qlonglong>{3, 4}));
        EXPECT_TRUE(d.Query->sqlText().endsWith("ORDER BY \"Código\""));
    });
    // A second call: the old condition is gone, the text is still there.
    open(kFamilies, [&] {
        QApplication::processEvents();
        EXPECT_EQ(d.Word_Search->text(), "i");
        EXPECT_EQ(codes(), (QList<qlonglong>{1, 2, 3, 4, 5, 6}));
    });
}

TEST_P(PesquisaGlobal5, RowidIsHiddenButCounts)
{
    const QString sql = QStringLiteral(
        "SELECT ID_FAMILIA * 10 AS ROWID, CODIGO_FAMILIA AS \"Código\", DESCRICAO AS "
        "\"Descrição\" FROM NORVA_PCP.FAMILIA ORDER BY 2");
    const QVariant v = open(
        sql,
        [&] {
            EXPECT_EQ(d.DataSource1->columnCount(), 2);
            EXPECT_EQ(d.ComboBox1->count(), 2);
            EXPECT_EQ(d.ComboBox1->itemText(0), "Código");
            EXPECT_EQ(d.ComboBox1->currentText(), "Descrição"); // DefaultField 3 counts ROWID
            search(QStringLiteral("bov"));
        },
        1, 3, 1);
    EXPECT_EQ(v.toLongLong(), 30); // ResultField 1 is the hidden ROWID
}

TEST_P(PesquisaGlobal5, SingleStyleAndKeys)
{
    int opens = 0;
    QObject::connect(d.Query, &db::Query::opened, [&] { ++opens; });
    const QVariant v = open(
        kFamilies,
        [&] {
            EXPECT_FALSE(d.Panel1->isVisible());
            EXPECT_FALSE(d.B_Localiza->isVisible());
            EXPECT_FALSE(d.Pesquisar1->isEnabled());
            EXPECT_TRUE(d.DBGrid1->hasFocus());
            opens = 0;
            QTest::keyClick(d.DBGrid1, Qt::Key_F3); // disabled: no search
            EXPECT_EQ(opens, 0);
            QTest::mouseClick(
                d.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                QPoint(d.DBGrid1->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
            EXPECT_EQ(opens, 1); // the title sort still works
            QApplication::processEvents();
            const int bovino = int(codes().indexOf(3));
            const QModelIndex at = d.DataSource1->index(bovino, 1);
            EXPECT_EQ(at.data().toString(), "Bovino");
            d.DBGrid1->setCurrentIndex(at);
            QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, {},
                               d.DBGrid1->visualRect(at).center());
        },
        1, 2, 3, pgSingle);
    EXPECT_EQ(v.toLongLong(), 3);

    // Word search style: F3 from the grid searches once; Esc cancels.
    const QVariant c = open(kFamilies, [&] {
        d.Word_Search->setText(QStringLiteral("o"));
        d.DBGrid1->setFocus();
        opens = 0;
        QTest::keyClick(d.DBGrid1, Qt::Key_F3);
        EXPECT_EQ(opens, 1);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(c.isNull());
}

TEST_P(PesquisaGlobal5, FailuresAndHostileTexts)
{
    // The caller's query fails: Open raises, no dialog.
    EXPECT_THROW(d.Open(QStringLiteral("SELECT NOPE FROM NORVA_PCP.FAMILIA"), 1, 1, 1, pgWordSearch,
                        QString()),
                 db::DatabaseError);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.Query->isActive());

    const QStringList before = snapshot();
    {
        db::Query q;
        q.setSqlText(QStringLiteral("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, DATA) "
                                    "VALUES (1, :D)"));
        q.paramByName(QStringLiteral("D")).setDate(QDate(2026, 3, 15));
        q.execSql();
    }
    const QString lists = QStringLiteral(
        "SELECT SEQUENCIAL_ROMANEIO AS \"Código\", DATA AS \"Data\" FROM NORVA_VEN.ROMANEIO");
    open(
        lists,
        [&] {
            // A text the database cannot read as a date: the handler gets the
            // error, the grid is empty, the dialog stays.
            search(QStringLiteral("abc"), "=", d.RadioIdentico);
            EXPECT_EQ(errors.size(), 1);
            EXPECT_EQ(d.DataSource1->rowCount(), 0);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        },
        1, 2, 1);
    errors.clear();

    open(kFamilies, [&] {
        for (const QString& text :
             {QStringLiteral("x' OR '1'='1"), QStringLiteral("'; DELETE FROM NORVA_PCP.FAMILIA --"),
              QStringLiteral("/* */ :NAME :: ;")}) {
            search(text, "Contendo", d.RadioMaiuscula);
            EXPECT_EQ(d.DataSource1->rowCount(), 0) << text.toStdString();
        }
        // A pasted text longer than the box takes is cut to it.
        d.Word_Search->setFocus();
        d.Word_Search->setText(QString(200000, u'\''));
        EXPECT_EQ(d.Word_Search->text().size(), lookup::kMaxSearchText);
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        EXPECT_EQ(d.DataSource1->rowCount(), 0);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(snapshot(), before);

    // A result column outside the query: the field-index error after OK.
    bool thrown = false;
    whileOpen(
        d, [&] { d.B_OK->click(); },
        [&] {
            try {
                d.Open(kFamilies, 9, 2, 3, pgWordSearch, QString());
            } catch (const db::DatabaseError&) {
                thrown = true;
            }
            return 0;
        });
    EXPECT_TRUE(thrown);
}

TEST_P(PesquisaGlobal5, ReadsAboutOneScreen)
{
    std::vector<Family> many;
    for (int i = 100; i < 1100; ++i)
        many.push_back({i, "Família", 1});
    addFamilies(many);
    open(kFamilies, [&] {
        QApplication::processEvents();
        const int rowHeight = d.DBGrid1->verticalHeader()->defaultSectionSize();
        const int shown = (d.DBGrid1->viewport()->height() + rowHeight - 1) / rowHeight;
        EXPECT_GT(d.DataSource1->rowCount(), 5);
        EXPECT_LE(d.Query->fetchedRows(), shown + 2);
        search(QStringLiteral("fam"));
        QApplication::processEvents();
        EXPECT_GE(d.DataSource1->rowCount(), shown);
        EXPECT_LE(d.Query->fetchedRows(), shown + 2);
    });
}

NORVA_BOTH_BACKENDS(PesquisaGlobal5);

} // namespace
