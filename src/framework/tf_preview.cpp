/*
 * Builds the report preview dialog in code: a tool strip with exit, print, page navigation and a
 * zoom list, a PageViewer filling the rest, a status line, and a context menu whose actions carry
 * window-wide shortcuts. Execute() hands the report to the viewer and runs the dialog modally and
 * maximized; each showing resets the Executed flag so the report is generated at most once per
 * showing, when the page box is entered. Every signal is routed through ModuleApplication::guard
 * to a handler named after its control, and most handlers forward to the viewer. The viewer
 * reports back through pageChanged and statusChanged, which update the page box and the status
 * label. The global F_Preview is cleared by the destructor of the dialog it points to.
 */
#include "tf_preview.h"

#include "formatsettings.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "pageviewer.h"
#include "tf_preview_texts.h"
#include "tnumedit.h"
#include "toolstrip.h"
#include "usertexts.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace norva {

// Set elsewhere; this file only clears it in the destructor.
TF_Preview* F_Preview = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// percentage is read only when setting is Percentage.
struct ZoomItem
{
    const char16_t* text;
    PageViewer::ZoomSetting setting;
    int percentage;
};

// The zoom list, in its order, and what each item does to the viewer.
const ZoomItem kZoomItems[] = {
    {u"Largura da Página", PageViewer::ZoomSetting::PageWidth, 0},
    {u"Página Inteira", PageViewer::ZoomSetting::WholePage, 0},
    {u"Tamanho Normal", PageViewer::ZoomSetting::Percentage, 100},
    {u"10%", PageViewer::ZoomSetting::Percentage, 10},
    {u"25%", PageViewer::ZoomSetting::Percentage, 25},
    {u"50%", PageViewer::ZoomSetting::Percentage, 50},
    {u"75%", PageViewer::ZoomSetting::Percentage, 75},
    {u"100%", PageViewer::ZoomSetting::Percentage, 100},
    {u"150%", PageViewer::ZoomSetting::Percentage, 150},
};

// Both ButtonText and WindowText are set, so the same helper colours the tool buttons and the
// labels.
void navyBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, kNavy);
    p.setColor(QPalette::WindowText, kNavy);
    w->setPalette(p);
}

// A plain named frame; callers choose its shape and layout.
QFrame* panel(QWidget* parent, const QString& name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}

} // namespace

