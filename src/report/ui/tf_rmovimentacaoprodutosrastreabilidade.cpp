/*
 * Builds the movement-by-traceability report window and ties it to ReportWindowRun. The
 * constructor creates the filter widgets and the six code fields, and it wires each handler
 * through ModuleApplication::guard. arrangeControls then places every widget from font metrics,
 * and runs again on a font or language change. FormShow fills the company list and the default
 * dates. The code fields check each entered code on exit and fill their description labels, and F3
 * or the magnifier opens a lookup. The Visualiza, Imprime and Exportar buttons check the period,
 * read filters() and hand them to the run. Closing the window during a run only cancels the run.
 */
#include "tf_rmovimentacaoprodutosrastreabilidade.h"

#include "abort.h"
#include "databasehelpers.h"
#include "datamodule.h"
#include "formatsettings.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "movementreport.h"
#include "periodcheck.h"
#include "query.h"
#include "reportwindowexport.h"
#include "reportwindowrun.h"
#include "tdateedit.h"
#include "tf_pesquisaglobal5.h"
#include "tf_pesquisaglobal5report.h"
#include "tnumedit.h"
#include "usertexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

namespace norva {

using report::CodeField;

// The global pointer to the open window, cleared by its destructor.
TF_RMovimentacaoProdutosRastreabilidade* F_RMovimentacaoProdutosRastreabilidade = nullptr;

namespace {

using Window = TF_RMovimentacaoProdutosRastreabilidade;

const QColor kNavy(0, 0, 128);

// The columns of the filter rows at the default font (window coordinates).
constexpr int kCaptionRight = 138;
// These values are used as default positions and also as gaps. For example, kFieldLeft -
// kCaptionRight is the 5-pixel gap between a caption and its field.
constexpr int kFieldLeft = 143;
constexpr int kFieldWidth = 86;
constexpr int kButtonLeft = 234;
constexpr int kButtonSize = 21;
constexpr int kLabelLeft = 259;
// The window's minimum width and height; arrangeControls only grows it beyond these.
constexpr int kClientWidth = 704;
constexpr int kClientHeight = 448;
constexpr int kRowHeight = 21;
constexpr int kRowGap = 5;
constexpr int kFirstRowTop = 50;
constexpr int kMargin = 8;

QLabel* caption(QWidget* parent, const char* name, const QString& text)
{
    // Right-aligned, so the caption text ends at the field it names.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Navy, bold, 8-point, fixed width: the looked-up name of a code.
QLabel* descriptionLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = l->font();
    f.setPointSize(8);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kNavy);
    l->setPalette(p);
    return l;
}

TNumEdit* codeEdit(QWidget* parent, const char* name)
{
    // Whole numbers shown with digit grouping, aligned right.
    auto* e = new TNumEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(0);
    e->setShowSeparator(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A flat lookup button with a small magnifier; it never takes the focus.
QToolButton* lookupButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(glyphIcon(QStringLiteral("localiza")));
    return b;
}

// A masked date field over the module's short date pattern, with its
// calendar.
TDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new TDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    return d;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

// clWindow or clBtnFace as the field's background.
void setFieldColour(TNumEdit* edit, bool window)
{
    QPalette p = edit->palette();
    // The colour comes from the application's default palette rather than the field's own. The
    // "Color" property records which of the two was chosen.
    p.setColor(QPalette::Base,
               window ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    edit->setPalette(p);
    edit->setProperty("Color", window ? QStringLiteral("clWindow") : QStringLiteral("clBtnFace"));
}

struct Caption
{
    const char* name;
    const char* property;
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

// The window's texts in Portuguese, Spanish and English.
const Caption kCaptions[] = {
    {"", "windowTitle", u"Movimentação de Produtos por Rastreabilidade",
     u"Movimiento de Productos por Trazabilidad", u"Product Movement by Traceability"},
    {"Label2", "text", u"Empresa", u"Empresa", u"Company"},
    {"Label3", "text", u"Data Produção", u"Fecha Producción", u"Production Date"},
    {"Label4", "text", u"Data Base", u"Fecha Base", u"Base Date"},
    {"Label5", "text", u"Família", u"Familia", u"Family"},
    {"Label6", "text", u"Produto", u"Producto", u"Product"},
    {"ckbMixProduto", "text", u"Mix de Produto", u"Mix de Producto", u"Product Mix"},
    {"chkRomaneio", "text", u"       Romaneio", u"Lista de Embarque", u"Shipping List"},
    {"lblDestino", "text", u"Destino", u"Destino", u"Destination"},
    {"ckbIncluirFamilia", "text", u"Incluir Quebra por Família", u"Incluir Corte por Familia",
     u"Include Break by Family"},
    {"ckbIncluirRastreabilidade", "text", u"Incluir Produtos sem Código Rastreabilidade",
     u"Incluir Productos sin Código de Trazabilidad",
     u"Include Products without Traceability Code"},
    {"cxRomaneio", "text", u"Visualizar Romaneio", u"Ver Lista de Embarque", u"Show Shipping List"},
    {"ckbIncluirCamara", "text", u"Incluir quebra por Câmara", u"Incluir Corte por Cámara",
     u"Include Break by Chamber"},
    {"txtCamara", "text", u"Câmara", u"Cámara", u"Chamber"},
};

} // namespace

TF_RMovimentacaoProdutosRastreabilidade::TF_RMovimentacaoProdutosRastreabilidade(QWidget* parent)
    : TF_Print_Form5(parent), Q_Empresa(new db::Query(this)), siLang(new LangTranslator(this)),
      m_run(std::make_unique<report::ReportWindowRun>(this))
{
    setObjectName(QStringLiteral("F_RMovimentacaoProdutosRastreabilidade"));
    setWindowTitle(QStringLiteral("Movimentação de Produtos por Rastreabilidade"));

    // The company list read from the "Data_Base" database; its current row is the company that
    // filters() uses.
    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Empresa->setSql(report::empresaQueryText());

    QWidget* c = ClientArea;
    Label2 = caption(c, "Label2", QStringLiteral("Empresa"));
    DBLookupComboBox1 = new QComboBox(c);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setEditable(false);
    Label3 = caption(c, "Label3", QStringLiteral("Data Produção"));
    cxDateEdit3 = dateEdit(c, "cxDateEdit3");
    cxDateEdit1 = dateEdit(c, "cxDateEdit1");
    Label4 = caption(c, "Label4", QStringLiteral("Data Base"));
    cxDateEdit2 = dateEdit(c, "cxDateEdit2");

    Label5 = caption(c, "Label5", QStringLiteral("Família"));
    NumEdit1 = codeEdit(c, "NumEdit1");
    SpeedButton1 = lookupButton(c, "SpeedButton1");
    Label7 = descriptionLabel(c, "Label7", QStringLiteral("< Todas >"));
    Label6 = caption(c, "Label6", QStringLiteral("Produto"));
    NumEdit2 = codeEdit(c, "NumEdit2");
    SpeedButton2 = lookupButton(c, "SpeedButton2");
    Label8 = descriptionLabel(c, "Label8", QStringLiteral("< Todos >"));

    ckbMixProduto = checkBox(c, "ckbMixProduto", QStringLiteral("Mix de Produto"), false);
    edtMixProduto = codeEdit(c, "edtMixProduto");
    btnMixProduto = lookupButton(c, "btnMixProduto");
    txtMixProduto = descriptionLabel(c, "txtMixProduto", QStringLiteral("< Todos >"));
    // The mix field starts disabled until ckbMixProduto is checked.
    edtMixProduto->setEnabled(false);
    setFieldColour(edtMixProduto, false);
    btnMixProduto->setEnabled(false);

    chkRomaneio = checkBox(c, "chkRomaneio", QStringLiteral("       Romaneio"), false);
    edtRomaneio = codeEdit(c, "edtRomaneio");
    btnRomaneio = lookupButton(c, "btnRomaneio");
    txtRomaneio = descriptionLabel(c, "txtRomaneio", QStringLiteral("< Todos >"));

    lblDestino = caption(c, "lblDestino", QStringLiteral("Destino"));
    edtDestino = codeEdit(c, "edtDestino");
    btnDestino = lookupButton(c, "btnDestino");
    txtDestino = descriptionLabel(c, "txtDestino", QStringLiteral("< Todos >"));

    ckbIncluirFamilia =
        checkBox(c, "ckbIncluirFamilia", QStringLiteral("Incluir Quebra por Família"), true);
    ckbIncluirRastreabilidade =
        checkBox(c, "ckbIncluirRastreabilidade",
                 QStringLiteral("Incluir Produtos sem Código Rastreabilidade"), false);
    cxRomaneio = checkBox(c, "cxRomaneio", QStringLiteral("Visualizar Romaneio"), false);

    gboxIncluiQuebra = new QGroupBox(c);
    gboxIncluiQuebra->setObjectName(QStringLiteral("gboxIncluiQuebra"));
    txtCamara = caption(gboxIncluiQuebra, "txtCamara", QStringLiteral("Câmara"));
    neditCamara = codeEdit(gboxIncluiQuebra, "neditCamara");
    btnCamara = lookupButton(gboxIncluiQuebra, "btnCamara");
    txtCamaraTodas =
        descriptionLabel(gboxIncluiQuebra, "txtCamaraTodas", QStringLiteral("< Todas >"));
    // The chamber field starts disabled until ckbIncluirCamara or cxRomaneio is checked.
    neditCamara->setEnabled(false);
    btnCamara->setEnabled(false);
    // Drawn over the top edge of the group box (created after it).
    ckbIncluirCamara =
        checkBox(c, "ckbIncluirCamara", QStringLiteral("Incluir quebra por Câmara"), false);
    // The check box fills its background so the group box's frame line does not show through its
    // text.
    ckbIncluirCamara->setAutoFillBackground(true);

    // Tab order: the tool strip takes no focus; the company comes first.
    QWidget* const order[] = {DBLookupComboBox1,
                              cxDateEdit3,
                              cxDateEdit1,
                              cxDateEdit2,
                              NumEdit1,
                              NumEdit2,
                              ckbMixProduto,
                              edtMixProduto,
                              chkRomaneio,
                              edtRomaneio,
                              edtDestino,
                              ckbIncluirFamilia,
                              ckbIncluirRastreabilidade,
                              cxRomaneio,
                              ckbIncluirCamara,
                              neditCamara};
    // Links each pair in turn: the combo box, then the dates, the code fields and the check boxes,
    // ending at the chamber field.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The table that widgetsOf searches. It has to be filled before bindCodeField and
    // arrangeControls use it.
    m_codes = {
        {CodeField::Familia, NumEdit1, SpeedButton1, Label7},
        {CodeField::Produto, NumEdit2, SpeedButton2, Label8},
        {CodeField::Camara, neditCamara, btnCamara, txtCamaraTodas},
        {CodeField::Mix, edtMixProduto, btnMixProduto, txtMixProduto},
        {CodeField::Romaneio, edtRomaneio, btnRomaneio, txtRomaneio},
        {CodeField::Destino, edtDestino, btnDestino, txtDestino},
    };
    // Each field's exit, key and button handlers go through ModuleApplication::guard. F3 in the
    // edit clicks the button, which calls the same lookup.
    bindCodeField(CodeField::Familia, &Window::NumEdit1Exit, &Window::NumEdit1KeyDown,
                  &Window::SpeedButton1Click);
    bindCodeField(CodeField::Produto, &Window::NumEdit2Exit, &Window::NumEdit2KeyDown,
                  &Window::SpeedButton2Click);
    bindCodeField(CodeField::Camara, &Window::neditCamaraExit, &Window::neditCamaraKeyDown,
                  &Window::btnCamaraClick);
    bindCodeField(CodeField::Mix, &Window::edtMixProdutoExit, &Window::edtMixProdutoKeyDown,
                  &Window::btnMixProdutoClick);
    bindCodeField(CodeField::Romaneio, &Window::edtRomaneioExit, &Window::edtRomaneioKeyDown,
                  &Window::btnRomaneioClick);
    bindCodeField(CodeField::Destino, &Window::edtDestinoExit, &Window::edtDestinoKeyDown,
                  &Window::btnDestinoClick);

    // Wraps a check box's click handler in ModuleApplication::guard, with the box as the sender.
    auto onClick = [this](QCheckBox* box, void (Window::*handler)(QObject*)) {
        connect(box, &QCheckBox::clicked, this, [this, box, handler] {
            ModuleApplication::guard(box, [this, box, handler] { (this->*handler)(box); });
        });
    };
    onClick(ckbIncluirCamara, &Window::ckbIncluirCamaraClick);
    // Whichever of these three boxes is clicked, the chamber fields follow the state of
    // ckbIncluirCamara.
    onClick(ckbIncluirFamilia, &Window::ckbIncluirCamaraClick);
    onClick(ckbIncluirRastreabilidade, &Window::ckbIncluirCamaraClick);
    onClick(cxRomaneio, &Window::cxRomaneioClick);
    onClick(ckbMixProduto, &Window::ckbMixProdutoClick);
    onClick(chkRomaneio, &Window::chkRomaneioClick);
    // Changing the company moves Q_Empresa to the same row, so filters() reads that company.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int index) { companyChosen(index); });

    // Both buttons run the one handler (the base's guard is bound around it).
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    // Both buttons share one handler, and B_VisualizaClick picks the output by comparing the
    // sender with B_Imprime.
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    // "Exportar": the rows with the window's filters to a workbook or CSV.
    B_Exportar->OnClick = [this](QObject*) {
        // checkPeriod ends the click through abortSilently when the dates fail, so nothing is
        // exported.
        checkPeriod(); // the same checks as a run to the screen or the printer
        report::exportReport(*m_run, filters(), this);
    };
    connect(B_Exportar, &SpeedButton::clickedBy, this, &TF_Print_Form5::ensureCreated);
    // Shown explicitly; this window uses the export button.
    B_Exportar->show();

    siLang->setObjectName(QStringLiteral("siLang_F_RMovimentacaoProdutosRastreabilidade"));
    // Registers the three language versions of each caption in kCaptions with siLang, under the
    // widget name and property the entry gives.
    for (const Caption& t : kCaptions)
        siLang->addTranslation(
            QString::fromLatin1(t.name), t.property,
            {QString::fromUtf16(t.pt), QString::fromUtf16(t.es), QString::fromUtf16(t.en)});
    if (DataModule_Library) {
        siLang->setDispatcher(DataModule_Library->siLangDispatcher_Main);
        // After the translators: captions of another language take other room.
        // The "< Todos >" labels and the company list's "<Todas>" follow too.
        connect(DataModule_Library->siLangDispatcher_Main, &LangDispatcher::languageChanged, this,
                [this](int language) {
                    // The texts are translated first, because the new captions have other widths
                    // that arrangeControls must measure.
                    translateWidgetTexts(this, language);
                    arrangeControls();
                });
    }
    // Warnings from the run appear as this window's message dialogs.
    m_run->setWarning([this](const QString& text) { showWarning(text, this); });
    // The session's language is applied before the first layout, so the first sizes fit the
    // translated captions.
    translateWidgetTexts(this, sessionLanguage());
    arrangeControls();
}

TF_RMovimentacaoProdutosRastreabilidade::~TF_RMovimentacaoProdutosRastreabilidade()
{
    // Cleared only if it still points to this window, not to a newer one.
    if (F_RMovimentacaoProdutosRastreabilidade == this)
        F_RMovimentacaoProdutosRastreabilidade = nullptr;
}

void TF_RMovimentacaoProdutosRastreabilidade::bindCodeField(
    CodeField field, void (Window::*exit)(QObject*), void (Window::*keyDown)(QObject*, QKeyEvent*),
    void (Window::*click)(QObject*))
{
    const CodeWidgets& w = widgetsOf(field);
    TNumEdit* edit = w.edit;
    QToolButton* button = w.button;
    // The edits and the button are captured by value, so each handler gets its own widget as the
    // sender.
    connect(edit, &TNumEdit::exited, this, [this, edit, exit] {
        ModuleApplication::guard(edit, [this, edit, exit] { (this->*exit)(edit); });
    });
    connect(edit, &TNumEdit::keyDown, this, [this, edit, keyDown](QKeyEvent* key) {
        ModuleApplication::guard(edit, [this, edit, keyDown, key] { (this->*keyDown)(edit, key); });
    });
    connect(button, &QToolButton::clicked, this, [this, button, click] {
        ModuleApplication::guard(button, [this, button, click] { (this->*click)(button); });
    });
}

const TF_RMovimentacaoProdutosRastreabilidade::CodeWidgets&
TF_RMovimentacaoProdutosRastreabilidade::widgetsOf(CodeField field) const
{
    for (const CodeWidgets& w : m_codes)
        if (w.field == field)
            return w;
    // Raised for a field that has no row in m_codes.
    throw std::logic_error("unknown code field");
}

// ------------------------------------------------------------------ layout

void TF_RMovimentacaoProdutosRastreabilidade::changeEvent(QEvent* event)
{
    TF_Print_Form5::changeEvent(event);
    // Geometry derives from font metrics, so any font change lays everything out again.
    if (event->type() == QEvent::FontChange)
        arrangeControls();
}

void TF_RMovimentacaoProdutosRastreabilidade::arrangeControls()
{
    // The re-entry guard makes a call during arranging return at once; a missing client area does
    // the same.
    if (m_arranging || !ClientArea)
        return;
    m_arranging = true;
    // The k constants are window coordinates, while widgets sit in the client area below the tool
    // strip. With a 30-pixel strip, the first row's top of 50 becomes 20.
    const int top = Panel_ToolBar->height(); // the client area starts below the strip

    // Captions end at kCaptionRight unless one of them needs more room.
    int captionWidth = 0;
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label5),
                       static_cast<QWidget*>(Label6), static_cast<QWidget*>(ckbMixProduto),
                       static_cast<QWidget*>(chkRomaneio), static_cast<QWidget*>(lblDestino),
                       static_cast<QWidget*>(txtCamara)})
        captionWidth = qMax(captionWidth, w->sizeHint().width());
    // For example, if the widest caption needs 150 pixels, captionRight is max(138, 8 + 150 + 8) =
    // 166, and fieldLeft becomes 166 + 5 = 171.
    const int captionRight = qMax(kCaptionRight, kMargin + captionWidth + kMargin);
    const int fieldLeft = captionRight + (kFieldLeft - kCaptionRight);

