#include "tf_pesquisaglobal5report.h"

#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "messagedlg.h"
#include "query.h"
#include "querygridmodel.h"
#include "value.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

constexpr int kMaxDataColumns = 9;
constexpr int kCheckColumnWidth = 41;

TF_PesquisaGlobal5Report::MessageFunction& messageFunction()
{
    static TF_PesquisaGlobal5Report::MessageFunction f = [](QWidget* parent, const QString& text) {
        showInformation(text, parent);
    };
    return f;
}

// Selected rows white on dark blue; others black, or red when inactive.
class ActiveRowsDelegate : public QStyledItemDelegate
{
public:
    explicit ActiveRowsDelegate(TF_PesquisaGlobal5Report* dialog)
        : QStyledItemDelegate(dialog), m_dialog(dialog)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        const QColor selected(10, 36, 106);
        o.palette.setColor(QPalette::Highlight, selected);
        o.palette.setColor(QPalette::HighlightedText, Qt::white);
        const QColor text = m_dialog->isInactiveRow(index.row()) ? Qt::red : Qt::black;
        o.palette.setColor(QPalette::Text, text);
        o.palette.setColor(QPalette::WindowText, text);
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TF_PesquisaGlobal5Report* m_dialog;
};

bool readsOne(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 1.0;
}

} // namespace

void TF_PesquisaGlobal5Report::setMessageFunction(MessageFunction f)
{
    messageFunction() = f ? std::move(f) : MessageFunction();
    if (!messageFunction())
        messageFunction() = [](QWidget* parent, const QString& text) {
            showInformation(text, parent);
        };
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
    lookup::applyWindowFont(this);
    resize(526, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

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

    // Search panel: the search and the situations at the left, the case at the right.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* split = new QHBoxLayout(Panel1);
    split->setContentsMargins(4, 1, 4, 1);
    split->setSpacing(0);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* left = new QVBoxLayout(Panel4);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    Panel5 = new QFrame(Panel4);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(35);
    auto* search = new QHBoxLayout(Panel5);
    search->setContentsMargins(2, 2, 2, 2);
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel5);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setFixedWidth(81);
    ComboBox2->addItems(lookup::operatorsStartingWithIniciado());
    Word_Search = new QLineEdit(Panel5);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setMaxLength(lookup::kMaxSearchText);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    search->addWidget(ComboBox1);
    search->addWidget(ComboBox2);
    search->addWidget(Word_Search, 1);
    pnlAtivo = new QFrame(Panel4);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    pnlAtivo->setFixedHeight(22);
    auto* situations = new QHBoxLayout(pnlAtivo);
    situations->setContentsMargins(4, 0, 2, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    situations->addWidget(chkAtivos);
    situations->addWidget(chkInativos);
    situations->addStretch(1);
    left->addWidget(Panel5);
    left->addWidget(pnlAtivo);
    left->addStretch(1);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(87);
    auto* radios = new QVBoxLayout(Panel3);
    radios->setContentsMargins(2, 0, 0, 0);
    radios->setSpacing(0);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel3);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel3);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel3);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        r->setFont(lookup::caseChoiceFont());
        radios->addWidget(r);
    }
    RadioMaiuscula->setChecked(true);
    split->addWidget(Panel4, 1);
    split->addWidget(Panel3);
    layout->addWidget(Panel1);

    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    DataSource1 = new QueryGridModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setQuery(Query);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    lookup::setupGrid(cxGrid1, DataSource1);
    cxGrid1->setItemDelegate(new ActiveRowsDelegate(this));
    layout->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25);
    auto* ticks = new QHBoxLayout(pnlMultiplasSelecao);
    ticks->setContentsMargins(2, 0, 2, 0);
    ticks->setSpacing(2);
    auto tickButton = [this](const QString& name, const QString& hint, QStyle::StandardPixmap p) {
        auto* b = lookup::speedButton(pnlMultiplasSelecao, name, QString(), 25, 23);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(p));
        return b;
    };
    b_SelecionarTodos = tickButton(QStringLiteral("b_SelecionarTodos"),
                                   QStringLiteral("Selecionar Todos"), QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = tickButton(QStringLiteral("b_DesmarcarTodos"),
                                  QStringLiteral("Desmarcar Todos"), QStyle::SP_DialogNoButton);
    b_InverterSelecao = tickButton(QStringLiteral("b_InverterSelecao"),
                                   QStringLiteral("Inverter Seleção"), QStyle::SP_BrowserReload);
    ticks->addWidget(b_SelecionarTodos);
    ticks->addWidget(b_DesmarcarTodos);
    ticks->addWidget(b_InverterSelecao);
    ticks->addStretch(1);
    layout->addWidget(pnlMultiplasSelecao);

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

    connect(B_OK, &QToolButton::clicked, this, lookup::guarded(this, [this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_CancelaClick(); }));
    connect(B_Localiza, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { B_LocalizaClick(); }));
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
    // Only the user's clicks search; the dialog's own settings do not.
    connect(chkAtivos, &QCheckBox::clicked, this,
            lookup::guarded(this, [this] { chkAtivosClick(); }));
    connect(chkInativos, &QCheckBox::clicked, this,
            lookup::guarded(this, [this] { chkInativosClick(); }));
    new lookup::DoubleClicks(cxGrid1->viewport(),
                             lookup::guarded(this, [this] { cxGrid1DBTableView1DblClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_DesmarcarTodosClick(); }));
    connect(b_InverterSelecao, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_InverterSelecaoClick(); }));
    // The header has handled the reset already (connected before).
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        lookup::selectFirstRow(cxGrid1);
    });
    FormCreate();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    if (F_PesquisaGlobal5Report == this)
        F_PesquisaGlobal5Report = nullptr;
}

