#pragma once

// Pieces the four lookup dialogs share: the white tool strip with its flat
// navy buttons, the read-only grid over a query, the context menus whose
// shortcut keys act while the menus are closed, and the hourglass cursor.

#include <QFrame>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QAction;
class QHBoxLayout;
class QMenu;
class QTableView;
class QToolButton;

namespace norva {

class QueryGridModel;
namespace db {
class Query;
}

// Style of the lookup dialogs that build their own query: a plain list, or a
// list with the search panel.
enum pgStyle
{
    pgSingle = 0,
    pgWordSearch = 1
};

namespace lookup {

// The shortcut keys shown in context menus, acting as keyboard commands while
// the menus are closed. A key pressed in a widget goes to the menu of that
// widget, else of its nearest parent that has one, as far as the window: the
// first enabled item with that key runs and the key goes no further, so one
// key press runs one command (Enter in a search box searches once). Enter
// stands for both the Return and the keypad Enter key.
class MenuKeys : public QObject
{
    Q_OBJECT
public:
    explicit MenuKeys(QWidget* window);
    // The context menu of owner and of the widgets inside it without their own.
    void attach(QWidget* owner, QMenu* menu);
    // Watches every widget of the window; call when the window is built.
    void watchWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QList<QPair<QPointer<QWidget>, QPointer<QMenu>>> m_menus;
};

// A menu item with its name, caption and shortcut key text.
QAction* menuItem(QMenu* menu, const QString& name, const QString& caption,
                  const QKeySequence& shortcut = {});

// A flat speed button with bold navy text.
QToolButton* speedButton(QWidget* parent, const QString& name, const QString& caption,
                         int width = 65, int height = 26);

// The white tool strip across the top: Panel_ToolBar (37 high) holding
// Panel_TopToolBar (5 high), the button bar and the bottom line Bevel_Panel.
struct ToolStrip
{
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QFrame* bar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QHBoxLayout* buttons = nullptr;
};
ToolStrip toolStrip(QWidget* parent, const QString& barName);

// A divider between tool-strip buttons.
QFrame* divider(QWidget* parent, const QString& name);

// Fonts of the dialogs: "MS Sans Serif" 8 pt for the window, bold 7 pt
// "Tahoma" for the case choice.
void applyWindowFont(QWidget* window);
QFont caseChoiceFont();

// A read-only grid: titles (bold, clickable, no sort indicator), row
// indicator, resizable columns, grid lines, Tab moving between cells, one row
// selected at a time. It reads rows as it is scrolled, about one screen at a
// time, so that the rows read stay close to the rows shown.
void setupGrid(QTableView* grid, QueryGridModel* model);

// Makes the first row current (nothing on an empty grid).
void selectFirstRow(QTableView* grid);

// Value of a column of the grid's current row, with the column's own type;
// Null on an empty grid. Raises the data set's error for a column outside the
// query.
QVariant currentRowValue(QTableView* grid, db::Query& query, int queryColumn);

// The hourglass cursor while it lives.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace lookup
} // namespace norva
