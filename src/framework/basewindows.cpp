/*
 * Builds three layered dialog bases: TF_Global_Form5 sets the font, the white text and the tool
 * strip made by ToolStrip::create, and centres itself on its first shown; TF_Single_Form5 adds the
 * B_Sair button, an Escape action that clicks it, a context menu and a key preview for the Enter
 * convention, and runs FormCreate once before the first FormShow; TF_Consult_Form5 adds more strip
 * buttons, a print dialog over a printer it owns, and sorting of a grid's query on a header click.
 * The connected lambdas run the handlers inside ModuleApplication::guard. titleClickSql is the
 * pure text rewrite that CliqueTitulo applies before reopening the query.
 */
#include "basewindows.h"

#include "moduleapplication.h"
#include "query.h"
#include "querygridmodel.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <stdexcept>

namespace norva {

namespace {

// Both roles are set so that frame and label text (WindowText) and the text inside entry widgets
// (Text) take the colour; the palette is edited as a copy and assigned back with setPalette.
void setFontColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------- TF_Global_Form5

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    {
        QFont f = font();
        f.setFamilies(windowFontFamilies());
        f.setPixelSize(11);
        setFont(f);
    }
    setFontColour(this, Qt::white);
    m_strip = ToolStrip::create(this, &ClientArea);
    // The strip's frames are copied into the public members so derived windows reach them by their
    // component names.
    Panel_ToolBar = m_strip.Panel_ToolBar;
    Bevel_Panel = m_strip.Bevel_Panel;
    Panel_TopToolBar = m_strip.Panel_TopToolBar;
    ToolBar1 = m_strip.ToolBar1;
    Panel_Separator_1 = m_strip.addPanel(QStringLiteral("Panel_Separator_1"), 1);
    setFixedSize(398, 210);
}

TF_Global_Form5::~TF_Global_Form5() = default;

SpeedButton* TF_Global_Form5::addSpeedButton(const QString& name, const QString& caption,
                                             const QString& hint, const QString& glyph)
{
    return m_strip.addButton(name, caption, hint, glyph);
}

QFrame* TF_Global_Form5::addToolDivider(const QString& name, int width)
{
    return m_strip.addDivider(name, width);
}

void TF_Global_Form5::keyPressEvent(QKeyEvent* event)
{
    // A bare Escape is ignored instead of reaching QDialog, whose default would reject and close
    // the window; with any modifier held the default path still runs.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Global_Form5::showEvent(QShowEvent* event)
{
    // Centring happens only on the first show asked for by the application, not on one sent by the
    // window system; the frame geometry counts the title bar. m_centred keeps later shows from
    // moving a window the user has placed.
    if (!m_centred && !event->spontaneous()) {
        m_centred = true;
        if (QScreen* s = screen()) {
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------- TF_Single_Form5

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    // Sizeable, with system menu and minimise button only.
    setMinimumSize(0, 0);
    // setFixedSize in the base pinned both the minimum and maximum to 398 x 210; both limits are
    // lifted here so the window can be resized, then it starts at the same size.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(398, 210);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFontColour(this, Qt::black);

    B_Sair = addSpeedButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                            QStringLiteral("Fechar a tela"), QStringLiteral("sair"));
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // With Qt::WindowShortcut the shortcut fires while any widget inside this window has the
    // focus.
    Sair1->setShortcutContext(Qt::WindowShortcut);
    // The shortcut acts anywhere in the window, the menu shown or not.
    addAction(Sair1);
    connect(Sair1, &QAction::triggered, this,
            [this] { ModuleApplication::guard(this, [this] { Sair1Click(Sair1); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in this widget's coordinates, so it is mapped to the screen before
    // the menu pops up.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu3->popup(mapToGlobal(pos)); });

    // Each typed character goes to the virtual FormKeyPress by reference, so an override sees the
    // key and can change it.
    installKeyPreview(this, [this](QChar& key) { FormKeyPress(this, key); });
    // FormCreate runs once the derived window is complete.
    QMetaObject::invokeMethod(this, &TF_Single_Form5::ensureCreated, Qt::QueuedConnection);
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::ensureCreated()
{
    if (m_created)
        return;
    // The flag is set before FormCreate runs because FormCreate processes pending events, which
    // can deliver the queued ensureCreated call or a show; those then return here at once instead
    // of running FormCreate again.
    m_created = true;
    ModuleApplication::guard(this, [this] { FormCreate(this); });
}

void TF_Single_Form5::FormCreate(QObject*)
{
    // Pending paints, layouts and queued calls run now, while clicks and keys wait, so the user
    // cannot act on a window whose setup is still going on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Single_Form5::FormShow(QObject*) {}

void TF_Single_Form5::FormDestroy(QObject*) {}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& Key)
{
    applyEnterConvention(focusWidget(), Key, [this] { focusNextChild(); });
}

void TF_Single_Form5::B_SairClick(QObject*)
{
    close();
}

void TF_Single_Form5::Sair1Click(QObject*)
{
    B_Sair->click();
}

void TF_Single_Form5::showEvent(QShowEvent* event)
{
    // The base runs first so the window is centred; shows sent by the window system (such as a
    // restore from minimised) skip both handlers. ensureCreated makes FormCreate precede the first
    // FormShow even when the queued call has not run yet.
    TF_Global_Form5::showEvent(event);
    if (event->spontaneous())
        return;
    ensureCreated();
    ModuleApplication::guard(this, [this] { FormShow(this); });
}

// ---------------------------------------------------------------- TF_Consult_Form5

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_Consult_Form5"));
    setWindowTitle(QStringLiteral("F_Consult_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    B_Sair->setToolTip(QStringLiteral("Fechar a janela"));
    ToolButton1 = addToolDivider(QStringLiteral("ToolButton1"), 8);
    B_Localiza = addSpeedButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                QStringLiteral("Localiza um registro"), QStringLiteral("localiza"));
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    b_detalhe = addSpeedButton(QStringLiteral("b_detalhe"), QStringLiteral("&Detalhes"),
                               QStringLiteral("Exibir detalhes do item selecionado"),
                               QStringLiteral("detalhe"));
    b_imprime =
        addSpeedButton(QStringLiteral("b_imprime"), QStringLiteral("&Imprime"),
                       QStringLiteral("Imprimir os dados da consulta"), QStringLiteral("imprime"));
    b_grafico =
        addSpeedButton(QStringLiteral("b_grafico"), QStringLiteral("&Gráfico"),
                       QStringLiteral("Exibir o gráfico da consulta"), QStringLiteral("grafico"));
    b_grafico->hide();
    // The printer is owned by m_printer, outside Qt's parent tree, and the dialog is given a
    // pointer to it.
    m_printer = std::make_unique<QPrinter>();
    PrintDialog1 = new QPrintDialog(m_printer.get(), this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
}

// Members are destroyed after this body but before QWidget's destructor deletes child widgets, so
// without the explicit delete the dialog would outlive the printer it points to.
TF_Consult_Form5::~TF_Consult_Form5()
{
    // The dialog refers to the printer: it goes first.
    delete PrintDialog1;
}

void TF_Consult_Form5::B_LocalizaClick(QObject*)
{
    takeFocusOff(this);
}

void TF_Consult_Form5::CliqueTitulo(QTableView* Grid, int Column)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard object's destructor restores the cursor on every exit: the early return for a
    // column without a field, the thrown logic_error, and a failing open.
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    auto* model = Grid ? qobject_cast<QueryGridModel*>(Grid->model()) : nullptr;
    // A null grid, a model of another type or a model without a query throws, and the guard in
    // bindTitleClick deals with it.
    if (!model || !model->query())
        throw std::logic_error("CliqueTitulo: the grid does not show a query");
    const QString field = model->fieldName(Column);
    if (field.isEmpty())
        return;
    db::Query* query = model->query();
    query->setSql(titleClickSql(query->sql(), field));
    query->open();
}

void TF_Consult_Form5::bindTitleClick(QTableView* Grid)
{
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, Grid](int c) {
        // The inner lambda captures by reference safely because guard runs it before the outer
        // lambda returns.
        ModuleApplication::guard(this, [&] { CliqueTitulo(Grid, c); });
    });
}

QStringList titleClickSql(const QStringList& lines, const QString& fieldName)
{
    static const QString orderMarker = QStringLiteral("/* Clausula ORDER BY */");
    int marker = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(orderMarker))
            marker = i;
    QStringList out = lines;
    if (marker != 0)
        out.erase(out.begin() + marker, out.end());
    else
        out.append(QStringLiteral("/* Clausula WHERE */"));
    out.append(orderMarker);
    QString quoted = fieldName;
    // Inner quotes are doubled so the name stays one quoted identifier: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    out.append(QStringLiteral("ORDER BY \"") + quoted + u'"');
    return out;
}

} // namespace norva