    const QFontMetrics fm = NumEdit1->fontMetrics();
    // 21 pixels hold the default font; a larger one gets its line and a margin.
    const int rowHeight = std::max(kRowHeight, fm.height() + 8);
    // The field is wide enough for a ten-digit code with separators plus 12 pixels, and never
    // narrower than 86.
    const int fieldWidth =
        qMax(kFieldWidth, fm.horizontalAdvance(QStringLiteral("9.999.999.999")) + 12);
    const int buttonSize = qMax(kButtonSize, rowHeight);
    // The default 5-pixel gap after the field and the 4-pixel gap after the button are kept as the
    // columns move.
    const int buttonLeft = fieldLeft + fieldWidth + (kButtonLeft - kFieldLeft - kFieldWidth);
    const int labelLeft = buttonLeft + buttonSize + (kLabelLeft - kButtonLeft - kButtonSize);
    const int dateWidth = qMax(95, cxDateEdit1->sizeHint().width());
    // At least 425 pixels (704 - 259 - 20) or 52 average characters, whichever is wider.
    const int labelWidth =
        qMax(kClientWidth - kLabelLeft - 20, Label7->fontMetrics().averageCharWidth() * 52);

    int y = kFirstRowTop - top;
    const int pitch = rowHeight + kRowGap;
    auto captionAt = [&](QWidget* w, int rowTop) {
        const int width = w->sizeHint().width();
        // A check box used as a caption is sized to its hint and right-aligned at captionRight, so
        // its box sits next to the field. A label spans from the margin to captionRight.
        if (qobject_cast<QCheckBox*>(w))
            w->setGeometry(captionRight - width, rowTop, width, rowHeight);
        else
            w->setGeometry(kMargin, rowTop, captionRight - kMargin, rowHeight);
    };
    // xOffset moves a row into the coordinates of a parent placed xOffset pixels to the right.
    // Rows inside the chamber box pass boxLeft.
    auto codeRow = [&](QWidget* cap, const CodeWidgets& cw, int rowTop, int xOffset) {
        if (cap)
            captionAt(cap, rowTop);
        cw.edit->setGeometry(fieldLeft - xOffset, rowTop, fieldWidth, rowHeight);
        cw.button->setGeometry(buttonLeft - xOffset, rowTop, buttonSize, rowHeight);
        cw.label->setGeometry(labelLeft - xOffset, rowTop, labelWidth, rowHeight);
    };