lookup::Comparison TF_PesquisaGlobal5Report::Predicado(const QString& operador,
                                                       const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

void TF_PesquisaGlobal5Report::FormCreate()
{
    LimpaParametros();
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    Query->close();
    Query->setSql(lookup::framedReportSql(parametrosPesquisa.Sql));
    Query->open();
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> result;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        if (p.Sql.trimmed().isEmpty())
            throw lookup::SearchError("Nenhuma consulta para a pesquisa.");
        // 1.
        m_multiple = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(m_multiple);
        DataSource1->setCheckColumn(m_multiple ? QStringLiteral("SEL") : QString());
        // 2., 3.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(u"ATIVO"))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        m_activeName = p.nomeCampoAtivo;
        pnlAtivo->setVisible(!m_activeName.isEmpty());
        DataSource1->setHiddenColumns(m_activeName.isEmpty() ? QStringList()
                                                             : QStringList{m_activeName});
        // 4.
        MontaConsulta();
        m_kinds.clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            m_kinds.insert(Query->field(i).name(), lookup::columnKind(Query->field(i)));
        // 5.
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        // 6., 7.
        ComboBox1->clear();
        int activeAt = -1;
        int selAt = -1;
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString name = Query->field(i).name();
            ComboBox1->addItem(name);
            if (!m_activeName.isEmpty() && name.toUpper() == m_activeName.toUpper())
                activeAt = i;
            if (m_multiple && name.toUpper() == u"SEL")
                selAt = i;
        }
        if (m_multiple && selAt != 0)
            throw lookup::SearchError("A coluna SEL deve ser a primeira da consulta.");
        if (activeAt >= 0)
            ComboBox1->removeItem(activeAt);
        // 8.
        const int dataColumns =
            Query->fieldCount() - (selAt >= 0 ? 1 : 0) - (activeAt >= 0 ? 1 : 0);
        if (dataColumns > kMaxDataColumns)
            throw lookup::SearchError("A consulta tem mais colunas do que a grade mostra.");
        // 9.
        DataSource1->setColumnTitle(QStringLiteral("SEL"),
                                    m_multiple ? QStringLiteral(" ") : QString());
        // 10.
        m_contentWidths = ComboBox1->count() > 3;
        applyColumnWidths();
        // 11.
        if (selAt >= 0)
            ComboBox1->removeItem(0);
        // 12.
        const int field = p.DefaultField.toInt() - 1;
        const int op = p.DefaultOperator.toInt() - 1;
        ComboBox1->setCurrentIndex(field < ComboBox1->count() ? field : -1);
        ComboBox2->setCurrentIndex(op < ComboBox2->count() ? op : -1);
        const int resultField = p.ResultField.toInt();
        // 13.
        if (exec() != QDialog::Accepted) {
            Query->close();
            return nullptr;
        }
        // 14.
        result = std::make_unique<QStringList>();
        if (!m_multiple) {
            result->append(
                db::displayText(lookup::currentRowValue(cxGrid1, *Query, resultField - 1)));
        } else if (Query->isActive() && !Query->isEmpty()) {
            const int key = resultField; // SEL is column 0
            if (lookup::countUpToTwo(*Query) == 1) {
                result->append(Query->field(key).asString());
            } else {
                for (int row = 0;; ++row) {
                    Query->moveTo(row);
                    if (Query->eof())
                        break;
                    if (readsOne(Query->field(0).value()))
                        result->append(Query->field(key).asString());
                }
            }
        }
        LimpaParametros();
        // 16.
        Query->close();
    } catch (...) {
        LimpaParametros();
    }
    return result;
}

void TF_PesquisaGlobal5Report::applyColumnWidths()
{
    QHeaderView* titles = cxGrid1->horizontalHeader();
    if (m_contentWidths) {
        titles->setStretchLastSection(false);
        titles->setSectionResizeMode(QHeaderView::ResizeToContents);
    } else {
        titles->setSectionResizeMode(QHeaderView::Stretch);
    }
    // The tick column keeps its own width whatever the others do.
    const int check = m_multiple ? DataSource1->checkModelColumn() : -1;
    if (check >= 0 && check < titles->count()) {
        titles->setSectionResizeMode(check, QHeaderView::Fixed);
        titles->resizeSection(check, kCheckColumnWidth);
    }
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ModuleApplication::guard(this, [this] { FormShow(); });
}

