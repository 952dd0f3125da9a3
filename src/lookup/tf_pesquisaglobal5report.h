#pragma once

#include "lookupsql.h"
#include "lookupwidgets.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;

namespace norva {

class QueryGridModel;
namespace db {
class Query;
}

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
// nothing when the user cancels or the preparation fails (both silently),
// otherwise a list of key texts (Null gives ""): in single-choice mode the
// current row's key; in multiple-choice mode the key of a one-row result
// (ticked or not), else the keys of every ticked row in the query's order
// (empty when none). At most nine data columns besides SEL and the active
// flag. Ticks stay in the dialog's copy of the rows; nothing is written.
// A search typed by the user that finds exactly one row confirms it; the
// first search waits for the user. Inactive rows are drawn red.
class TF_PesquisaGlobal5Report : public QDialog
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

    // Components.
    QFrame* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QFrame* ToolButton2 = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QFrame* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QTableView* cxGrid1 = nullptr;
    db::Query* Query = nullptr;
    QueryGridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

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
    void B_OKClick();
    void B_CancelaClick();
    SearchEnd B_LocalizaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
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
    void FormShow();
    void FormCloseQuery();

    // True when the row is drawn as inactive (red).
    bool isInactiveRow(int row) const;

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void done(int r) override;

private:
    enum class Tick
    {
        On,
        Off,
        Invert
    };
    void tickAll(Tick how);
    // The column widths of step 10 of Open, again after every reset of the
    // grid's model (each search), which drops the header's per-column modes.
    void applyColumnWidths();
    lookup::CaseChoice caseChoice() const;
    QHash<QString, lookup::ColumnKind> m_kinds;
    bool m_firstSearch = false;
    bool m_multiple = false;
    bool m_contentWidths = false; // size the columns to their content
    QString m_activeName;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

} // namespace norva