TF_Preview::TF_Preview(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    // A QDialog has no minimize or maximize buttons unless these hints are added.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(979, 692);
    {
        // The suite's windows use an 11-pixel font.
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Tool strip.
    ToolBar1 = panel(this, QStringLiteral("ToolBar1"));
    // Fits the 50-pixel buttons plus the 2-pixel layout margins above and below.
    ToolBar1->setFixedHeight(55);
    ToolBar1->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    auto bigButton = [this](const QString& name, const QString& caption, const QString& hint,
                            const QString& glyph) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setIcon(glyphIcon(glyph));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedSize(65, 50);
        // The buttons never take the focus, so the keyboard stays with the page box, whose key
        // handler scrolls and pages the viewer.
        b->setFocusPolicy(Qt::NoFocus);
        navyBold(b);
        return b;
    };
    // The ampersand makes Alt plus the following letter click the button.
    B_Sair = bigButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                       QStringLiteral("Fechar a janela"), QStringLiteral("sair"));
    B_Imprime = bigButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                          QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    // A sunken vertical line that separates the two buttons from the navigation panel.
    ToolButton7 = panel(ToolBar1, QStringLiteral("ToolButton7"));
    ToolButton7->setFrameShape(QFrame::VLine);
    ToolButton7->setFrameShadow(QFrame::Sunken);
    ToolButton7->setFixedWidth(8);
    bar->addWidget(B_Sair);
    bar->addWidget(B_Imprime);
    bar->addWidget(ToolButton7);

    // Page navigation.
    Panel4 = panel(ToolBar1, QStringLiteral("Panel4"));
    auto* nav = new QVBoxLayout(Panel4);
    nav->setContentsMargins(2, 0, 2, 0);
    nav->setSpacing(1);
    Label2 = new QLabel(QStringLiteral("Paginação"), Panel4);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    navyBold(Label2);
    Panel2 = panel(Panel4, QStringLiteral("Panel2"));
    auto* pages = new QHBoxLayout(Panel2);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(1);
    SpeedButton3 =
        speedButton(Panel2, QStringLiteral("SpeedButton3"), QStringLiteral("Primeira página"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    SpeedButton4 =
        speedButton(Panel2, QStringLiteral("SpeedButton4"), QStringLiteral("Página anterior"));
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    // Whole page numbers only, starting at page 1.
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setFixedSize(34, 24);
    {
        QFont f = NumEdit1->font();
        f.setBold(true);
        f.setPixelSize(13);
        NumEdit1->setFont(f);
    }
    SpeedButton5 =
        speedButton(Panel2, QStringLiteral("SpeedButton5"), QStringLiteral("Próxima página"));
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButton6 =
        speedButton(Panel2, QStringLiteral("SpeedButton6"), QStringLiteral("Última página"));
    SpeedButton6->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    pages->addWidget(SpeedButton3);
    pages->addWidget(SpeedButton4);
    pages->addWidget(NumEdit1);
    pages->addWidget(SpeedButton5);
    pages->addWidget(SpeedButton6);
    nav->addWidget(Label2);
    nav->addWidget(Panel2);
    bar->addWidget(Panel4);

    // Zoom.
    Panel3 = panel(ToolBar1, QStringLiteral("Panel3"));
    auto* zoom = new QVBoxLayout(Panel3);
    zoom->setContentsMargins(2, 0, 2, 0);
    zoom->setSpacing(1);
    Label3 = new QLabel(QStringLiteral("Zoom"), Panel3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignCenter);
    navyBold(Label3);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    // Not editable, so the current text is always one of the list's items, which
    // AdrockComboBox1Change looks up by text.
    AdrockComboBox1->setEditable(false);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // At least 124 wide, and as wide as its widest item in any language.
    AdrockComboBox1->setMinimumWidth(124);
    AdrockComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Items keep the table's order, so index 0 is page width, matching the viewer's starting zoom
    // and the index FormShow selects.
    for (const ZoomItem& item : kZoomItems)
        AdrockComboBox1->addItem(QString::fromUtf16(item.text));
    zoom->addWidget(Label3);
    zoom->addWidget(AdrockComboBox1);
    bar->addWidget(Panel3);
    bar->addStretch(1);
    layout->addWidget(ToolBar1);

    ppViewer1 = new PageViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setZoomSetting(PageViewer::ZoomSetting::PageWidth);
    // Stretch 1 gives the viewer all the height the tool strip and status line leave.
    layout->addWidget(ppViewer1, 1);

    Panel1 = panel(this, QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto* status = new QHBoxLayout(Panel1);
    status->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    {
        QFont f = L_Status->font();
        f.setBold(true);
        L_Status->setFont(f);
        QPalette p = L_Status->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        L_Status->setPalette(p);
    }
    status->addWidget(L_Status, 1);
    layout->addWidget(Panel1);

    // Pop-up menu; its shortcuts belong to the window.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action is added to the dialog itself as well as to the menu, with a window context, so
    // its shortcut works anywhere in the window without the menu being open.
    auto item = [this](const QString& name, const QString& caption, const QKeySequence& keys) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        PopupMenu1->addAction(a);
        return a;
    };
    auto separator = [this](const QString& name) {
        QAction* a = PopupMenu1->addSeparator();
        a->setObjectName(name);
        return a;
    };
    Imprime1 = item(QStringLiteral("Imprime1"), QStringLiteral("Imprime"),
                    QKeySequence(Qt::CTRL | Qt::Key_P));
    N1 = separator(QStringLiteral("N1"));
    Irparapgina1 = item(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 =
        item(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    N3 = separator(QStringLiteral("N3"));
    Sair1 = item(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    // The requested point comes in dialog coordinates and is mapped to the screen for popup().
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // Every handler runs through the module's guard.
    auto on = [this](QObject* sender, auto handler) {
        return [this, sender, handler] {
            ModuleApplication::guard(sender, [this, sender, handler] { (this->*handler)(sender); });
        };
    };
    connect(B_Sair, &QToolButton::clicked, this, on(B_Sair, &TF_Preview::B_SairClick));
    connect(B_Imprime, &QToolButton::clicked, this, on(B_Imprime, &TF_Preview::B_ImprimeClick));
    connect(SpeedButton3, &QToolButton::clicked, this,
            on(SpeedButton3, &TF_Preview::SpeedButton3Click));
    connect(SpeedButton4, &QToolButton::clicked, this,
            on(SpeedButton4, &TF_Preview::SpeedButton4Click));
    connect(SpeedButton5, &QToolButton::clicked, this,
            on(SpeedButton5, &TF_Preview::SpeedButton5Click));
    connect(SpeedButton6, &QToolButton::clicked, this,
            on(SpeedButton6, &TF_Preview::SpeedButton6Click));
    connect(NumEdit1, &TNumEdit::entered, this, on(NumEdit1, &TF_Preview::NumEdit1Enter));
    connect(NumEdit1, &TNumEdit::exited, this, on(NumEdit1, &TF_Preview::NumEdit1Exit));
    // The key handler takes the key event as well, so it gets its own lambda instead of on().
    connect(NumEdit1, &TNumEdit::keyDown, this, [this](QKeyEvent* key) {
        ModuleApplication::guard(NumEdit1, [this, key] { NumEdit1KeyDown(NumEdit1, key); });
    });
    // activated fires only on a choice by the user, not on setCurrentIndex from code.
    connect(AdrockComboBox1, &QComboBox::activated, this,
            on(AdrockComboBox1, &TF_Preview::AdrockComboBox1Change));
    connect(ppViewer1, &PageViewer::pageChanged, this,
            on(ppViewer1, &TF_Preview::ppViewer1PageChange));
    connect(ppViewer1, &PageViewer::statusChanged, this,
            on(ppViewer1, &TF_Preview::ppViewer1StatusChange));
    // The shortcut clicks the button, so printing takes the same guarded path as a click on it.
    connect(Imprime1, &QAction::triggered, this,
            [this] { ModuleApplication::guard(Imprime1, [this] { B_Imprime->click(); }); });
    // These two only move the focus; the chosen control then takes the keys.
    connect(Irparapgina1, &QAction::triggered, this, [this] {
        ModuleApplication::guard(Irparapgina1,
                                 [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    });
    connect(Zoom1, &QAction::triggered, this, [this] {
        ModuleApplication::guard(Zoom1,
                                 [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    });
    connect(Sair1, &QAction::triggered, this,
            [this] { ModuleApplication::guard(Sair1, [this] { B_Sair->click(); }); });

    // The page box is the first control that takes the focus.
    setTabOrder(NumEdit1, AdrockComboBox1);

    // The window's texts in the session's language.
    addPreviewTexts(this);
}

TF_Preview::~TF_Preview()
{
    // Another dialog may have replaced this one in F_Preview, so only a pointer to this dialog is
    // cleared.
    if (F_Preview == this)
        F_Preview = nullptr;
}

QToolButton* TF_Preview::speedButton(QWidget* parent, const QString& name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFixedSize(25, 25);
    b->setAutoRaise(true);
    // Like the big buttons, these never take the focus away from the page box.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TF_Preview::Execute(engine::Report* report)
{
    ppViewer1->setReport(report);
    // exec() blocks until the dialog closes, so the report is only needed for that time.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TF_Preview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show by the application runs FormShow; a show by the window system, such as a restore
    // after minimizing, does not reset anything.
    if (!event->spontaneous())
        ModuleApplication::guard(this, [this] { FormShow(this); });
}

void TF_Preview::FormShow(QObject*)
{
    // Reset so the next entry into the page box generates the report again.
    Executed = false;
    // Chosen from code: the change handler does not run.
    const QSignalBlocker block(AdrockComboBox1);
    // Index 0 also matches the viewer's starting zoom, so nothing needs to be applied.
    AdrockComboBox1->setCurrentIndex(0);
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::NumEdit1Enter(QObject*)
{
    // generate() runs at most once between one FormShow and the next, however often the page box
    // is entered.
    if (Executed)
        return;
    ppViewer1->generate();
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject*)
{
    // The value's shortest decimal text, read as a whole number.
    const QString text = FormatSettings::current().formatNumber(NumEdit1->Value());
    bool ok = false;
    const int page = text.toInt(&ok);
    // A value with a fractional part gives text that toInt rejects, so the handler throws and its
    // guard deals with the error; for 3 the text is "3" and page 3 is shown.
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' não é um valor inteiro válido.").arg(text).toStdString());
    ppViewer1->gotoPage(page);
}

void TF_Preview::NumEdit1KeyDown(QObject* Sender, QKeyEvent* Key)
{
    QScrollBar* v = ppViewer1->verticalScrollBar();
    QScrollBar* h = ppViewer1->horizontalScrollBar();
    // The scroll bar's maximum is its range less the visible height.
    const int bottom = v->maximum();
    const bool onlyCtrl = (Key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter applies the typed page just as leaving the box does.
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // At the top, PageUp moves to the previous page and shows its lower end; maximum() is read
        // again after the page changes instead of using bottom, because the new page's range can
        // differ.
        if (v->value() == 0) {
            ppViewer1->priorPage();
            v->setValue(v->maximum());
        } else {
            // Ten steps at a time; QScrollBar clamps the value to its range, so near the top this
            // stops at 0.
            v->setValue(v->value() - 10 * v->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        // At the bottom, PageDown moves to the next page and shows its top.
        if (v->value() == bottom) {
            ppViewer1->nextPage();
            v->setValue(0);
        } else {
            v->setValue(v->value() + 10 * v->singleStep());
        }
        break;
    case Qt::Key_End:
        // Ctrl+End and Ctrl+Home jump to the last or first page; without Ctrl they only scroll the
        // current page to its end or start.
        if (onlyCtrl)
            ppViewer1->lastPage();
        else
            v->setValue(bottom);
        break;
    case Qt::Key_Home:
        if (onlyCtrl)
            ppViewer1->firstPage();
        else
            v->setValue(0);
        break;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        break;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        break;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        break;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        break;
    default:
        break;
    }
}

void TF_Preview::ppViewer1PageChange(QObject*)
{
    // Keeps the page box in step with pages changed by the buttons, the keys or the viewer itself.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject*)
{
    // The viewer's status text is passed through userText for the session's language before it is
    // shown.
    L_Status->setText(userText(ppViewer1->statusText(), msgDlgLanguage()));
}

void TF_Preview::B_ImprimeClick(QObject*)
{
    ppViewer1->print();
}

void TF_Preview::B_SairClick(QObject*)
{
    close();
}

void TF_Preview::SpeedButton3Click(QObject*)
{
    ppViewer1->firstPage();
}

void TF_Preview::SpeedButton4Click(QObject*)
{
    ppViewer1->priorPage();
}

void TF_Preview::SpeedButton5Click(QObject*)
{
    ppViewer1->nextPage();
}

void TF_Preview::SpeedButton6Click(QObject*)
{
    ppViewer1->lastPage();
}

void TF_Preview::AdrockComboBox1Change(QObject*)
{
    const QString text = AdrockComboBox1->currentText();
    for (const ZoomItem& item : kZoomItems) {
        if (text == QString::fromUtf16(item.text)) {
            // Percentage items pass their number, so the normal-size item and the 100% item both
            // give 100; the other items pass their setting.
            if (item.setting == PageViewer::ZoomSetting::Percentage)
                ppViewer1->setZoomPercentage(item.percentage);
            else
                ppViewer1->setZoomSetting(item.setting);
            break;
        }
    }
    // The focus returns to the page box so the keys scroll the viewer again after a zoom change.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

} // namespace norva