void TF_PesquisaGlobal5Report::contextMenuEvent(QContextMenuEvent* e)
{
    PopupMenu1->exec(e->globalPos());
}

void TF_PesquisaGlobal5Report::done(int r)
{
    if (r != QDialog::Accepted)
        FormCloseQuery();
    QDialog::done(r);
}

void TF_PesquisaGlobal5Report::FormCloseQuery()
{
    LimpaParametros();
}

void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus();
    Word_Search->selectAll();
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    // The first search waits for the user even when it finds one row.
    m_firstSearch = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_firstSearch};
    B_LocalizaClick();
}

lookup::CaseChoice TF_PesquisaGlobal5Report::caseChoice() const
{
    if (RadioMaiuscula->isChecked())
        return lookup::CaseChoice::Upper;
    if (RadioMinuscula->isChecked())
        return lookup::CaseChoice::Lower;
    return lookup::CaseChoice::Identical;
}

void TF_PesquisaGlobal5Report::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal5Report::B_CancelaClick()
{
    reject();
}

TF_PesquisaGlobal5Report::SearchEnd TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    const bool situations = !m_activeName.isEmpty();
    if (situations && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        messageFunction()(this, QStringLiteral("Informe uma das situações, \"Ativo\" ou "
                                               "\"Inativo\" !"));
        return SearchEnd::Stopped;
    }
    {
        // The statement of MontaConsulta with the condition, opened once:
        // opening the bare statement first would run a query whose rows
        // nobody sees (on PostgreSQL the server reads every one of them).
        lookup::WaitCursor wait;
        const QString field = ComboBox1->currentText();
        const lookup::SearchCondition condition =
            lookup::searchCondition(field, m_kinds.value(field, lookup::ColumnKind::Text),
                                    ComboBox2->currentText(), caseChoice(), Word_Search->text());
        Query->close();
        QStringList lines = lookup::framedReportSql(parametrosPesquisa.Sql);
        lookup::applySearch(lines, condition.line);
        if (situations) {
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                lines.append(QStringLiteral(" AND ") + m_activeName + QStringLiteral(" = 1 "));
            else if (!chkAtivos->isChecked() && chkInativos->isChecked())
                lines.append(QStringLiteral(" AND ") + m_activeName + QStringLiteral(" = 0 "));
            else
                lines.append(QString());
        }
        Query->setSql(lines);
        Query->paramByName(QLatin1String(lookup::kSearchParam)).setText(condition.value);
        Query->open();
    }
    const int rows = lookup::countUpToTwo(*Query);
    DataSource1->syncRows();
    if (rows >= 2) {
        lookup::selectFirstRow(cxGrid1);
        return SearchEnd::TwoOrMore;
    }
    if (rows == 1) {
        if (!m_firstSearch)
            B_OK->click();
        return SearchEnd::OneRow;
    }
    return SearchEnd::NoRows;
}

void TF_PesquisaGlobal5Report::Pesquisar1Click()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::OK1Click()
{
    B_OKClick();
}

void TF_PesquisaGlobal5Report::Cancela1Click()
{
    B_CancelaClick();
}

void TF_PesquisaGlobal5Report::Localizar1Click()
{
    const SearchEnd end = B_LocalizaClick();
    if (end != SearchEnd::TwoOrMore && end != SearchEnd::Stopped)
        cxGrid1->setFocus();
}

void TF_PesquisaGlobal5Report::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::chkAtivosClick()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::chkInativosClick()
{
    B_LocalizaClick();
}

bool TF_PesquisaGlobal5Report::isInactiveRow(int row) const
{
    if (!pnlAtivo->isVisibleTo(this) || m_activeName.isEmpty() || !Query->isActive())
        return false;
    const int column = Query->fieldIndex(m_activeName);
    if (column < 0)
        return true; // no flag to read: not shown as active
    return db::displayText(Query->cachedValue(row, column)) != u"1";
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    if (m_multiple) {
        const QModelIndex current = cxGrid1->currentIndex();
        DataSource1->setChecked(current.isValid() ? current.row() : 0, true);
    }
    B_OK->click();
}

void TF_PesquisaGlobal5Report::tickAll(Tick how)
{
    if (!Query->isActive() || Query->isEmpty() || DataSource1->checkModelColumn() < 0)
        return;
    const QModelIndex remembered = cxGrid1->currentIndex();
    // Every row of the result, also those not read yet.
    while (Query->fetchMoreRows(256) > 0) {
    }
    DataSource1->syncRows();
    for (int row = 0; row < DataSource1->rowCount(); ++row) {
        const bool on = how == Tick::On    ? true
                        : how == Tick::Off ? false
                                           : !DataSource1->isChecked(row);
        DataSource1->setChecked(row, on);
    }
    cxGrid1->setCurrentIndex(remembered);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick()
{
    tickAll(Tick::On);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick()
{
    tickAll(Tick::Off);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick()
{
    tickAll(Tick::Invert);
}

} // namespace norva
