// The basic lookup dialog on both backends: the caller's query with the
// parameter WordSearch, the toggling title sort, and the confirmed row's
// values.

#include "lookupdialogtest.h"
#include "querygridmodel.h"
#include "tf_pesquisaglobal.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

using namespace norva;
using norva::test::LookupDialogTest;

namespace {

// Registers a QApplication environment once for this test binary, so every test here can create
// widgets; the pointer is kept only so the registration runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

// One dialog lives for the whole test, so values set for one call, such as ResultField and the
// confirmed row, carry over into the next Open.
class PesquisaGlobal : public LookupDialogTest
{
protected:
    // The key values of the rows the grid shows, in display order, read through shownCodes over
    // the dialog's grid and its query.
    QList<qlonglong> codes() { return shownCodes(d.DBGrid1, *d.Query); }
    TF_PesquisaGlobal d;
};

TEST_P(PesquisaGlobal, SearchSortAndResults)
{
    // The statement carries the parameter :WordSearch, which the dialog fills from the search box
    // because WordSearch is set to true below.
    d.Query->setSqlText(QStringLiteral(
        "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA "
        "WHERE UPPER(DESCRICAO) LIKE :WordSearch"));
    d.ResultField = 2;
    d.WordSearch = true;
    d.Word_Search->setText(QStringLiteral("old text"));
    // whileOpen runs the first lambda while the modal Open call is in progress, and returns Open's
    // result once the dialog has closed.
    const QVariant v = whileOpen(
        d,
        [&] {
            EXPECT_TRUE(d.Word_Search->text().isEmpty()); // emptied on show
            EXPECT_TRUE(d.Pesquisar1->isEnabled());
            // Processing events lets the search that starts when the dialog is shown fill the grid
            // before its rows are counted.
            QApplication::processEvents();
            EXPECT_EQ(d.DataSource1->rowCount(), 5); // every row with a description
            screenshot(&d, QStringLiteral("tf_pesquisaglobal"));
            d.RadioButton2->setChecked(true);
            d.Word_Search->setFocus();
            d.Word_Search->setText(QStringLiteral(" su "));
            // RadioButton2 selects the "Iniciado por" match; the test expects the padded text " su
            // " to match only code 6.
            QTest::keyClick(d.Word_Search, Qt::Key_Return); // "Iniciado por"
            EXPECT_EQ(codes(), QList<qlonglong>{6});
            EXPECT_TRUE(d.DBGrid1->hasFocus());
            d.RadioButton1->setChecked(true);
            d.Word_Search->setText(QStringLiteral("ção"));
            d.B_Pesquisa->click();
            EXPECT_EQ(codes(), QList<qlonglong>{1}); // converted as the database converts
            d.Word_Search->setText(QStringLiteral("o"));
            d.B_Pesquisa->click();
            // Title clicks: ascending, descending, ascending; the condition stays.
            d.DBGrid1TitleClick(0);
            EXPECT_EQ(codes(), (QList<qlonglong>{1, 3, 4, 6}));
            d.DBGrid1TitleClick(0);
            EXPECT_EQ(codes(), (QList<qlonglong>{6, 4, 3, 1}));
            d.DBGrid1TitleClick(0);
            EXPECT_EQ(codes(), (QList<qlonglong>{1, 3, 4, 6}));
            // Row 1 of the ascending order {1, 3, 4, 6} is code 3; with ResultField 2 the returned
            // value is that row's description.
            d.DBGrid1->setCurrentIndex(d.DataSource1->index(1, 0));
            d.B_OK->click();
        },
        [&] { return d.Open(); });
    EXPECT_EQ(v.toString(), "Bovino");
    // GetResults counts fields from 1: field 1 is the code and field 2 the description, so field 3
    // is past the two columns and throws.
    EXPECT_EQ(d.GetResults(1).toLongLong(), 3);
    EXPECT_THROW(d.GetResults(3), std::out_of_range);

    // A cancelled call leaves the results of the row confirmed before.
    d.Query->setSqlText(QStringLiteral("SELECT CODIGO_FAMILIA FROM NORVA_PCP.FAMILIA"));
    d.WordSearch = false;
    const QVariant none = whileOpen(
        d,
        [&] {
            EXPECT_FALSE(d.Panel1->isVisible());
            QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
        },
        [&] { return d.Open(); });
    // A cancelled Open returns a null QVariant, yet GetResults still holds the row confirmed by
    // the first call.
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(d.GetResults(2).toString(), "Bovino");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

NORVA_BOTH_BACKENDS(PesquisaGlobal);

} // namespace
