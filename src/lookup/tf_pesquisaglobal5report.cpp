/*
 * Builds a report lookup dialog whose inputs come from the parametrosPesquisa record rather than
 * from Open's arguments. It returns a string list holding either the chosen row's value or the
 * keys of all ticked rows when multiple selection is on. Open checks the record, sets up the SEL
 * tick column and the active-flag filter, opens the framed statement, checks the column layout and
 * runs the dialog modally. The record is cleared after success, on cancel through done, and in
 * each catch. FormShow resets the situation boxes and runs a first search that does not confirm a
 * lone row. B_LocalizaClick rebuilds the statement with the search and situation conditions; the
 * delegate paints rows through isInactiveRow; the tick buttons go through tickAll.
 */
#include "tf_pesquisaglobal5report.h"

#include "errors.h"
#include "lookupdialogsupport.h"
#include "lookupquery.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "query.h"
#include "querygridmodel.h"
#include "value.h"

#include <QCheckBox>
#include <QComboBox>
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

// Limit on shown data columns, counted without SEL and the active flag. With SEL and ATIVO, 11
// fields give 9 and pass; 11 fields without SEL give 10 and fail.
constexpr int kMaxDataColumns = 9;
// Width given to the SEL tick column by setFixedColumn in Open.
constexpr int kCheckColumnWidth = 41;

// A function-local static, so the default information box is in place before any call to
// setMessageFunction.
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
        // Asked for each painted cell, so a whole row takes one colour.
        const QColor text = m_dialog->isInactiveRow(index.row()) ? Qt::red : Qt::black;
        o.palette.setColor(QPalette::Text, text);
        o.palette.setColor(QPalette::WindowText, text);
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TF_PesquisaGlobal5Report* m_dialog;
};

// True only when the value converts to a number equal to 1. For example "1" and 1.0 pass, while
// "2" and an empty string fail.
bool readsOne(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 1.0;
}

} // namespace

void TF_PesquisaGlobal5Report::setMessageFunction(MessageFunction f)
{
    // A null function restores the default, so messageFunction() is never empty when
    // B_LocalizaClick calls it.
    messageFunction() = f ? std::move(f) : MessageFunction();
    if (!messageFunction())
        messageFunction() = [](QWidget* parent, const QString& text) {
            showInformation(text, parent);
        };
}

