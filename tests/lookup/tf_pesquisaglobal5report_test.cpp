// The multiple-choice lookup dialog on both backends, driven with QTest on
// the offscreen platform: active and inactive rows, the first search, ticks
// kept in the dialog's copy of the rows, and the reset of its parameters.

#include "lookupdialogtest.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal5report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolButton>

using namespace norva;
using norva::test::LookupDialogTest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

const QString kFamilies =
    QStringLiteral("SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\", ATIVO "
                   " FROM NORVA_PCP.FAMILIA ORDER BY CODIGO_FAMILIA");
const QString kTicks =
    QStringLiteral("SELECT 0 AS SEL, CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM "
                   "NORVA_PCP.FAMILIA WHERE CODIGO_FAMILIA IN (1, 2, 4) ORDER BY CODIGO_FAMILIA");

class PesquisaGlobal5Report : public LookupDialogTest
{
protected:
    void SetUp() override
    {
        LookupDialogTest::SetUp();
        TF_PesquisaGlobal5Report::setMessageFunction(
            [this](QWidget*, const QString& text) { messages << text; });
        d.Word_Search->clear();
    }
    void TearDown() override
    {
        TF_PesquisaGlobal5Report::setMessageFunction({});
        LookupDialogTest::TearDown();
    }
    std::unique_ptr<QStringList> open(const std::function<void()>& during)
    {
        return whileOpen(d, during, [&] { return d.Open(); });
    }
    QList<qlonglong> codes(int keyColumn = 0)
    {
        QList<qlonglong> c;
        for (int r = 0; r < d.DataSource1->rowCount(); ++r)
            c << d.Query->cachedValue(r, keyColumn).toLongLong();
        return c;
    }
    void search(const QString& text)
    {
        d.Word_Search->setFocus();
        d.Word_Search->setText(text);
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
    }

    TF_PesquisaGlobal5Report d;
    QStringList messages;
};

TEST_P(PesquisaGlobal5Report, ActiveAndInactiveRows)
{
    d.parametrosPesquisa.Sql = kFamilies;
    const auto keys = open([&] {
        EXPECT_TRUE(d.pnlAtivo->isVisible());
        EXPECT_FALSE(d.pnlMultiplasSelecao->isVisible());
        EXPECT_TRUE(d.chkAtivos->isChecked());
        EXPECT_FALSE(d.chkInativos->isChecked());
        EXPECT_EQ(d.ComboBox1->count(), 2); // no active flag in the field list
        EXPECT_EQ(d.ComboBox1->currentText(), "Descrição");
        EXPECT_EQ(d.ComboBox2->currentText(), "Contendo");
        EXPECT_EQ(d.DataSource1->columnCount(), 2);      // the flag is hidden
        EXPECT_EQ(codes(), (QList<qlonglong>{1, 2, 4})); // no Null description
        QTest::mouseClick(d.chkInativos, Qt::LeftButton);
        EXPECT_EQ(codes(), (QList<qlonglong>{1, 2, 3, 4, 6}));
        QTest::mouseClick(d.chkAtivos, Qt::LeftButton);
        EXPECT_EQ(codes(), (QList<qlonglong>{3, 6}));
        EXPECT_TRUE(d.isInactiveRow(0));
        EXPECT_TRUE(d.isInactiveRow(1));
        d.cxGrid1->clearSelection();
        screenshot(&d, QStringLiteral("tf_pesquisaglobal5report_inactive"));
        QTest::mouseClick(d.chkInativos, Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        EXPECT_EQ(codes(), (QList<qlonglong>{3, 6})); // the rows stay
        d.chkAtivos->setChecked(true);                // set by the program: no search
        EXPECT_EQ(codes(), (QList<qlonglong>{3, 6}));
        d.cxGrid1->setFocus();
        d.cxGrid1->setCurrentIndex(d.DataSource1->index(1, 0));
        QTest::keyClick(d.cxGrid1, Qt::Key_Return);
    });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, QStringList{"6"});
    EXPECT_TRUE(d.parametrosPesquisa.Sql.isEmpty()); // reset after the call
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Without the word ATIVO: no situations, every row black.
    d.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA");
    open([&] {
        EXPECT_FALSE(d.pnlAtivo->isVisible());
        EXPECT_EQ(d.DataSource1->rowCount(), 5);
        EXPECT_FALSE(d.isInactiveRow(2));
    });
}

