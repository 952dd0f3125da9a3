#include "tf_pesquisaglobal5.h"

#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "moduleapplication.h"
#include "query.h"
#include "querygridmodel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
    lookup::applyWindowFont(this);
    resize(540, 438);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Tool strip.
    const lookup::ToolStrip strip = lookup::toolStrip(this, QStringLiteral("ToolBar2"));
    Panel_ToolBar = strip.Panel_ToolBar;
    B_OK = lookup::speedButton(strip.bar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela =
        lookup::speedButton(strip.bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    ToolButton2 = lookup::divider(strip.bar, QStringLiteral("ToolButton2"));
    B_Localiza =
        lookup::speedButton(strip.bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    B_Tabela =
        lookup::speedButton(strip.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    B_Tabela->hide();
    for (QWidget* w : {static_cast<QWidget*>(B_OK), static_cast<QWidget*>(B_Cancela),
                       static_cast<QWidget*>(ToolButton2), static_cast<QWidget*>(B_Localiza),
                       static_cast<QWidget*>(B_Tabela)})
        strip.buttons->addWidget(w);
    strip.buttons->addStretch(1);
    layout->addWidget(Panel_ToolBar);

    // Search panel.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 2, 6, 2);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(lookup::operatorsStartingWithIniciado());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    Word_Search->setMaxLength(lookup::kMaxSearchText);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(0);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        r->setFont(lookup::caseChoiceFont());
        radios->addWidget(r);
    }
    RadioMaiuscula->setChecked(true);
    row->addWidget(ComboBox1);
    row->addWidget(ComboBox2);
    row->addWidget(Word_Search);
    row->addStretch(1);
    row->addLayout(radios);
    layout->addWidget(Panel1);

    // Grid over the query.
    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    DataSource1 = new QueryGridModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setQuery(Query);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    lookup::setupGrid(DBGrid1, DataSource1);
    layout->addWidget(DBGrid1, 1);

    // Menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = lookup::menuItem(PopupMenu1, QStringLiteral("Pesquisar1"),
                                  QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = lookup::menuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Enter));
    Cancela1 = lookup::menuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = lookup::menuItem(PopupMenu2, QStringLiteral("Localizar1"),
                                  QStringLiteral("Localizar"), QKeySequence(Qt::Key_Enter));
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(this, PopupMenu1);
    keys->attach(Word_Search, PopupMenu2);
    keys->watchWindow();

    // Events.
    connect(B_OK, &QToolButton::clicked, this, lookup::guarded(this, [this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_CancelaClick(); }));
    connect(B_Localiza, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_LocalizaClick(); }));
    new lookup::DoubleClicks(DBGrid1->viewport(),
                             lookup::guarded(this, [this] { DBGrid1DblClick(); }));
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        ModuleApplication::guard(this, [&] { DBGrid1TitleClick(column); });
    });
    connect(Pesquisar1, &QAction::triggered, this,
            lookup::guarded(this, [this] { Pesquisar1Click(); }));
    connect(OK1, &QAction::triggered, this, lookup::guarded(this, [this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this,
            lookup::guarded(this, [this] { Cancela1Click(); }));
    connect(Localizar1, &QAction::triggered, this,
            lookup::guarded(this, [this] { Localizar1Click(); }));
    connect(Word_Search, &QLineEdit::textChanged, this,
            lookup::guarded(this, [this] { Word_SearchChange(); }));
    connect(Word_Search, &QLineEdit::returnPressed, this,
            lookup::guarded(this, [this] { Word_SearchKeyDown(Qt::Key_Return); }));
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->exec(Word_Search->mapToGlobal(at)); });
    connect(Query, &db::Query::opened, this, lookup::guarded(this, [this] { QueryAfterOpen(); }));
    connect(DataSource1, &QAbstractItemModel::modelReset, this,
            [this] { lookup::selectFirstRow(DBGrid1); });
    // Grid columns named ROWID are not shown.
    DataSource1->setHiddenColumns({QStringLiteral("ROWID")});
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
    Query->setSql(lookup::framedSql(SQL, OrderField));
    Query->open();
    m_kinds.clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        m_kinds.insert(Query->field(i).name(), lookup::columnKind(Query->field(i)));

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowid = -1;
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString name = Query->field(i).name();
            ComboBox1->addItem(name);
            if (name.toUpper() == u"ROWID")
                rowid = i;
        }
        ComboBox1->setCurrentIndex(DefaultField - 1 < ComboBox1->count() ? DefaultField - 1 : -1);
        if (rowid >= 0)
            ComboBox1->removeItem(rowid);
        ComboBox2->setCurrentIndex(DefaultOperator - 1 < ComboBox2->count() ? DefaultOperator - 1
                                                                            : -1);
        m_searchMode = 1;
    } else {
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

void TF_PesquisaGlobal5::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ModuleApplication::guard(this, [this] { FormShow(); });
}

void TF_PesquisaGlobal5::contextMenuEvent(QContextMenuEvent* e)
{
    PopupMenu1->exec(e->globalPos());
}

void TF_PesquisaGlobal5::FormShow()
{
    if (m_searchMode == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::QueryAfterOpen()
{
    // ROWID columns are hidden by the grid model (see the constructor).
}

lookup::CaseChoice TF_PesquisaGlobal5::caseChoice() const
{
    if (RadioMaiuscula->isChecked())
        return lookup::CaseChoice::Upper;
    if (RadioMinuscula->isChecked())
        return lookup::CaseChoice::Lower;
    return lookup::CaseChoice::Identical;
}

void TF_PesquisaGlobal5::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal5::B_CancelaClick()
{
    reject();
}

TF_PesquisaGlobal5::SearchEnd TF_PesquisaGlobal5::B_LocalizaClick()
{
    {
        lookup::WaitCursor wait;
        const QString field = ComboBox1->currentText();
        lookup::runSearch(*Query, lookup::searchCondition(
                                      field, m_kinds.value(field, lookup::ColumnKind::Text),
                                      ComboBox2->currentText(), caseChoice(), Word_Search->text()));
    }
    // At most two rows are read to tell one row from several.
    const int rows = lookup::countUpToTwo(*Query);
    DataSource1->syncRows();
    if (rows >= 2) {
        lookup::selectFirstRow(DBGrid1);
        return SearchEnd::TwoOrMore;
    }
    if (rows == 1) {
        B_OK->click();
        return SearchEnd::OneRow;
    }
    return SearchEnd::NoRows;
}

void TF_PesquisaGlobal5::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column)
{
    const QString field = DataSource1->fieldName(column);
    if (field.isEmpty())
        return;
    lookup::WaitCursor wait;
    lookup::runSort(*Query, field);
}

void TF_PesquisaGlobal5::Pesquisar1Click()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5::OK1Click()
{
    B_OKClick();
}

void TF_PesquisaGlobal5::Cancela1Click()
{
    B_CancelaClick();
}

void TF_PesquisaGlobal5::Localizar1Click()
{
    if (B_LocalizaClick() != SearchEnd::TwoOrMore)
        DBGrid1->setFocus();
}

void TF_PesquisaGlobal5::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        B_LocalizaClick();
}

} // namespace norva