namespace {

lookup::LookupSetup setup()
{
    lookup::LookupSetup s;
    s.objectName = QStringLiteral("F_PesquisaGlobal5Report");
    s.size = QSize(526, 380);
    s.barName = QStringLiteral("ToolBar2");
    s.dividerName = QStringLiteral("ToolButton2");
    s.localizaButton = true;
    s.searchFields = true;
    s.operators = lookup::operatorsStartingWithIniciado();
    s.gridName = QStringLiteral("cxGrid1");
    s.searchItemName = QStringLiteral("Pesquisar1");
    s.searchItemCaption = QStringLiteral("&Localizar");
    s.panelItemName = QStringLiteral("Localizar1");
    s.panelItemCaption = QStringLiteral("Localizar");
    s.focusStaysOnSeveralRows = true;
    return s;
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : LookupDialogBase(setup(), parent), cxGrid1(DBGrid1)
{
    // Search panel: the search and the situations at the left, the case at the right.
    Panel1->setFixedHeight(57);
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
    // FormShow sets both boxes again on every show, so this initial state matters only until the
    // first show.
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
    Panel3->setMinimumWidth(87);
    auto* radios = new QVBoxLayout(Panel3);
    radios->setContentsMargins(2, 0, 0, 0);
    radios->setSpacing(0);
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        radios->addWidget(r);
    split->addWidget(Panel4, 1);
    split->addWidget(Panel3);

    cxGrid1->setItemDelegate(new ActiveRowsDelegate(this));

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
    // Open shows this row only when multiple selection is on.
    mainLayout()->addWidget(pnlMultiplasSelecao);

    connect(Word_Search, &QLineEdit::returnPressed, this,
            lookup::guarded(this, [this] { Word_SearchKeyDown(Qt::Key_Return); }));
    // Only the user's clicks search; the dialog's own settings do not.
    connect(chkAtivos, &QCheckBox::clicked, this,
            lookup::guarded(this, [this] { chkAtivosClick(); }));
    connect(chkInativos, &QCheckBox::clicked, this,
            lookup::guarded(this, [this] { chkInativosClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_DesmarcarTodosClick(); }));
    connect(b_InverterSelecao, &QToolButton::clicked, this,
            lookup::guarded(this, [this] { b_InverterSelecaoClick(); }));

    finishSetup({
        {"Pesquisar1", "text", u"&Localizar", u"&Buscar", u"&Find"},
        {"Localizar1", "text", u"Localizar", u"Buscar", u"Find"},
        {"chkAtivos", "text", u"Ativos", u"Activos", u"Active"},
        {"chkInativos", "text", u"Inativos", u"Inactivos", u"Inactive"},
        {"b_SelecionarTodos", "toolTip", u"Selecionar Todos", u"Seleccionar todos", u"Select all"},
        {"b_DesmarcarTodos", "toolTip", u"Desmarcar Todos", u"Desmarcar todos", u"Clear all"},
        {"b_InverterSelecao", "toolTip", u"Inverter Seleção", u"Invertir selección",
         u"Invert selection"},
    });
    // Starts with an empty parameter record, so a caller must fill it before the first Open.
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
    // Opens the framed statement without a search condition; Open reads the field layout from this
    // result.
    Query->setSql(lookup::framedReportSql(parametrosPesquisa.Sql));
    Query->open();
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> result;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        // This throw and the other checks below end in the catch-all, so Open returns null without
        // showing the message.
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
        // The flag column is used for the situation filter and row colours but is not shown in the
        // grid.
        DataSource1->setHiddenColumns(m_activeName.isEmpty() ? QStringList()
                                                             : QStringList{m_activeName});
        // 4.
        MontaConsulta();
        readColumns();
        // 5.
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        // 6., 7.
        int activeAt = -1;
        int selAt = -1;
        // Names are compared case-insensitively; when a name repeats, the last match wins.
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString name = Query->field(i).name();
            if (!m_activeName.isEmpty() && name.toUpper() == m_activeName.toUpper())
                activeAt = i;
            if (m_multiple && name.toUpper() == u"SEL")
                selAt = i;
        }
        // A missing SEL column (selAt -1) also fails when multiple selection is on.
        if (m_multiple && selAt != 0)
            throw lookup::SearchError("A coluna SEL deve ser a primeira da consulta.");
        // The flag column is removed before SEL at index 0, because removing index 0 first would
        // shift activeAt by one. Fields SEL, CODIGO, NOME, ATIVO: index 3 is removed, then index
        // 0, leaving CODIGO and NOME.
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
        // 10. Each column fits its contents within a bound and the last one
        //     takes the rest of the width; the tick column keeps its width.
        setFixedColumn(m_multiple ? DataSource1->checkModelColumn() : -1, kCheckColumnWidth);
        // 11.
        if (selAt >= 0)
            ComboBox1->removeItem(0);
        // 12.
        const int field = p.DefaultField.toInt() - 1;
        const int op = p.DefaultOperator.toInt() - 1;
        ComboBox1->setCurrentIndex(field < ComboBox1->count() ? field : -1);
        // Adding 1 back restores the caller's 1-based count.
        selectOperator(op + 1);
        const int resultField = p.ResultField.toInt();
        // 13.
        if (exec() != QDialog::Accepted) {
            // The parameters were already cleared by done through FormCloseQuery.
            Query->close();
            return nullptr;
        }
        // 14.
        result = std::make_unique<QStringList>();
        if (!m_multiple) {
            result->append(
                db::displayText(lookup::currentRowValue(cxGrid1, *Query, resultField - 1)));
        } else if (Query->isActive() && !Query->isEmpty()) {
            // Because SEL is column 0, ResultField 1 with SEL, CODIGO, NOME reads field 1, CODIGO.
            const int key = resultField; // SEL is column 0
            if (lookup::countUpToTwo(*Query) == 1) {
                // With a single row, that row's key is returned without reading its tick.
                result->append(Query->field(key).asString());
            } else {
                for (int row = 0;; ++row) {
                    // Walks the rows from the first until eof and collects the key of each row
                    // whose SEL reads as 1.
                    Query->moveTo(row);
                    if (Query->eof())
                        break;
                    if (readsOne(Query->field(0).value()))
                        result->append(Query->field(key).asString());
                }
            }
        }
        // Cleared after a confirmed result, so the next Open needs a fresh record.
        LimpaParametros();
        // 16.
        Query->close();
    } catch (const db::DatabaseError&) {
        // The database failed (a damaged file, a lost server): the user is
        // told, the caller sees a cancel.
        LimpaParametros();
        // The error is reported only when an application instance exists; either way Open returns
        // with a cancel.
        if (ModuleApplication* app = ModuleApplication::instance())
            app->handleException(this, std::current_exception());
    } catch (...) {
        // Covers the SearchError checks above as well, with no message to the user.
        LimpaParametros();
    }
    return result;
}

