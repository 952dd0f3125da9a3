/*
 * Builds the single-choice lookup dialog over a caller's query. The constructor lays out the
 * search panel, routes Enter in the search box, listens for the query opening and hides ROWID
 * columns in the grid model. Open frames the SQL with an optional first order, fills the field
 * list without ROWID, records in m_searchMode whether the search panel is shown, and runs the
 * dialog modally. FormShow reads m_searchMode to place the focus. Searches go from the base's
 * searchCommand to runSearchCommand and B_LocalizaClick, which counts at most two rows and clicks
 * OK itself when exactly one row matched.
 */
#include "tf_pesquisaglobal5.h"

#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "query.h"
#include "querygridmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

namespace {

// The operator list starts with "Iniciado", so DefaultOperator 1 means "Iniciado" here.
lookup::LookupSetup setup()
{
    lookup::LookupSetup s;
    s.objectName = QStringLiteral("F_PesquisaGlobal5");
    s.size = QSize(540, 438);
    s.barName = QStringLiteral("ToolBar2");
    s.dividerName = QStringLiteral("ToolButton2");
    s.localizaButton = true;
    s.searchFields = true;
    s.operators = lookup::operatorsStartingWithIniciado();
    s.gridName = QStringLiteral("DBGrid1");
    s.searchItemName = QStringLiteral("Pesquisar1");
    s.searchItemCaption = QStringLiteral("&Localizar");
    s.panelItemName = QStringLiteral("Localizar1");
    s.panelItemCaption = QStringLiteral("Localizar");
    s.focusStaysOnSeveralRows = true;
    return s;
}

} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : LookupDialogBase(setup(), parent)
{
    // Search panel: field, operator and text in one row, the case choice
    // stacked at the right.
    Panel1->setFixedHeight(54);
    Word_Search->setFixedWidth(196);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 2, 6, 2);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(0);
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        radios->addWidget(r);
    row->addWidget(ComboBox1);
    row->addWidget(ComboBox2);
    row->addWidget(Word_Search);
    row->addStretch(1);
    row->addLayout(radios);

    connect(Word_Search, &QLineEdit::returnPressed, this,
            lookup::guarded(this, [this] { Word_SearchKeyDown(Qt::Key_Return); }));
    // Runs on every open of the query, including the reopen done by each search.
    connect(Query, &db::Query::opened, this, lookup::guarded(this, [this] { QueryAfterOpen(); }));
    // Grid columns named ROWID are not shown.
    DataSource1->setHiddenColumns({QStringLiteral("ROWID")});

    finishSetup({
        {"Pesquisar1", "text", u"&Localizar", u"&Buscar", u"&Find"},
        {"Localizar1", "text", u"Localizar", u"Buscar", u"Find"},
    });
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    if (F_PesquisaGlobal5 == this)
        F_PesquisaGlobal5 = nullptr;
}

lookup::Comparison TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField)
{
    Query->close();
    // An empty OrderField leaves the order of SQL itself.
    Query->setSql(lookup::framedSql(SQL, OrderField));
    Query->open();

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        readColumns();
        // DefaultField counts in the full column list, ROWID included, so the ROWID position is
        // found first, the default is set on the full list, and only then is ROWID removed. With
        // several ROWID columns the loop keeps the last one, and only that one is removed.
        int rowid = -1;
        for (int i = 0; i < ComboBox1->count(); ++i)
            if (ComboBox1->itemText(i).toUpper() == u"ROWID")
                rowid = i;
        ComboBox1->setCurrentIndex(DefaultField - 1 < ComboBox1->count() ? DefaultField - 1 : -1);
        if (rowid >= 0)
            ComboBox1->removeItem(rowid);
        selectOperator(DefaultOperator);
        // FormShow reads this value to decide where the focus goes.
        m_searchMode = 1;
    } else {
        // Also called without the search panel, so the grid's columns are read in both styles.
        readColumns();
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        m_searchMode = 0;
    }

    QVariant result;
    if (exec() == QDialog::Accepted)
        result = lookup::currentRowValue(DBGrid1, *Query, ResultField - 1);
    Query->close();
    return result;
}

void TF_PesquisaGlobal5::FormShow()
{
    if (m_searchMode == 1) {
        Word_Search->setFocus();
        // Selecting the text kept from the previous call lets new typing replace it.
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::QueryAfterOpen()
{
    // ROWID columns are hidden by the grid model (see the constructor).
}

TF_PesquisaGlobal5::SearchEnd TF_PesquisaGlobal5::B_LocalizaClick()
{
    {
        lookup::WaitCursor wait;
        lookup::runSearch(*Query, panelCondition());
    }
    // At most two rows are read to tell one row from several.
    const int rows = lookup::countUpToTwo(*Query);
    DataSource1->syncRows();
    if (rows >= 2) {
        lookup::selectFirstRow(DBGrid1);
        return SearchEnd::TwoOrMore;
    }
    if (rows == 1) {
        // Exactly one match is confirmed at once; clicking OK goes through the same path as the
        // user's confirmation.
        B_OK->click();
        return SearchEnd::OneRow;
    }
    return SearchEnd::NoRows;
}

// Maps the search end to 0, 1 or 2 for the base class: none, one, or two or more rows.
int TF_PesquisaGlobal5::runSearchCommand()
{
    switch (B_LocalizaClick()) {
    case SearchEnd::NoRows:
        return 0;
    case SearchEnd::OneRow:
        return 1;
    case SearchEnd::TwoOrMore:
        break;
    }
    return 2;
}

void TF_PesquisaGlobal5::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column)
{
    titleClicked(column);
}

void TF_PesquisaGlobal5::Pesquisar1Click()
{
    searchCommand();
}

void TF_PesquisaGlobal5::Localizar1Click()
{
    searchAndGoToGrid();
}

void TF_PesquisaGlobal5::Word_SearchChange()
{
    // An empty search box disables the find button.
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        searchCommand();
}

} // namespace norva
