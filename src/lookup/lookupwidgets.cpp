#include "lookupwidgets.h"

#include "query.h"
#include "querygridmodel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva::lookup {

namespace {

const QColor kNavy(0, 0, 128);

// The key pressed, with Return and the keypad's Enter as one key.
QKeySequence pressedKey(const QKeyEvent* e)
{
    int key = e->key();
    if (key == Qt::Key_Return)
        key = Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

QKeySequence normalised(const QKeySequence& s)
{
    if (s.isEmpty())
        return s;
    QKeyCombination c = s[0];
    if (c.key() == Qt::Key_Return)
        c = QKeyCombination(c.keyboardModifiers(), Qt::Key_Enter);
    return QKeySequence(c);
}

// Keeps the grid's read batch at the rows still missing from its viewport,
// plus one row that reaches past its bottom edge: the view asks for more
// while its last row is visible, so a batch that fills the viewport at once
// stops it after one request.
class ScreenBatch : public QObject
{
public:
    ScreenBatch(QTableView* grid, QueryGridModel* model)
        : QObject(grid), m_grid(grid), m_model(model)
    {
        grid->viewport()->installEventFilter(this);
        connect(model, &QAbstractItemModel::modelReset, this, &ScreenBatch::update);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ScreenBatch::update);
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            update();
        return false;
    }

private:
    void update()
    {
        if (!m_model)
            return;
        const int rowHeight = qMax(1, m_grid->verticalHeader()->defaultSectionSize());
        const int fullRows = m_grid->viewport()->height() / rowHeight;
        // Rows below the first one shown still to come, and one past the edge.
        const int top = qMax(0, m_grid->rowAt(0));
        const int missing = top + fullRows + 1 - m_model->rowCount();
        m_model->setFetchBatchSize(qMax(1, missing));
    }
    QTableView* m_grid;
    QPointer<QueryGridModel> m_model;
};

} // namespace

MenuKeys::MenuKeys(QWidget* window) : QObject(window), m_window(window) {}

void MenuKeys::attach(QWidget* owner, QMenu* menu)
{
    m_menus.append({owner, menu});
}

void MenuKeys::watchWindow()
{
    m_window->installEventFilter(this);
    for (QWidget* w : m_window->findChildren<QWidget*>())
        if (!qobject_cast<QMenu*>(w))
            w->installEventFilter(this);
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_window)
        return false;
    // The focus widget sees the key first; its parents see it again only when
    // it passes the key on, which must not run a command twice.
    QWidget* focus = QApplication::focusWidget();
    if (w != focus && !(w == m_window && !focus))
        return false;
    const QKeySequence key = pressedKey(static_cast<QKeyEvent*>(event));
    for (QWidget* at = w; at; at = at == m_window ? nullptr : at->parentWidget()) {
        for (const auto& [owner, menu] : m_menus) {
            if (owner != at || !menu)
                continue;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || normalised(a->shortcut()) != key)
                    continue;
                if (!a->isEnabled())
                    return false; // the key stays with the widget
                a->trigger();
                return true;
            }
            // The nearest menu decides; a key it lacks goes to the parents' menus.
        }
    }
    return false;
}

QAction* menuItem(QMenu* menu, const QString& name, const QString& caption,
                  const QKeySequence& shortcut)
{
    auto* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    // Shown in the menu; the keys themselves are routed by MenuKeys.
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

QToolButton* speedButton(QWidget* parent, const QString& name, const QString& caption, int width,
                         int height)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFixedSize(width, height);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    // Navy while enabled; a disabled button keeps the style's greyed text,
    // so that it looks disabled.
    QPalette p = b->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::ButtonText, kNavy);
        p.setColor(g, QPalette::WindowText, kNavy);
    }
    b->setPalette(p);
    return b;
}

ToolStrip toolStrip(QWidget* parent, const QString& barName)
{
    ToolStrip t;
    auto white = [](QFrame* f) {
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, Qt::white);
        f->setPalette(p);
    };
    t.Panel_ToolBar = new QFrame(parent);
    t.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    t.Panel_ToolBar->setFixedHeight(37);
    white(t.Panel_ToolBar);
    auto* v = new QVBoxLayout(t.Panel_ToolBar);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    t.Panel_TopToolBar = new QFrame(t.Panel_ToolBar);
    t.Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    t.Panel_TopToolBar->setFixedHeight(5);
    white(t.Panel_TopToolBar);
    t.bar = new QFrame(t.Panel_ToolBar);
    t.bar->setObjectName(barName);
    white(t.bar);
    t.buttons = new QHBoxLayout(t.bar);
    t.buttons->setContentsMargins(0, 0, 0, 0);
    t.buttons->setSpacing(0);
    t.Bevel_Panel = new QFrame(t.Panel_ToolBar);
    t.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    t.Bevel_Panel->setFrameShape(QFrame::HLine);
    t.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    t.Bevel_Panel->setFixedHeight(3);
    v->addWidget(t.Panel_TopToolBar);
    v->addWidget(t.bar, 1);
    v->addWidget(t.Bevel_Panel);
    return t;
}

QFrame* divider(QWidget* parent, const QString& name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setFixedWidth(8);
    return f;
}

void applyWindowFont(QWidget* window)
{
    QFont f(QString::fromLatin1("MS Sans Serif")); // Qt's font cache outlives the module
    f.setPointSize(8);
    window->setFont(f);
}

QFont caseChoiceFont()
{
    QFont f(QString::fromLatin1("Tahoma"));
    f.setPointSize(7);
    f.setBold(true);
    return f;
}

void setupGrid(QTableView* grid, QueryGridModel* model)
{
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(true);
    grid->setShowGrid(true);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    QHeaderView* titles = grid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(false);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setMouseTracking(true); // hot-tracking of the titles
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    QHeaderView* indicator = grid->verticalHeader();
    indicator->setVisible(true);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    new ScreenBatch(grid, model);
}

void selectFirstRow(QTableView* grid)
{
    QAbstractItemModel* m = grid->model();
    if (!m || m->rowCount() == 0 || m->columnCount() == 0)
        return;
    const QModelIndex first = m->index(0, qMax(0, grid->currentIndex().column()));
    grid->setCurrentIndex(first.isValid() ? first : m->index(0, 0));
    grid->scrollToTop();
}

QVariant currentRowValue(QTableView* grid, db::Query& query, int queryColumn)
{
    // A query closed by a failed search shows an empty grid.
    if (!query.isActive())
        return QVariant();
    if (queryColumn < 0 || queryColumn >= query.fieldCount())
        query.field(queryColumn); // raises the field-index error
    if (query.isEmpty())
        return QVariant();
    const QModelIndex current = grid->currentIndex();
    query.moveTo(current.isValid() ? current.row() : 0);
    const QVariant v = query.field(queryColumn).value();
    return v.isNull() ? QVariant() : v;
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace norva::lookup
