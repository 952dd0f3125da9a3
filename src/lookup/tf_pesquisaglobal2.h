#pragma once

#include "lookupdialogbase.h"

namespace norva {

// Word-search lookup dialog over a caller's query. One shared instance,
// F_PesquisaGlobal2, lives from the module's load to LibExit and is shown
// modally for each use; its query runs on the connection "Data_Base".
//
// Open(SQL, ResultField, DefaultField, DefaultOperator, Style) works as
// TF_PesquisaGlobal5::Open without an initial order; DefaultOperator counts
// in this dialog's list: 1 "Contendo", 2 "Iniciado", 3 "Finalizado", 4 "=",
// 5 "<", 6 "<=", 7 ">", 8 ">=", 9 "<>". A search never confirms by itself,
// and a ROWID column shows like any other. Keys: Enter anywhere in the
// search panel searches and moves the focus to the grid when rows were found
// (a search that finds nothing leaves it in the search box); F3 searches;
// Enter in the grid confirms; Esc cancels; Tab goes from the search box to
// the grid.
class TF_PesquisaGlobal2 : public lookup::LookupDialogBase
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

    QToolButton* B_Pesquisa = nullptr;

    // Event handlers.
    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1KeyDown(int key);
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void Localizar1Click();
    void Word_SearchKeyDown(int key);
    void FormShow() override;

protected:
    int runSearchCommand() override;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

} // namespace norva