    captionAt(Label2, y);
    DBLookupComboBox1->setGeometry(fieldLeft, y, qMax(400, DBLookupComboBox1->sizeHint().width()),
                                   rowHeight);
    y += pitch;
    captionAt(Label3, y);
    cxDateEdit3->setGeometry(fieldLeft, y, dateWidth, rowHeight);
    // The end date follows the start date on the same row, 10 pixels after it.
    cxDateEdit1->setGeometry(fieldLeft + dateWidth + kRowGap * 2, y, dateWidth, rowHeight);
    y += pitch;
    captionAt(Label4, y);
    cxDateEdit2->setGeometry(fieldLeft, y, dateWidth, rowHeight);
    y += pitch;
    codeRow(Label5, widgetsOf(CodeField::Familia), y, 0);
    y += pitch;
    codeRow(Label6, widgetsOf(CodeField::Produto), y, 0);
    y += pitch;
    codeRow(ckbMixProduto, widgetsOf(CodeField::Mix), y, 0);
    y += pitch;
    codeRow(chkRomaneio, widgetsOf(CodeField::Romaneio), y, 0);
    y += pitch;
    codeRow(lblDestino, widgetsOf(CodeField::Destino), y, 0);
    // An extra gap separates the code rows from the option check boxes.
    y += pitch + kRowGap;

