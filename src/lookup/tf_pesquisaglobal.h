#pragma once

#include <QDialog>
#include <QVariant>
#include <QVector>

class QFrame;
class QLabel;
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
// descending, then ascending again.
class TF_PesquisaGlobal : public QDialog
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

    QFrame* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QFrame* ToolButton1 = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QToolButton* B_Pesquisa = nullptr;
    QTableView* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QueryGridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Pesquisar2 = nullptr; // "&Localizar" (Enter) of the search panel

    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void Pesquisar1Click();
    void Pesquisar2Click();
    void OK1Click();
    void Cancela1Click();
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setSearchParameter();
    QVector<QVariant> m_results;
};

// The shared instance, while it exists.
extern TF_PesquisaGlobal* F_PesquisaGlobal;

} // namespace norva
