/*
 * The lookup dialog with a word search: a grid over the caller's query, and a search panel whose
 * mode buttons and text set the query's WordSearch parameter. FormShow shows or hides the panel
 * according to WordSearch and reopens the query. A search and a click on a column title both
 * reopen the same query, one with a new parameter value, the other with a toggled ORDER BY. Open
 * runs the dialog modally and, when it is accepted, returns the result column of the current row
 * and keeps every field of that row for GetResults; it closes the query in every case.
 */
#include "tf_pesquisaglobal.h"

#include "abort.h"
#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "lookupsql.h"
#include "lookupwidgets.h"
#include "messagedlg.h"
#include "query.h"
#include "querygridmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace norva {

// Cleared by the destructor only while it still points to the instance being destroyed.
TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

namespace {

lookup::LookupSetup setup()
{
    lookup::LookupSetup s;
    s.objectName = QStringLiteral("F_PesquisaGlobal");
    s.size = QSize(426, 336);
    s.barName = QStringLiteral("ToolBar1");
    s.dividerName = QStringLiteral("ToolButton1");
    s.cancelWidth = 76;
    s.gridName = QStringLiteral("DBGrid1");
    s.searchItemName = QStringLiteral("Pesquisar1");
    s.searchItemCaption = QStringLiteral("&Pesquisar");
    s.panelItemName = QStringLiteral("Pesquisar2");
    s.panelItemCaption = QStringLiteral("&Localizar");
    s.dialogMenuOnGridOnly = true;
    s.panelMenuOnWholePanel = true;
    return s;
}

} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : LookupDialogBase(setup(), parent)
{
    // Search panel: the search mode, then the text and the button.
    Panel1->setFixedHeight(62);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(6, 2, 6, 2);
    auto* modes = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    modes->addWidget(Label1);
    QFont italic(QString::fromLatin1("Times New Roman"));
    italic.setPointSize(8);
    italic.setItalic(true);
    // Captures italic and modes by reference, so it is used only while the constructor runs.
    auto radio = [&](const char* name, const QString& text, const QString& hint) {
        auto* r = new QRadioButton(text, Panel1);
        r->setObjectName(QString::fromLatin1(name));
        r->setToolTip(hint);
        r->setFont(italic);
        modes->addWidget(r);
        return r;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("Conteúdo"),
                         QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton2 = radio("RadioButton2", QStringLiteral("Iniciado por"),
                         QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = radio("RadioButton3", QStringLiteral("Finalizado por"),
                         QStringLiteral("Considera o final do campo para executar a pesquisa"));
    // setSearchParameter falls back to Conteudo when neither of the other buttons is checked, so
    // this default and that fallback agree.
    RadioButton1->setChecked(true);
    modes->addStretch(1);
    auto* text = new QHBoxLayout;
    Word_Search->setText(QStringLiteral("%"));
    Word_Search->setFixedWidth(311);
    B_Pesquisa = lookup::speedButton(Panel1, QStringLiteral("B_Pesquisa"),
                                     QStringLiteral("&Pesquisar"), 81, 21);
    B_Pesquisa->setMinimumWidth(81);
    B_Pesquisa->setMaximumWidth(QWIDGETSIZE_MAX);
    text->addWidget(Word_Search);
    text->addWidget(B_Pesquisa);
    text->addStretch(1);
    rows->addLayout(modes);
    rows->addLayout(text);

    connect(B_Pesquisa, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_PesquisaClick(); }));

    // Each entry gives an object name, a property, and that property's Portuguese, Spanish and
    // English texts.
    finishSetup({
        {"Pesquisar1", "text", u"&Pesquisar", u"&Buscar", u"&Search"},
        {"Pesquisar2", "text", u"&Localizar", u"&Buscar", u"&Find"},
        {"B_Pesquisa", "text", u"&Pesquisar", u"&Buscar", u"&Search"},
        {"Label1", "text", u"Modo de Pesquisa:", u"Modo de búsqueda:", u"Search mode:"},
        {"RadioButton1", "text", u"Conteúdo", u"Contenido", u"Contents"},
        {"RadioButton2", "text", u"Iniciado por", u"Empieza por", u"Starts with"},
        {"RadioButton3", "text", u"Finalizado por", u"Termina en", u"Ends with"},
        {"RadioButton1", "toolTip", u"Considera o conteúdo do campo para executar a pesquisa",
         u"Considera el contenido del campo para realizar la búsqueda",
         u"Searches anywhere in the field"},
        {"RadioButton2", "toolTip", u"Considera o início do campo para executar a pesquisa",
         u"Considera el inicio del campo para realizar la búsqueda",
         u"Searches the start of the field"},
        {"RadioButton3", "toolTip", u"Considera o final do campo para executar a pesquisa",
         u"Considera el final del campo para realizar la búsqueda",
         u"Searches the end of the field"},
    });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    if (F_PesquisaGlobal == this)
        F_PesquisaGlobal = nullptr;
}

