#pragma once

#include "lookupsql.h"
#include "lookupwidgets.h"

#include <QDialog>
#include <QHash>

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

// Single-choice lookup dialog over a caller's query. One shared instance,
// F_PesquisaGlobal5, lives from the module's load to LibExit and is shown
// modally for each use; its query runs on the connection "Data_Base".
//
// Calling it:
//
//     const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch, QString());
//     if (!v.isNull())
//         code = v.toLongLong();
//
// Open(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField):
// - SQL: a complete SELECT; its column names become the titles and the field
//   list. It is wrapped as "SELECT * FROM (" SQL ")" with the marker lines
//   that the search and the column sort rewrite.
// - ResultField: 1-based position of the returned column in SQL's columns.
// - DefaultField: 1-based position (in SQL's full column list) of the field
//   preselected for the search.
// - DefaultOperator: 1-based position in the operator list: 1 "Iniciado",
//   2 "Finalizado", 3 "Contendo", 4 "=", 5 "<", 6 "<=", 7 ">", 8 ">=", 9 "<>".
// - Style: pgWordSearch shows the search panel with the focus in the search
//   box; pgSingle hides it and puts the focus in the grid.
// - OrderField: a column name for the first order; empty for SQL's own.
// Returns the value of column ResultField in the confirmed row with the
// column's own type (a number stays a number); Null on cancel, for a Null
// cell, or when an empty grid is confirmed. An error opening SQL leaves Open
// with that error, no dialog shown; a ResultField outside the columns raises
// the field-index error after the dialog closed with OK.
//
// A search that finds exactly one row confirms it at once. The search text,
// the field and operator and the case choice stay from one call to the next.
// Keys: Enter in the search box searches (then the focus goes to the grid
// unless two or more rows were found); F3 searches anywhere; Enter elsewhere
// confirms; Esc cancels.
class TF_PesquisaGlobal5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField = QString());

    // The comparison part of the search condition (lookup::Predicado).
    static lookup::Comparison Predicado(const QString& operador, const QString& valor);

    // Declared for callers; this dialog neither sets nor reads them.
    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    // Components.
    QFrame* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QFrame* ToolButton2 = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QTableView* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QueryGridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr; // "&Localizar" (F3)
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr; // "Localizar" (Enter) of the search box

    // How the last search ended.
    enum class SearchEnd
    {
        NoRows,
        OneRow,
        TwoOrMore
    };

    // Event handlers.
    void B_OKClick();
    void B_CancelaClick();
    SearchEnd B_LocalizaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void FormShow();
    void QueryAfterOpen();

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    lookup::CaseChoice caseChoice() const;
    int m_searchMode = 0; // the form's tag: 1 with the search panel
    QHash<QString, lookup::ColumnKind> m_kinds;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace norva