    // The right edge of the widest row; it can widen the chamber box and the window.
    int rightmost = labelLeft + labelWidth;
    const int boxPitch = qMax(22, ckbIncluirFamilia->sizeHint().height() + 4);
    for (QCheckBox* box : {ckbIncluirFamilia, ckbIncluirRastreabilidade, cxRomaneio}) {
        const QSize hint = box->sizeHint();
        box->setGeometry(fieldLeft, y, hint.width(), boxPitch);
        rightmost = qMax(rightmost, fieldLeft + hint.width());
        y += boxPitch;
    }

    // The chamber box: the check box sits over its top edge.
    const QSize chamberHint = ckbIncluirCamara->sizeHint();
    // Room above the box for the top half of the check box that straddles its frame.
    const int boxTop = y + chamberHint.height() / 2 + kRowGap;
    const int boxLeft = kMargin;
    // The box spans the window's width minus the margins, and grows with the widest row.
    const int boxWidth = qMax(kClientWidth, rightmost + 20) - 2 * kMargin;
    const int boxHeight = chamberHint.height() / 2 + rowHeight + 3 * kRowGap + 4;
    gboxIncluiQuebra->setGeometry(boxLeft, boxTop, boxWidth, boxHeight);
    const int inner = chamberHint.height() / 2 + 2 * kRowGap;
    // The caption ends at captionRight in window terms, like the captions outside the box, since
    // its coordinates start at boxLeft.
    txtCamara->setGeometry(kMargin, inner, captionRight - kMargin - boxLeft, rowHeight);
    codeRow(nullptr, widgetsOf(CodeField::Camara), inner, boxLeft);
    // Centred on the frame's top line, wherever the style draws it.
    QStyleOptionGroupBox frame;
    frame.initFrom(gboxIncluiQuebra);
    frame.rect = QRect(0, 0, boxWidth, boxHeight);
    frame.subControls = QStyle::SC_GroupBoxFrame;
    // The frame's top line is asked from the style, because styles draw it at different heights.
    const int frameTop = gboxIncluiQuebra->style()
                             ->subControlRect(QStyle::CC_GroupBox, &frame, QStyle::SC_GroupBoxFrame,
                                              gboxIncluiQuebra)
                             .top();
    // The check box centre goes on the frame line, at the field column less 4 pixels. The width
    // grows by the same 4.
    ckbIncluirCamara->setGeometry(fieldLeft - 4, boxTop + frameTop - chamberHint.height() / 2,
                                  chamberHint.width() + 4, chamberHint.height());
    // Kept above the group box so the frame does not cover it.
    ckbIncluirCamara->raise();

