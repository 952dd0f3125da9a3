#include "tf_pesquisaglobal.h"

#include "abort.h"
#include "lookupdialogsupport.h"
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

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
    lookup::applyWindowFont(this);
    resize(426, 336);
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

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(62);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(6, 2, 6, 2);
    auto* modes = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    modes->addWidget(Label1);
    QFont italic(QString::fromLatin1("Times New Roman"));
    italic.setPointSize(8);
    italic.setItalic(true);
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
    RadioButton1->setChecked(true);
    modes->addStretch(1);
    auto* text = new QHBoxLayout;
    Word_Search = new QLineEdit(QStringLiteral("%"), Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(311);
    Word_Search->setMaxLength(lookup::kMaxSearchText);
    B_Pesquisa = lookup::speedButton(Panel1, QStringLiteral("B_Pesquisa"),
                                     QStringLiteral("&Pesquisar"), 81, 21);
    text->addWidget(Word_Search);
    text->addWidget(B_Pesquisa);
    text->addStretch(1);
    rows->addLayout(modes);
    rows->addLayout(text);
    layout->addWidget(Panel1);

    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    DataSource1 = new QueryGridModel(this);
    DataSource1->setQuery(Query);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    lookup::setupGrid(DBGrid1, DataSource1);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new QMenu(this);
    Pesquisar1 = lookup::menuItem(PopupMenu1, QStringLiteral("Pesquisar1"),
                                  QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = lookup::menuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Enter));
    Cancela1 = lookup::menuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    Pesquisar2 = lookup::menuItem(PopupMenu2, QStringLiteral("Pesquisar2"),
                                  QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Enter));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(at)); });
    for (QWidget* w : Panel1->findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::NoContextMenu);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->exec(Panel1->mapToGlobal(at)); });
    auto* keys = new lookup::MenuKeys(this);
    keys->attach(DBGrid1, PopupMenu1);
    keys->attach(Panel1, PopupMenu2);
    keys->watchWindow();

    connect(B_OK, &QToolButton::clicked, this, lookup::guarded(this, [this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_CancelaClick(); }));
    connect(B_Pesquisa, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_PesquisaClick(); }));
    new lookup::DoubleClicks(DBGrid1->viewport(),
                             lookup::guarded(this, [this] { DBGrid1DblClick(); }));
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        ModuleApplication::guard(this, [&] { DBGrid1TitleClick(column); });
    });
    connect(Pesquisar1, &QAction::triggered, this,
            lookup::guarded(this, [this] { Pesquisar1Click(); }));
    connect(Pesquisar2, &QAction::triggered, this,
            lookup::guarded(this, [this] { Pesquisar2Click(); }));
    connect(OK1, &QAction::triggered, this, lookup::guarded(this, [this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this,
            lookup::guarded(this, [this] { Cancela1Click(); }));
    connect(DataSource1, &QAbstractItemModel::modelReset, this,
            [this] { lookup::selectFirstRow(DBGrid1); });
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
        result = lookup::currentRowValue(DBGrid1, *Query, ResultField - 1);
        m_results.clear();
        for (int i = 0; Query->isActive() && i < Query->fieldCount(); ++i) {
            const QVariant v = Query->isEmpty() ? QVariant() : Query->field(i).value();
            m_results.append(v.isNull() ? QVariant() : v);
        }
    }
    Query->close();
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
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

void TF_PesquisaGlobal::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ModuleApplication::guard(this, [this] { FormShow(); });
}

void TF_PesquisaGlobal::FormShow()
{
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        setSearchParameter();
    } else {
        Panel1->hide();
        DBGrid1->setFocus();
    }
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal::B_CancelaClick()
{
    reject();
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    lookup::WaitCursor wait;
    setSearchParameter();
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(int column)
{
    OrdenaGrid(DBGrid1, column);
}

void TF_PesquisaGlobal::OrdenaGrid(QTableView* grid, int column)
{
    lookup::WaitCursor wait;
    auto* model = qobject_cast<QueryGridModel*>(grid->model());
    if (!model || !model->query())
        return;
    db::Query& q = *model->query();
    const QString field = model->fieldName(column);
    const QStringList old = q.sql();
    // Parameters of the same name keep their values through setSql.
    q.setSqlText(lookup::toggledSortSql(q.sqlText(), field));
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
    B_PesquisaClick();
}

void TF_PesquisaGlobal::Pesquisar2Click()
{
    B_PesquisaClick();
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal::OK1Click()
{
    B_OKClick();
}

void TF_PesquisaGlobal::Cancela1Click()
{
    B_CancelaClick();
}

} // namespace norva
