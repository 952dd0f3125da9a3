#pragma once

#include "lookupdialogbase.h"

namespace norva {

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
// when rows were found, unless two or more); a search that finds nothing
// leaves the focus in the search box; F3 searches anywhere; Enter elsewhere
// confirms; Esc cancels; Tab goes from the search box to the grid.
class TF_PesquisaGlobal5 : public lookup::LookupDialogBase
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

    // How the last search ended.
    enum class SearchEnd
    {
        NoRows,
        OneRow,
        TwoOrMore
    };

    // Event handlers.
    SearchEnd B_LocalizaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void FormShow() override;
    void QueryAfterOpen();

protected:
    int runSearchCommand() override;

private:
    int m_searchMode = 0; // the form's tag: 1 with the search panel
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace norva
