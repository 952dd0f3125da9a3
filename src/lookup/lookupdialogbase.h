#pragma once

// What the four lookup dialogs have in common: the window, the tool strip
// with OK and Cancel, the search text with the field list, the operator list
// and the case choice, the read-only grid over the query, the two context
// menus with their keys, the texts in the session's language, the grid's
// column widths and where the focus goes after a search. Each dialog adds
// only what makes it different.

#include "lookupsql.h"
#include "lookupwidgets.h"

#include <QDialog>
#include <QHash>
#include <QSize>
#include <QStringList>

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace norva {

class LangTranslator;
class QueryGridModel;
namespace db {
class Query;
}

namespace lookup {

// How one dialog differs in what the base builds.
struct LookupSetup
{
    QString objectName;          // name of the shared instance
    QSize size;                  // client area
    QString barName;             // the tool strip's button bar
    QString dividerName;         // the divider after "&Cancela"
    int cancelWidth = 65;        // width of "&Cancela"
    bool localizaButton = false; // "&Localizar" on the tool strip
    bool searchFields = false;   // field list, operator list and case choice
    QStringList operators;       // the operator list, in the dialog's order
    QString gridName;            // the grid's object name
    QString searchItemName;      // the dialog menu's search item (F3)
    QString searchItemCaption;
    QString panelItemName; // the search panel menu's item (Enter)
    QString panelItemCaption;
    bool dialogMenuOnGridOnly = false;    // the dialog menu serves only the grid
    bool panelMenuOnWholePanel = false;   // the panel menu serves every control of the panel
    bool focusStaysOnSeveralRows = false; // after "Localizar" with two or more rows
};

// The translation of one text: the object (empty for the window), its
// property and the texts in Portuguese, Spanish and English.
struct LookupText
{
    const char* objectName;
    const char* property;
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

// The operator list's caption in a language (1 pt, 2 es, 3 en); the list's
// items carry the Portuguese name, which the search uses.
QString operatorCaption(const QString& portugueseName, int language);

class LookupDialogBase : public QDialog
{
    Q_OBJECT
public:
    ~LookupDialogBase() override;

    // Components of every dialog.
    QFrame* Panel_ToolBar = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Localiza = nullptr; // with LookupSetup::localizaButton
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr; // with LookupSetup::searchFields
    QComboBox* ComboBox2 = nullptr; // with LookupSetup::searchFields
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr; // with LookupSetup::searchFields
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QTableView* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QueryGridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr; // the search item of PopupMenu1 (F3)
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr; // the item of PopupMenu2 (Enter)

    void B_OKClick();
    void B_CancelaClick();
    void OK1Click();
    void Cancela1Click();

    // The language of the texts now shown (1 pt, 2 es, 3 en).
    int language() const;
    // Shows the texts of a language; showing the dialog applies the session's.
    void applyLanguage(int language);

protected:
    LookupDialogBase(const LookupSetup& setup, QWidget* parent);

    // Ends the construction once the dialog has placed its controls: the
    // menus' keys, the tab order (search text, then grid), the texts.
    void finishSetup(const QList<LookupText>& ownTexts);

    QVBoxLayout* mainLayout() const { return m_layout; }

    // The search the dialog's search commands run: 0 rows, 1 row, 2 for two
    // or more, -1 when it stopped before searching.
    virtual int runSearchCommand() = 0;
    // Runs on every showing, after the texts follow the session's language.
    virtual void FormShow() = 0;
    // Double click in the grid's rows; confirms by default.
    virtual void gridDoubleClicked() { B_OKClick(); }
    // A click on a column title; sorts by that column by default.
    virtual void titleClicked(int column);

    // The dialog's search commands: F3 and the search buttons search; the
    // panel menu's item (Enter) searches and then moves the focus to the grid
    // when something was found. A search that finds nothing leaves the focus
    // in the search text.
    int searchCommand();
    int searchAndGoToGrid();

    // Fills the field list with the query's columns and remembers their kinds.
    void readColumns();
    // The condition line and value of the search panel's choices.
    SearchCondition panelCondition() const;
    CaseChoice caseChoice() const;
    // The Portuguese name of the chosen operator.
    QString chosenOperator() const;
    // Selects an operator by its 1-based position (none outside the list).
    void selectOperator(int position);

    // A column the width rule leaves alone (the tick column), or -1.
    void setFixedColumn(int modelColumn, int width);
    // Fits the columns: each but the last to its contents within a bound,
    // the last one stretched to the grid's width; widenOnly never narrows.
    void fitColumns(bool widenOnly = false);

    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    QHash<QString, ColumnKind> m_kinds;

private:
    void retranslateOperators();

    LookupSetup m_setup;
    QVBoxLayout* m_layout = nullptr;
    LangTranslator* m_texts = nullptr;
    int m_fixedColumn = -1;
    int m_fixedWidth = 0;
};

} // namespace lookup
} // namespace norva
