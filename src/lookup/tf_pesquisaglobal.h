#pragma once

#include "lookupdialogbase.h"

#include <QVariant>
#include <QVector>

class QLabel;

namespace norva {

// Basic lookup dialog. One shared instance, F_PesquisaGlobal, lives from the
// module's load to LibExit and is shown modally for each use.
//
// Protocol: put the SELECT into Query (on "Data_Base"); with WordSearch the
// statement compares the searched column in upper case by LIKE with the
// parameter "WordSearch" (upper(col) LIKE :WordSearch). Set ResultField
// (1-based) and WordSearch, then Open(): the value of column ResultField of
// the confirmed row, Null on cancel. GetResults(i) gives column i (1-based) of
// the row confirmed last; an index outside the columns raises
// std::out_of_range. A title click sorts by that column, ascending, then
// descending, then ascending again. A search that finds nothing leaves the
// focus in the search box; Tab goes from the search box to the grid.
class TF_PesquisaGlobal : public lookup::LookupDialogBase
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;

    QVariant Open();
    QVariant GetResults(int index) const;
    // The column sort of any grid over a query.
    static void OrdenaGrid(QTableView* grid, int column);

    int ResultField = 1;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QToolButton* B_Pesquisa = nullptr;
    QAction* const& Pesquisar2 = Localizar1; // "&Localizar" (Enter) of the search panel

    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void Pesquisar2Click();
    void FormShow() override;

protected:
    int runSearchCommand() override;
    void titleClicked(int column) override;

private:
    void setSearchParameter();
    QVector<QVariant> m_results;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal* F_PesquisaGlobal;

} // namespace norva