TEST_P(PesquisaGlobal5Report, FirstSearchWaitsUserSearchConfirms)
{
    d.Word_Search->setText(QStringLiteral("xabc"));
    d.parametrosPesquisa.Sql = kFamilies;
    const auto keys = open([&] {
        EXPECT_TRUE(d.isVisible()); // one row at the first search: waits
        EXPECT_EQ(codes(), QList<qlonglong>{2});
        EXPECT_EQ(d.Word_Search->selectedText(), "xabc");
        search(QStringLiteral("ção")); // one row after the user's search: confirmed
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, QStringList{"1"});

    // Cancel: nothing, and the record is reset; a call without Sql fails silently.
    d.parametrosPesquisa.Sql = kTicks;
    d.parametrosPesquisa.utilizaMultiplasSelecao = true;
    const auto none = open([&] { QTest::keyClick(d.cxGrid1, Qt::Key_Escape); });
    EXPECT_FALSE(none);
    EXPECT_TRUE(d.parametrosPesquisa.Sql.isEmpty());
    EXPECT_FALSE(d.parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_FALSE(d.Open());

    // OK on an empty grid in single-choice mode: one empty text.
    d.parametrosPesquisa.Sql = kFamilies;
    const auto empty = open([&] {
        search(QStringLiteral("zzz"));
        EXPECT_EQ(d.DataSource1->rowCount(), 0);
        QTest::mouseDClick(d.cxGrid1->viewport(), Qt::LeftButton); // nothing on an empty grid
        EXPECT_TRUE(d.isVisible());
        d.B_OK->click();
    });
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, QStringList{QString()});
}

TEST_P(PesquisaGlobal5Report, TicksStayInTheDialogsRows)
{
    const QStringList before = snapshot();
    auto ticked = [&] {
        QList<qlonglong> c;
        for (int r = 0; r < d.DataSource1->rowCount(); ++r)
            if (d.DataSource1->isChecked(r))
                c << d.Query->cachedValue(r, 1).toLongLong();
        return c;
    };
    auto setup = [&] {
        d.parametrosPesquisa.Sql = kTicks;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        d.parametrosPesquisa.DefaultField = 2;
    };
    setup();
    auto keys = open([&] {
        EXPECT_TRUE(d.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(d.pnlAtivo->isVisible());
        EXPECT_EQ(d.ComboBox1->count(), 2); // SEL is not offered
        EXPECT_EQ(d.DataSource1->checkModelColumn(), 0);
        EXPECT_EQ(d.cxGrid1->columnWidth(0), 41); // after the first search
        EXPECT_EQ(codes(1), (QList<qlonglong>{1, 2, 4}));
        // Ticks: a click on the check box of the third row, then the first.
        for (int row : {2, 0}) {
            QStyleOptionViewItem o;
            o.initFrom(d.cxGrid1);
            o.rect = d.cxGrid1->visualRect(d.DataSource1->index(row, 0));
            o.features |= QStyleOptionViewItem::HasCheckIndicator;
            o.displayAlignment = Qt::AlignCenter;
            const QRect box =
                d.cxGrid1->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o);
            QTest::mouseClick(d.cxGrid1->viewport(), Qt::LeftButton, {}, box.center());
        }
        EXPECT_EQ(ticked(), (QList<qlonglong>{1, 4}));
        screenshot(&d, QStringLiteral("tf_pesquisaglobal5report_ticks"));
        d.B_OK->click();
    });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (QStringList{"1", "4"})); // in the query's order

    setup();
    keys = open([&] {
        d.b_SelecionarTodos->click();
        EXPECT_EQ(ticked(), (QList<qlonglong>{1, 2, 4}));
        d.b_InverterSelecao->click();
        EXPECT_EQ(ticked(), QList<qlonglong>{});
        d.DataSource1->setChecked(1, true);
        d.b_InverterSelecao->click();
        EXPECT_EQ(ticked(), (QList<qlonglong>{1, 4}));
        // A new search reads the rows again: the ticks are gone.
        search(QString());
        EXPECT_EQ(ticked(), QList<qlonglong>{});
        // The tick column keeps its width through the grid's reset.
        QApplication::processEvents();
        EXPECT_EQ(d.cxGrid1->columnWidth(0), 41);
        EXPECT_GT(d.cxGrid1->columnWidth(1), 41);
        screenshot(&d, QStringLiteral("tf_pesquisaglobal5report_search"));
        d.b_SelecionarTodos->click();
        d.b_DesmarcarTodos->click();
        EXPECT_EQ(ticked(), QList<qlonglong>{});
        d.B_OK->click();
    });
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->isEmpty()); // none ticked

    // A one-row result gives its key even unticked.
    setup();
    d.Word_Search->setText(QStringLiteral("brien"));
    keys = open([&] {
        EXPECT_EQ(d.DataSource1->rowCount(), 1);
        d.B_OK->click();
    });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, QStringList{"4"});

    // A double click ticks the row and confirms.
    setup();
    d.Word_Search->clear();
    keys = open([&] {
        d.DataSource1->setChecked(0, true);
        const QModelIndex at = d.DataSource1->index(1, 1);
        d.cxGrid1->setCurrentIndex(at);
        QTest::mouseDClick(d.cxGrid1->viewport(), Qt::LeftButton, {},
                           d.cxGrid1->visualRect(at).center());
    });
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (QStringList{"1", "2"}));
    EXPECT_EQ(snapshot(), before); // nothing written
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(PesquisaGlobal5Report, FailingPreparationReturnsNothingAndShowsOnlyDatabaseErrors)
{
    // The database refuses the statement: the user sees the error.
    d.parametrosPesquisa.Sql = QStringLiteral("SELECT NOPE FROM NORVA_PCP.FAMILIA");
    EXPECT_FALSE(d.Open());
    EXPECT_TRUE(d.parametrosPesquisa.Sql.isEmpty());
    EXPECT_EQ(errors.size(), 1);
    // A statement the grid cannot show fails silently, as before.
    d.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G, 8 H, 9 I, 10 J FROM NORVA_PCP.FAMILIA");
    EXPECT_FALSE(d.Open()); // more columns than the grid binds
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(d.isVisible());
}

NORVA_BOTH_BACKENDS(PesquisaGlobal5Report);

} // namespace