    const int width = qMax(kClientWidth, rightmost + 20);
    // The height holds the strip, the chamber box and three margins below it, with 448 as the
    // least.
    const int height = qMax(kClientHeight, top + boxTop + boxHeight + 3 * kMargin);
    setFixedSize(width, height);
    m_arranging = false;
}

// --------------------------------------------------------------- showing

void TF_RMovimentacaoProdutosRastreabilidade::FormShow(QObject* Sender)
{
    TF_Print_Form5::FormShow(Sender);
    // Reopened so the company list reflects the current data each time the window is shown.
    Q_Empresa->close();
    Q_Empresa->open();
    fillCompanies();

    const QDate today = QDate::currentDate();
    cxDateEdit1->setDate(today);
    cxDateEdit2->setDate(today);
    // Default period: one month back to today; the base date is today.
    cxDateEdit3->setDate(today.addMonths(-1));

    const QVariant current = EmpresaAtual();
    int index = -1;
    // Looks for the session's company among the items. If there is no match or no current company,
    // the index stays -1 and nothing is selected.
    for (int i = 0; i < DBLookupComboBox1->count(); ++i)
        if (current.isValid() &&
            DBLookupComboBox1->itemData(i).toLongLong() == current.toLongLong())
            index = i;
    DBLookupComboBox1->setCurrentIndex(index);
    companyChosen(index);

    // Applies the Romaneio box's current state to its field and to the dates.
    chkRomaneioClick(chkRomaneio);
    // The report query's SQL text as it stands when the window is shown.
    vSqlRelatorio = m_run->movementRun().Q_Relatorio().sqlText();
}