QVariant TF_PesquisaGlobal::Open()
{
    QVariant result;
    if (exec() == QDialog::Accepted) {
        // ResultField counts from 1 and the query's columns from 0, so ResultField 1 reads column
        // 0; a column outside the query raises the data set's error.
        result = lookup::currentRowValue(DBGrid1, *Query, ResultField - 1);
        m_results.clear();
        // The loop reads the row that currentRowValue moved to. An inactive query leaves the list
        // empty, an empty query fills it with Nulls, and database nulls are stored as an invalid
        // QVariant.
        for (int i = 0; Query->isActive() && i < Query->fieldCount(); ++i) {
            const QVariant v = Query->isEmpty() ? QVariant() : Query->field(i).value();
            m_results.append(v.isNull() ? QVariant() : v);
        }
    }
    // Runs on Cancel as well, so each FormShow opens the query afresh.
    Query->close();
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // Indexes count from 1. With three fields, index 4 throws. Before any accepted Open the list
    // is empty, so every index throws.
    if (index < 1 || index > m_results.size())
        throw std::out_of_range(QStringLiteral("GetResults: coluna %1 fora de 1 a %2.")
                                    .arg(index)
                                    .arg(m_results.size())
                                    .toStdString());
    return m_results.at(index - 1);
}

void TF_PesquisaGlobal::setSearchParameter()
{
    // The database converts the text, as it converts the column it compares.
    db::Query upper;
    upper.setDatabaseName(Query->databaseName());
    upper.setSqlText(QStringLiteral("SELECT UPPER(:T) FROM DUAL"));
    upper.paramByName(QStringLiteral("T")).setText(Word_Search->text());
    upper.open();
    const lookup::SearchMode mode = RadioButton2->isChecked()   ? lookup::SearchMode::IniciadoPor
                                    : RadioButton3->isChecked() ? lookup::SearchMode::FinalizadoPor
                                                                : lookup::SearchMode::Conteudo;
    Query->paramByName(QStringLiteral("WordSearch"))
        .setText(lookup::wordSearchValue(upper.field(0).asString(), mode));
}

void TF_PesquisaGlobal::FormShow()
{
    // The search menu item works only in the word-search style.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        // Uses the box just cleared, so the parameter is set before the open below; in the plain
        // style the parameter is left untouched.
        setSearchParameter();
    } else {
        Panel1->hide();
        DBGrid1->setFocus();
    }
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    searchCommand();
}

int TF_PesquisaGlobal::runSearchCommand()
{
    lookup::WaitCursor wait;
    setSearchParameter();
    Query->close();
    Query->open();
    // 0 when the search found no rows, 1 otherwise.
    return Query->isEmpty() ? 0 : 1;
}

void TF_PesquisaGlobal::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(int column)
{
    OrdenaGrid(DBGrid1, column);
}

void TF_PesquisaGlobal::titleClicked(int column)
{
    DBGrid1TitleClick(column);
}

void TF_PesquisaGlobal::OrdenaGrid(QTableView* grid, int column)
{
    lookup::WaitCursor wait;
    auto* model = qobject_cast<QueryGridModel*>(grid->model());
    if (!model || !model->query())
        return;
    // The toggle works on whatever text the query holds: a first click on column NOME sorts by
    // "NOME" ascending, and a second click sorts it descending.
    db::Query& q = *model->query();
    const QString field = model->fieldName(column);
    // Saved so that a statement the server rejects can be put back.
    const QStringList old = q.sql();
    // Parameters of the same name keep their values through setSql.
    q.setSqlText(lookup::toggledSortSql(q.sqlText(), field));
    // If reopening the restored statement fails too, that exception leaves the catch block and
    // reaches the caller.
    try {
        q.open();
    } catch (...) {
        showError(QStringLiteral("Erro no filtro!"), grid->window());
        q.setSql(old);
        q.open();
        abortSilently();
    }
}

void TF_PesquisaGlobal::Pesquisar1Click()
{
    searchCommand();
}

void TF_PesquisaGlobal::Pesquisar2Click()
{
    searchAndGoToGrid();
}

} // namespace norva
