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

// Word-search lookup dialog over a caller's query. One shared instance,
// F_PesquisaGlobal2, lives from the module's load to LibExit and is shown
// modally for each use; its query runs on the connection "Data_Base".
//
// Open(SQL, ResultField, DefaultField, DefaultOperator, Style) works as
// TF_PesquisaGlobal5::Open without an initial order; DefaultOperator counts
// in this dialog's list: 1 "Contendo", 2 "Iniciado", 3 "Finalizado", 4 "=",
// 5 "<", 6 "<=", 7 ">", 8 ">=", 9 "<>". A search never confirms by itself,
// and a ROWID column shows like any other. Keys: Enter anywhere in the
// search panel searches and moves the focus to the grid; F3 searches; Enter
// in the grid confirms; Esc cancels.
class TF_PesquisaGlobal2 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    static lookup::Comparison Predicado(const QString& operador, const QString& valor);

    // Declared for callers; this dialog does not use them.
    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    // Components.
    QFrame* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QFrame* ToolButton1 = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QToolButton* B_Pesquisa = nullptr;
    QTableView* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QueryGridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr; // "&Pesquisar" (F3)
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr; // "&Localizar" (Enter) of the search panel

    // Event handlers.
    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1KeyDown(int key);
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchKeyDown(int key);
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    lookup::CaseChoice caseChoice() const;
    QHash<QString, lookup::ColumnKind> m_kinds;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

} // namespace norva
