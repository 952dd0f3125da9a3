#include "tf_pesquisaglobal2.h"

#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "query.h"
#include "querygridmodel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

namespace {

// Enter in the grid, as its key handler sees it.
class GridKeys : public QObject
{
public:
    GridKeys(QWidget* grid, std::function<void(int)> handler)
        : QObject(grid), m_handler(std::move(handler))
    {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_handler(key);
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_handler;
};

} // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
    lookup::applyWindowFont(this);
    resize(705, 440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const lookup::ToolStrip strip = lookup::toolStrip(this, QStringLiteral("ToolBar1"));
    Panel_ToolBar = strip.Panel_ToolBar;
    B_OK = lookup::speedButton(strip.bar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela =
        lookup::speedButton(strip.bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), 76);
    ToolButton1 = lookup::divider(strip.bar, QStringLiteral("ToolButton1"));
    B_Tabela =
        lookup::speedButton(strip.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    B_Tabela->hide();
    strip.buttons->addWidget(B_OK);
    strip.buttons->addWidget(B_Cancela);
    strip.buttons->addWidget(ToolButton1);
    strip.buttons->addWidget(B_Tabela);
    strip.buttons->addStretch(1);
    layout->addWidget(Panel_ToolBar);

    // Search panel: field, operator and text; below, the case choice and the button.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(51);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(2);
    auto* first = new QHBoxLayout;
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(lookup::operatorsStartingWithContendo());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    Word_Search->setMaxLength(lookup::kMaxSearchText);
    first->addWidget(ComboBox1);
    first->addWidget(ComboBox2);
    first->addWidget(Word_Search);
    first->addStretch(1);
    auto* second = new QHBoxLayout;
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        r->setFont(lookup::caseChoiceFont());
        second->addWidget(r);
    }
    RadioMaiuscula->setChecked(true);
    second->addStretch(1);
    B_Pesquisa = lookup::speedButton(Panel1, QStringLiteral("B_Pesquisa"),
                                     QStringLiteral("&Pesquisar"), 81, 21);
    B_Pesquisa->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->setIconSize(QSize(14, 14));
    B_Pesquisa->setFixedWidth(qMax(81, B_Pesquisa->sizeHint().width()));
    second->addWidget(B_Pesquisa);
    rows->addLayout(first);
    rows->addLayout(second);
    layout->addWidget(Panel1);

    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    DataSource1 = new QueryGridModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setQuery(Query);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    lookup::setupGrid(DBGrid1, DataSource1);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = lookup::menuItem(PopupMenu1, QStringLiteral("Pesquisar1"),
                                  QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = lookup::menuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Enter));
    Cancela1 = lookup::menuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = lookup::menuItem(PopupMenu2, QStringLiteral("Localizar1"),
                                  QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Enter));
    // The panel's menu serves every control of the panel.
    for (QWidget* w : Panel1->findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::NoContextMenu);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->exec(Panel1->mapToGlobal(at)); });
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(this, PopupMenu1);
    keys->attach(Panel1, PopupMenu2);
    keys->watchWindow();

    connect(B_OK, &QToolButton::clicked, this, lookup::guarded(this, [this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_CancelaClick(); }));
    connect(B_Pesquisa, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_PesquisaClick(); }));
    new lookup::DoubleClicks(DBGrid1->viewport(),
                             lookup::guarded(this, [this] { DBGrid1DblClick(); }));
    new GridKeys(DBGrid1,
                 [this](int key) { ModuleApplication::guard(this, [&] { DBGrid1KeyDown(key); }); });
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
    connect(Word_Search, &QLineEdit::returnPressed, this,
            lookup::guarded(this, [this] { Word_SearchKeyDown(Qt::Key_Return); }));
    connect(DataSource1, &QAbstractItemModel::modelReset, this,
            [this] { lookup::selectFirstRow(DBGrid1); });
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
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
    Query->close();
    Query->setSql(lookup::framedSql(SQL));
    Query->open();
    m_kinds.clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        m_kinds.insert(Query->field(i).name(), lookup::columnKind(Query->field(i)));

    if (Style == pgWordSearch) {
        B_Pesquisa->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            ComboBox1->addItem(Query->field(i).name());
        ComboBox1->setCurrentIndex(DefaultField - 1 < ComboBox1->count() ? DefaultField - 1 : -1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1 < ComboBox2->count() ? DefaultOperator - 1
                                                                            : -1);
    } else {
        B_Pesquisa->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
    }

    QVariant result;
    if (exec() == QDialog::Accepted)
        result = lookup::currentRowValue(DBGrid1, *Query, ResultField - 1);
    Query->close();
    return result;
}

void TF_PesquisaGlobal2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ModuleApplication::guard(this, [this] { FormShow(); });
}

void TF_PesquisaGlobal2::contextMenuEvent(QContextMenuEvent* e)
{
    PopupMenu1->exec(e->globalPos());
}

void TF_PesquisaGlobal2::FormShow()
{
    if (Panel1->isVisible())
        Word_Search->setFocus();
    else
        DBGrid1->setFocus();
}

lookup::CaseChoice TF_PesquisaGlobal2::caseChoice() const
{
    if (RadioMaiuscula->isChecked())
        return lookup::CaseChoice::Upper;
    if (RadioMinuscula->isChecked())
        return lookup::CaseChoice::Lower;
    return lookup::CaseChoice::Identical;
}

void TF_PesquisaGlobal2::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal2::B_CancelaClick()
{
    reject();
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    lookup::WaitCursor wait;
    const QString field = ComboBox1->currentText();
    lookup::runSearch(*Query, lookup::searchCondition(
                                  field, m_kinds.value(field, lookup::ColumnKind::Text),
                                  ComboBox2->currentText(), caseChoice(), Word_Search->text()));
    lookup::selectFirstRow(DBGrid1);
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
    const QString field = DataSource1->fieldName(column);
    if (field.isEmpty())
        return;
    lookup::WaitCursor wait;
    lookup::runSort(*Query, field);
}

void TF_PesquisaGlobal2::Pesquisar1Click()
{
    B_PesquisaClick();
}

void TF_PesquisaGlobal2::OK1Click()
{
    B_OKClick();
}

void TF_PesquisaGlobal2::Cancela1Click()
{
    B_CancelaClick();
}

void TF_PesquisaGlobal2::Localizar1Click()
{
    B_PesquisaClick();
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        B_PesquisaClick();
}

} // namespace norva