void TF_RMovimentacaoProdutosRastreabilidade::fillCompanies()
{
    // Blocked so that clear and addItem do not call companyChosen, which would move Q_Empresa
    // while this loop walks it.
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    const int code = Q_Empresa->fieldIndex(QStringLiteral("CODIGO_EMPRESA"));
    const int name = Q_Empresa->fieldIndex(QStringLiteral("RAZAO_SOCIAL"));
    // Each row adds its company name, as shown to users, with the company code as the item data.
    for (Q_Empresa->first(); !Q_Empresa->eof(); Q_Empresa->next())
        DBLookupComboBox1->addItem(
            userText(Q_Empresa->field(name).asString()),
            QVariant::fromValue<qlonglong>(Q_Empresa->field(code).asInteger()));
    // The walk leaves Q_Empresa at its end, so it goes back to the first row.
    Q_Empresa->first();
}

void TF_RMovimentacaoProdutosRastreabilidade::companyChosen(int index)
{
    // The combo box stands the company list on the chosen row.
    if (index >= 0 && Q_Empresa->isActive())
        Q_Empresa->moveTo(index);
}

qint64 TF_RMovimentacaoProdutosRastreabilidade::empresaAtual() const
{
    // The combo box's company comes first, then Q_Empresa's current row, and 0 when neither has
    // one.
    if (DBLookupComboBox1->currentIndex() >= 0)
        return DBLookupComboBox1->currentData().toLongLong();
    if (Q_Empresa->isActive() && !Q_Empresa->eof())
        return Q_Empresa->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger();
    return 0;
}

report::MovementFilters TF_RMovimentacaoProdutosRastreabilidade::filters() const
{
    report::MovementFilters f;
    // The company comes from Q_Empresa's current row, which companyChosen keeps in step with the
    // combo box. With no row, the company fields keep their defaults.
    if (Q_Empresa->isActive() && !Q_Empresa->eof()) {
        f.empresa = Q_Empresa->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger();
        f.empresaTexto = Q_Empresa->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString();
    }
    f.dataInicial = cxDateEdit3->date();
    f.dataFinal = cxDateEdit1->date();
    f.dataBase = cxDateEdit2->date();
    f.familia = qint64(NumEdit1->Value());
    // The product goes as text; an empty field becomes "0".
    f.produto =
        NumEdit2->text().trimmed().isEmpty() ? QStringLiteral("0") : NumEdit2->text().trimmed();
    f.mix = qint64(edtMixProduto->Value());
    f.romaneio = qint64(edtRomaneio->Value());
    f.destino = qint64(edtDestino->Value());
    f.camara = qint64(neditCamara->Value());
    f.romaneioTexto = txtRomaneio->text();
    f.mixProduto = ckbMixProduto->isChecked();
    f.filtraRomaneio = chkRomaneio->isChecked();
    f.layoutRomaneio = cxRomaneio->isChecked();
    f.quebraFamilia = ckbIncluirFamilia->isChecked();
    f.semRastreabilidade = ckbIncluirRastreabilidade->isChecked();
    f.quebraCamara = ckbIncluirCamara->isChecked();
    return f;
}

