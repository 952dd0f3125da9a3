// The word-search lookup dialog on both backends, driven with QTest on the
// offscreen platform: what differs from the single-choice dialog.

#include "lookupdialogtest.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal2.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

using namespace norva;
using norva::test::LookupDialogTest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

class PesquisaGlobal2 : public LookupDialogTest
{
protected:
    QList<qlonglong> codes() { return shownCodes(d.DBGrid1, *d.Query); }
    TF_PesquisaGlobal2 d;
};

TEST_P(PesquisaGlobal2, OneRowFoundWaitsAndRowidShows)
{
    int opens = 0;
    QObject::connect(d.Query, &db::Query::opened, [&] { ++opens; });
    const QString sql = QStringLiteral(
        "SELECT ID_FAMILIA * 10 AS ROWID, CODIGO_FAMILIA AS \"Código\", DESCRICAO AS "
        "\"Descrição\" FROM NORVA_PCP.FAMILIA ORDER BY 2");
    const QVariant v = whileOpen(
        d,
        [&] {
            EXPECT_TRUE(d.Word_Search->hasFocus());
            EXPECT_EQ(d.ComboBox2->currentText(), "Contendo"); // DefaultOperator 1
            EXPECT_EQ(d.ComboBox1->count(), 3);                // ROWID offered
            EXPECT_EQ(d.DataSource1->columnCount(), 3);        // and shown
            EXPECT_EQ(d.ComboBox1->currentText(), "Descrição");
            EXPECT_TRUE(d.B_Pesquisa->isEnabled()); // also with an empty text
            // An empty text with "Contendo": every row with a description.
            d.B_Pesquisa->click();
            QApplication::processEvents();
            EXPECT_EQ(d.DataSource1->rowCount(), 5);
            screenshot(&d, QStringLiteral("tf_pesquisaglobal2"));
            // One row found: the dialog stays with that row current.
            d.Word_Search->setFocus();
            d.Word_Search->setText(QStringLiteral("ção"));
            opens = 0;
            QTest::keyClick(d.Word_Search, Qt::Key_Return);
            EXPECT_EQ(opens, 1); // one key press, one search
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.DBGrid1->hasFocus());
            EXPECT_EQ(d.DataSource1->rowCount(), 1);
            // Enter in a combo box of the panel searches too.
            d.ComboBox2->setFocus();
            opens = 0;
            QTest::keyClick(d.ComboBox2, Qt::Key_Return);
            EXPECT_EQ(opens, 1);
            EXPECT_TRUE(d.isVisible());
            QTest::keyClick(d.DBGrid1, Qt::Key_Return); // Enter in the grid confirms
        },
        [&] { return d.Open(sql, 2, 3, 1, pgWordSearch); });
    EXPECT_EQ(v.toLongLong(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(PesquisaGlobal2, SingleStyleSortsAndCancels)
{
    const QString sql = QStringLiteral("SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS "
                                       "\"Descrição\" FROM NORVA_PCP.FAMILIA ORDER BY 1");
    const QVariant v = whileOpen(
        d,
        [&] {
            EXPECT_FALSE(d.Panel1->isVisible());
            EXPECT_FALSE(d.Pesquisar1->isEnabled());
            EXPECT_TRUE(d.DBGrid1->hasFocus());
            d.DBGrid1TitleClick(0);
            EXPECT_TRUE(d.Query->sqlText().endsWith("ORDER BY \"Código\""));
            QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
        },
        [&] { return d.Open(sql, 1, 2, 1, pgSingle); });
    EXPECT_TRUE(v.isNull());
}

NORVA_BOTH_BACKENDS(PesquisaGlobal2);

} // namespace
