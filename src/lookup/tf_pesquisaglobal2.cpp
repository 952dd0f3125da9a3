/*
 * Builds the word-search lookup dialog on the shared lookup base. The constructor lays out the
 * search panel and routes the search button, Enter in the search box and Enter in the grid to the
 * handlers. Open puts the caller's framed SQL into the query, reads its columns, shows or hides
 * the search panel by style, runs the dialog modally and reads the result column from the current
 * grid row before closing the query. Searches go through the base's searchCommand, which calls
 * runSearchCommand here. A search only refreshes and selects rows; it never confirms a row by
 * itself.
 */
#include "tf_pesquisaglobal2.h"

#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "query.h"
#include "querygridmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

// The destructor clears this when it still points at the dialog being destroyed.
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

namespace {

// Settings handed to the base constructor. Its operator list starts with "Contendo", which is why
// DefaultOperator 1 means "Contendo" in this dialog.
lookup::LookupSetup setup()
{
    lookup::LookupSetup s;
    s.objectName = QStringLiteral("F_PesquisaGlobal2");
    s.size = QSize(705, 440);
    s.barName = QStringLiteral("ToolBar1");
    s.dividerName = QStringLiteral("ToolButton1");
    s.cancelWidth = 76;
    s.searchFields = true;
    s.operators = lookup::operatorsStartingWithContendo();
    s.gridName = QStringLiteral("DBGrid1");
    s.searchItemName = QStringLiteral("Pesquisar1");
    s.searchItemCaption = QStringLiteral("&Pesquisar");
    s.panelItemName = QStringLiteral("Localizar1");
    s.panelItemCaption = QStringLiteral("&Localizar");
    s.panelMenuOnWholePanel = true;
    return s;
}

// Enter in the grid, as its key handler sees it.
class GridKeys : public QObject
{
public:
    GridKeys(QWidget* grid, std::function<void(int)> handler)
        : QObject(grid), m_handler(std::move(handler))
    {
        // The filter is a child of the grid, so Qt deletes it with the grid; no separate cleanup
        // is needed.
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Only Return and Enter reach the handler, so each call ends in DBGrid1KeyDown
                // confirming the current row.
                m_handler(key);
                // Returning true consumes the key, so the grid's own handling of Enter does not
                // also run.
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_handler;
};

} // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : LookupDialogBase(setup(), parent)
{
    // Search panel: field, operator and text; below, the case choice and the button.
    Panel1->setFixedHeight(51);
    Word_Search->setFixedWidth(196);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->addWidget(ComboBox1);
    first->addWidget(ComboBox2);
    first->addWidget(Word_Search);
    first->addStretch(1);
    auto* second = new QHBoxLayout;
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        second->addWidget(r);
    second->addStretch(1);
    B_Pesquisa = lookup::speedButton(Panel1, QStringLiteral("B_Pesquisa"),
                                     QStringLiteral("&Pesquisar"), 81, 21);
    B_Pesquisa->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->setIconSize(QSize(14, 14));
    B_Pesquisa->setMinimumWidth(81);
    B_Pesquisa->setMaximumWidth(QWIDGETSIZE_MAX);
    second->addWidget(B_Pesquisa);
    rows->addLayout(first);
    rows->addLayout(second);

    connect(B_Pesquisa, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_PesquisaClick(); }));
    new GridKeys(DBGrid1,
                 [this](int key) { ModuleApplication::guard(this, [&] { DBGrid1KeyDown(key); }); });
    connect(Word_Search, &QLineEdit::returnPressed, this,
            lookup::guarded(this, [this] { Word_SearchKeyDown(Qt::Key_Return); }));

    // Each entry gives an object name, the property to set and its text in three languages.
    finishSetup({
        {"Pesquisar1", "text", u"&Pesquisar", u"&Buscar", u"&Search"},
        {"Localizar1", "text", u"&Localizar", u"&Buscar", u"&Find"},
        {"B_Pesquisa", "text", u"&Pesquisar", u"&Buscar", u"&Search"},
    });
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
    // Comparing first means destroying some other instance leaves the shared pointer alone.
    if (F_PesquisaGlobal2 == this)
        F_PesquisaGlobal2 = nullptr;
}

lookup::Comparison TF_PesquisaGlobal2::Predicado(const QString& operador, const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    // Closing before the statement changes means each call starts from the caller's SQL and not
    // from the previous search's statement.
    Query->close();
    Query->setSql(lookup::framedSql(SQL));
    Query->open();
    // Called after the open, so it reads this statement's columns.
    readColumns();

    if (Style == pgWordSearch) {
        B_Pesquisa->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        // DefaultField is 1-based. With 5 fields, DefaultField 3 selects index 2. DefaultField 7
        // gives 6, which is not below 5, so the index is -1 and no field is preselected.
        ComboBox1->setCurrentIndex(DefaultField - 1 < ComboBox1->count() ? DefaultField - 1 : -1);
        selectOperator(DefaultOperator);
    } else {
        B_Pesquisa->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
    }

    QVariant result;
    // The QVariant stays Null on cancel. ResultField is 1-based, so ResultField 1 reads column 0.
    if (exec() == QDialog::Accepted)
        result = lookup::currentRowValue(DBGrid1, *Query, ResultField - 1);
    // Closed on both OK and cancel, so no result set stays open between calls.
    Query->close();
    return result;
}

void TF_PesquisaGlobal2::FormShow()
{
    if (Panel1->isVisible())
        Word_Search->setFocus();
    else
        DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    searchCommand();
}

int TF_PesquisaGlobal2::runSearchCommand()
{
    // The cursor is restored when the wait object leaves scope, also if the search throws.
    lookup::WaitCursor wait;
    lookup::runSearch(*Query, panelCondition());
    lookup::selectFirstRow(DBGrid1);
    // Returns 0 for no rows and 1 for any number of rows, so several rows are never told apart
    // from one here.
    return Query->isEmpty() ? 0 : 1;
}

void TF_PesquisaGlobal2::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        B_OKClick();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(int column)
{
    titleClicked(column);
}

void TF_PesquisaGlobal2::Pesquisar1Click()
{
    searchCommand();
}

void TF_PesquisaGlobal2::Localizar1Click()
{
    searchAndGoToGrid();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        searchCommand();
}

} // namespace norva
