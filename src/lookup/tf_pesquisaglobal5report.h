#pragma once

#include "lookupdialogbase.h"

#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;

namespace norva {

// The call parameters of TF_PesquisaGlobal5Report, reset before and after
// every call (LimpaParametros); a caller sets only what it needs, right
// before Open.
struct TParametrosPesquisa
{
    // The caller's complete SELECT; must be set.
    QString Sql;
    // 1-based position of the key column among the data columns (after SEL
    // in multiple-choice mode).
    QVariant ResultField = 1;
    // 1-based position of the field preselected for the search, counted
    // without SEL and the active flag.
    QVariant DefaultField = 2;
    // 1-based position in the operator list of TF_PesquisaGlobal5 (3 "Contendo").
    QVariant DefaultOperator = 3;
    // Upper-case name of the active-flag column (1 active, 0 inactive).
    // Empty: "ATIVO" when the query text holds that word, else no filter.
    QString nomeCampoAtivo;
    // Carried for callers; the dialog always shows the search panel.
    pgStyle Style = pgWordSearch;
    // Multiple-choice mode: the query's first column is a number named SEL
    // whose value 1 ticks the row (a constant 0 AS SEL starts unticked).
    bool utilizaMultiplasSelecao = false;
};

// Multiple-choice lookup dialog over a caller's query. One shared instance,
// F_PesquisaGlobal5Report, lives from the module's load to LibExit and is
// shown modally for each use; its query runs on "Data_Base".
//
// Calling it:
//
//     F_PesquisaGlobal5Report->parametrosPesquisa.Sql = sql;
//     const std::unique_ptr<QStringList> keys = F_PesquisaGlobal5Report->Open();
//     if (keys && !keys->isEmpty())
//         family = keys->first().toLongLong();
//
// Open() shows the rows (only the active ones at first, when there is an
// active flag) and runs a first search with the panel's text; it returns
// nothing when the user cancels or the preparation fails (a database error
// is handed to the module's exception handler, so the user sees it),
// otherwise a list of key texts (Null gives ""): in single-choice mode the
// current row's key; in multiple-choice mode the key of a one-row result
// (ticked or not), else the keys of every ticked row in the query's order
// (empty when none). At most nine data columns besides SEL and the active
// flag. Ticks stay in the dialog's copy of the rows; nothing is written.
// A search typed by the user that finds exactly one row confirms it; the
// first search and a change of "Ativos" or "Inativos" search without ever
// confirming. Inactive rows are drawn red.
class TF_PesquisaGlobal5Report : public lookup::LookupDialogBase
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    std::unique_ptr<QStringList> Open();
    void LimpaParametros();
    void MontaConsulta();
    static lookup::Comparison Predicado(const QString& operador, const QString& valor);

    // Components besides the base's.
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QFrame* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QTableView* const cxGrid1;

    // Shows the dialog's one message; replaceable so that tests can answer it.
    using MessageFunction = std::function<void(QWidget* parent, const QString& text)>;
    static void setMessageFunction(MessageFunction f);

    enum class SearchEnd
    {
        Stopped, // neither situation checked
        NoRows,
        OneRow,
        TwoOrMore
    };

    // Event handlers.
    SearchEnd B_LocalizaClick();
    void Pesquisar1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void chkAtivosClick();
    void chkInativosClick();
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void FormCreate();
    void FormShow() override;
    void FormCloseQuery();

    // True when the row is drawn as inactive (red).
    bool isInactiveRow(int row) const;

protected:
    void done(int r) override;
    int runSearchCommand() override;
    void gridDoubleClicked() override { cxGrid1DBTableView1DblClick(); }
    void titleClicked(int) override {} // no column sort by the query

private:
    enum class Tick
    {
        On,
        Off,
        Invert
    };
    void tickAll(Tick how);
    void searchWithoutConfirming();
    // A search that finds one row confirms it only when the user typed it.
    bool m_searchConfirms = true;
    bool m_multiple = false;
    QString m_activeName;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

} // namespace norva