void TF_PesquisaGlobal5Report::done(int r)
{
    // Only a cancel clears the parameters here; an accepted close keeps them for Open to read the
    // result.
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
    // Resets the situation to active rows only on every show, whatever was chosen last time.
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    // The first search waits for the user even when it finds one row.
    searchWithoutConfirming();
}

void TF_PesquisaGlobal5Report::searchWithoutConfirming()
{
    m_searchConfirms = false;
    // The destructor sets the flag back to true when the function leaves, also when searchCommand
    // throws.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = true; }
    } reset{m_searchConfirms};
    searchCommand();
}

int TF_PesquisaGlobal5Report::runSearchCommand()
{
    switch (B_LocalizaClick()) {
    case SearchEnd::Stopped:
        // -1 reports a search that stopped before running, because no situation was checked.
        return -1;
    case SearchEnd::NoRows:
        return 0;
    case SearchEnd::OneRow:
        return 1;
    case SearchEnd::TwoOrMore:
        break;
    }
    return 2;
}

TF_PesquisaGlobal5Report::SearchEnd TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    const bool situations = !m_activeName.isEmpty();
    // With the filter on, leaving both boxes unchecked shows the message and leaves the query as
    // it was.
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
        // The condition is read from the panel before the query closes.
        const lookup::SearchCondition condition = panelCondition();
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
        // The search text goes in as a parameter value, not into the statement text.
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
        // False during the first search on show and after a situation click, so a lone row then
        // waits for the user.
        if (m_searchConfirms)
            B_OK->click();
        return SearchEnd::OneRow;
    }
    return SearchEnd::NoRows;
}

void TF_PesquisaGlobal5Report::Pesquisar1Click()
{
    searchCommand();
}

void TF_PesquisaGlobal5Report::Localizar1Click()
{
    searchAndGoToGrid();
}

void TF_PesquisaGlobal5Report::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        searchCommand();
}

// A change of the situations lists other rows; it never confirms one.
void TF_PesquisaGlobal5Report::chkAtivosClick()
{
    searchWithoutConfirming();
}

void TF_PesquisaGlobal5Report::chkInativosClick()
{
    searchWithoutConfirming();
}

bool TF_PesquisaGlobal5Report::isInactiveRow(int row) const
{
    // Rows are painted as active while the situation panel is hidden, no flag name is set or the
    // query is closed.
    if (!pnlAtivo->isVisibleTo(this) || m_activeName.isEmpty() || !Query->isActive())
        return false;
    const int column = Query->fieldIndex(m_activeName);
    if (column < 0)
        return true; // no flag to read: not shown as active
    // Any flag whose display text is not exactly "1" paints the row red.
    return db::displayText(Query->cachedValue(row, column)) != u"1";
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    if (m_multiple) {
        const QModelIndex current = cxGrid1->currentIndex();
        // In multiple mode the double-clicked row, or row 0 without a current index, is ticked so
        // that it is part of the result.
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
        // Invert flips each row's own tick.
        const bool on = how == Tick::On    ? true
                        : how == Tick::Off ? false
                                           : !DataSource1->isChecked(row);
        DataSource1->setChecked(row, on);
    }
    // Brings back the row that was current before the ticks changed.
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