// ------------------------------------------------------------ code fields

void TF_RMovimentacaoProdutosRastreabilidade::codeFieldExit(CodeField field)
{
    // exitActs decides, from the field and the mix box, whether leaving the field checks it at
    // all.
    if (!report::exitActs(field, ckbMixProduto->isChecked()))
        return;
    const CodeWidgets& w = widgetsOf(field);
    const qint64 value = qint64(w.edit->Value());
    QVariant found;
    // A code of 0 skips the database, and exitOutcome receives an invalid `found`.
    if (value != 0 && field == CodeField::Romaneio) {
        // "dd/mm/yyyy - PLATE" on every backend, as the report's header shows it.
        const QString description = report::descricaoRomaneio(value, empresaAtual());
        if (!description.isEmpty())
            found = description;
    } else if (value != 0) {
        const report::CodeCheck v = report::validationFor(field, empresaAtual());
        // Looks the code up in the table and column that validationFor gives for this field and
        // company.
        found = BuscaValor(v.table, v.result, v.keyColumn, v.condition, double(value));
    }
    const report::ExitOutcome outcome = report::exitOutcome(field, value, found);
    // Without a warning, the code stands and the label shows the description or the default text.
    if (outcome.warning.isEmpty()) {
        setTranslatedText(w.label, outcome.label);
        return;
    }
    showWarning(outcome.warning, this);
    // A rejected code is cleared, its label reset, and the handler ended silently, so nothing
    // after it runs.
    w.edit->clear();
    setTranslatedText(w.label, outcome.label);
    abortSilently();
}

void TF_RMovimentacaoProdutosRastreabilidade::codeFieldKeyDown(CodeField field, QKeyEvent* key)
{
    // F3 clicks the field's button, which runs the lookup through the button's own guarded
    // handler. A disabled button does nothing.
    if (key->key() == Qt::Key_F3)
        widgetsOf(field).button->click();
}

void TF_RMovimentacaoProdutosRastreabilidade::codeFieldLookup(CodeField field)
{
    const CodeWidgets& w = widgetsOf(field);
    // The family code in NumEdit1 is passed for every field's lookup, together with the current
    // company.
    const report::LookupCall call =
        report::lookupFor(field, qint64(NumEdit1->Value()), empresaAtual());
    if (call.onlyWhenEnabled && !w.button->isEnabled())
        return;
    if (call.focusFieldFirst)
        w.edit->setFocus(Qt::OtherFocusReason);

    double value = 0;
    if (call.multipleChoice) {
        if (!F_PesquisaGlobal5Report)
            return;
        F_PesquisaGlobal5Report->parametrosPesquisa.Sql = call.sql;
        // The multiple-choice search returns the chosen keys, and only the first one is used.
        const std::unique_ptr<QStringList> keys = F_PesquisaGlobal5Report->Open();
        // Nothing chosen (cancelled, or confirmed without a row).
        if (!keys || keys->isEmpty() || keys->first().trimmed().isEmpty())
            return;
        bool ok = false;
        // Parsed first by the module's number format, then as plain digits. For example, "1.234"
        // is accepted by the first when it uses dots for grouping.
        value = FormatSettings::current().parseNumber(keys->first().trimmed(), &ok);
        if (!ok)
            value = keys->first().trimmed().toDouble(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("'%1' não é um valor inteiro válido.")
                                         .arg(keys->first())
                                         .toStdString());
    } else {
        if (!F_PesquisaGlobal5)
            return;
        const QVariant v =
            F_PesquisaGlobal5->Open(call.sql, 1, 2, call.defaultOperator, pgWordSearch, QString());
        // An invalid or null value means the search was closed without a choice.
        if (!v.isValid() || v.isNull())
            return;
        value = v.toDouble();
    }
    w.edit->setValue(value);
    // The chosen code goes through the same check as typing it, which also fills the label.
    codeFieldExit(field);
}

void TF_RMovimentacaoProdutosRastreabilidade::NumEdit1Exit(QObject*)
{
    codeFieldExit(CodeField::Familia);
}
void TF_RMovimentacaoProdutosRastreabilidade::NumEdit1KeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Familia, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::SpeedButton1Click(QObject*)
{
    codeFieldLookup(CodeField::Familia);
}
void TF_RMovimentacaoProdutosRastreabilidade::NumEdit2Exit(QObject*)
{
    codeFieldExit(CodeField::Produto);
}
void TF_RMovimentacaoProdutosRastreabilidade::NumEdit2KeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Produto, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::SpeedButton2Click(QObject*)
{
    codeFieldLookup(CodeField::Produto);
}
void TF_RMovimentacaoProdutosRastreabilidade::neditCamaraExit(QObject*)
{
    codeFieldExit(CodeField::Camara);
}
void TF_RMovimentacaoProdutosRastreabilidade::neditCamaraKeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Camara, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::btnCamaraClick(QObject*)
{
    codeFieldLookup(CodeField::Camara);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtMixProdutoExit(QObject*)
{
    codeFieldExit(CodeField::Mix);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtMixProdutoKeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Mix, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::btnMixProdutoClick(QObject*)
{
    codeFieldLookup(CodeField::Mix);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtRomaneioExit(QObject*)
{
    codeFieldExit(CodeField::Romaneio);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtRomaneioKeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Romaneio, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::btnRomaneioClick(QObject*)
{
    codeFieldLookup(CodeField::Romaneio);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtDestinoExit(QObject*)
{
    codeFieldExit(CodeField::Destino);
}
void TF_RMovimentacaoProdutosRastreabilidade::edtDestinoKeyDown(QObject*, QKeyEvent* Key)
{
    codeFieldKeyDown(CodeField::Destino, Key);
}
void TF_RMovimentacaoProdutosRastreabilidade::btnDestinoClick(QObject*)
{
    codeFieldLookup(CodeField::Destino);
}

// ------------------------------------------------------------ check boxes

void TF_RMovimentacaoProdutosRastreabilidade::setCamaraEnabled(bool enabled)
{
    btnCamara->setEnabled(enabled);
    neditCamara->setEnabled(enabled);
    if (!enabled) {
        // Disabling resets the code to 0, and the exit handler sets the label back to its default.
        neditCamara->setValue(0);
        neditCamaraExit(neditCamara);
    }
}

void TF_RMovimentacaoProdutosRastreabilidade::ckbIncluirCamaraClick(QObject*)
{
    setCamaraEnabled(ckbIncluirCamara->isChecked());
}

void TF_RMovimentacaoProdutosRastreabilidade::cxRomaneioClick(QObject*)
{
    setCamaraEnabled(cxRomaneio->isChecked());
}

void TF_RMovimentacaoProdutosRastreabilidade::ckbMixProdutoClick(QObject*)
{
    const bool on = ckbMixProduto->isChecked();
    // The mix code and its label are reset whether the box is being turned on or off.
    edtMixProduto->setValue(0);
    setTranslatedText(txtMixProduto, QStringLiteral("< Todos >"));
    edtMixProduto->setEnabled(on);
    setFieldColour(edtMixProduto, on);
    btnMixProduto->setEnabled(on);
}

void TF_RMovimentacaoProdutosRastreabilidade::chkRomaneioClick(QObject*)
{
    const bool on = chkRomaneio->isChecked();
    edtRomaneio->setEnabled(on);
    btnRomaneio->setEnabled(on);
    setFieldColour(edtRomaneio, on);
    // The date fields take no input while a shipping-list code filters the report; checkPeriod
    // also receives this box's state.
    for (TDateEdit* d : {cxDateEdit3, cxDateEdit2, cxDateEdit1})
        d->setEnabled(!on);
}

// ------------------------------------------------------------------- run

void TF_RMovimentacaoProdutosRastreabilidade::B_VisualizaClick(QObject* Sender)
{
    // The base class's handler runs before the period check.
    TF_Print_Form5::B_VisualizaClick(Sender);
    checkPeriod();
    // A new hand-over closes every query of the session: the company list
    // opens again on the company the combo box shows.
    if (!Q_Empresa->isActive()) {
        Q_Empresa->open();
        companyChosen(DBLookupComboBox1->currentIndex());
    }
    // B_Imprime prints; any other sender, B_Visualiza included, shows the preview.
    const report::ReportWindowRun::Output output = Sender == B_Imprime
                                                       ? report::ReportWindowRun::Output::Printer
                                                       : report::ReportWindowRun::Output::Screen;
    m_run->execute(filters(), output, this);
}

void TF_RMovimentacaoProdutosRastreabilidade::checkPeriod()
{
    const report::PeriodProblem problem = report::periodProblem(
        cxDateEdit3->date(), cxDateEdit1->date(), cxDateEdit2->date(), chkRomaneio->isChecked());
    // With no problem, the click goes on.
    if (problem.field == report::PeriodField::None)
        return;
    showWarning(report::periodMessage(problem.kind, msgDlgLanguage()), this);
    TDateEdit* field = problem.field == report::PeriodField::Start ? cxDateEdit3
                       : problem.field == report::PeriodField::End ? cxDateEdit1
                                                                   : cxDateEdit2;
    // The failing date field gets the focus with its text selected, so it can be retyped.
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    abortSilently();
}

void TF_RMovimentacaoProdutosRastreabilidade::closeEvent(QCloseEvent* event)
{
    // Closing the window while a report is being built cancels it first.
    if (m_run->isRunning()) {
        m_run->cancel();
        // The close is refused and only the run is cancelled; closing again once the run has ended
        // closes the window.
        event->ignore();
        return;
    }
    TF_Print_Form5::closeEvent(event);
}

} // namespace norva
