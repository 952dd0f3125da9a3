/*
 * Implements the base report window: the constructor builds a fixed-size dialog with its tool
 * strip, printer and print dialog, and a translator fed from translations(). FormCreate runs once
 * through ensureCreated, whichever comes first: the queued call, the first programmatic show, or a
 * print/preview click. It replaces the bound handlers of B_Visualiza and B_Imprime with
 * guardedClick, which uses BotaoClicado to let only one click run at a time. showEvent centres the
 * window once, and runs FormShow on each programmatic show.
 */
#include "tf_print_form5.h"

#include "abort.h"
#include "datamodule.h"
#include "langdispatcher.h"
#include "moduleapplication.h"
#include "tf_preview.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShowEvent>

namespace norva {

// Built on the first call and shared by every window after that; each row's texts are in
// Portuguese, Spanish, English order.
const std::vector<TF_Print_Form5::Translation>& TF_Print_Form5::translations()
{
    static const std::vector<Translation> table = {
        {{},
         "windowTitle",
         {QStringLiteral("Relatorio"), QStringLiteral("Reporte"), QStringLiteral("Report")}},
        {QStringLiteral("B_Visualiza"),
         "text",
         {QStringLiteral("&Visualiza"), QStringLiteral("&Ver"), QStringLiteral("&View")}},
        {QStringLiteral("B_Imprime"),
         "text",
         {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")}},
        {QStringLiteral("B_Envia"),
         "text",
         {QStringLiteral("&Envia"), QStringLiteral("&Envia"), QStringLiteral("&Send")}},
        {QStringLiteral("B_Sair"),
         "text",
         {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")}},
        {QStringLiteral("B_Visualiza"),
         "toolTip",
         {QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("Vea el informe en video"),
          QStringLiteral("View the report on video")}},
        {QStringLiteral("B_Imprime"),
         "toolTip",
         {QStringLiteral("Imprimir o relatório"), QStringLiteral("Imprimir el informe"),
          QStringLiteral("Print the report")}},
        {QStringLiteral("B_Envia"),
         "toolTip",
         {QStringLiteral("Enviar E-mail"), QStringLiteral("Enviar correo"),
          QStringLiteral("Send E-mail")}},
        {QStringLiteral("B_Sair"),
         "toolTip",
         {QStringLiteral("Fechar a janela"), QStringLiteral("Cierre la ventana"),
          QStringLiteral("Close the window")}},
    };
    return table;
}

TF_Print_Form5::TF_Print_Form5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    {
        // Child widgets inherit this font and black window text unless they set their own.
        QFont f = font();
        f.setFamilies(windowFontFamilies());
        f.setPixelSize(11);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::black);
        setPalette(p);
    }

    // ClientArea is set through the pointer passed here; nothing else in the constructor assigns
    // it.
    ToolStrip strip = ToolStrip::create(this, &ClientArea);
    Panel_ToolBar = strip.Panel_ToolBar;
    Bevel_Panel = strip.Bevel_Panel;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    B_Visualiza =
        strip.addButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                        QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("visualiza"));
    B_Imprime = strip.addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    B_Exportar = strip.addButton(QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"),
                                 QStringLiteral("Exportar"), QStringLiteral("exportar"));
    B_Envia = strip.addButton(QStringLiteral("B_Envia"), QStringLiteral("&Envia"),
                              QStringLiteral("Enviar E-mail"), QStringLiteral("envia"));
    B_Sair = strip.addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                             QStringLiteral("Fechar a janela"), QStringLiteral("sair"));
    ToolButton1 = strip.addDivider(QStringLiteral("ToolButton1"), 8);
    // Created but hidden, so a derived window can show and bind them where it offers export or
    // sending.
    B_Exportar->hide();
    B_Envia->hide();
    setFixedSize(481, 199);

    // The bindings of the layout; a derived window may replace the first two.
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    // A click that comes before FormCreate has run makes it run first.
    connect(B_Visualiza, &SpeedButton::clickedBy, this, &TF_Print_Form5::ensureCreated);
    connect(B_Imprime, &SpeedButton::clickedBy, this, &TF_Print_Form5::ensureCreated);

    // The printer belongs to this member, not to Qt's parent tree; the member is destroyed after
    // the destructor body has already deleted PrintDialog1.
    m_printer = std::make_unique<QPrinter>();
    PrintDialog1 = new QPrintDialog(m_printer.get(), this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    // Lets the user choose a From/To page range in the dialog.
    PrintDialog1->setOption(QAbstractPrintDialog::PrintPageRange, true);

    siLang_F_Print_Form5 = new LangTranslator(this);
    siLang_F_Print_Form5->setObjectName(QStringLiteral("siLang_F_Print_Form5"));
    for (const Translation& t : translations())
        siLang_F_Print_Form5->addTranslation(t.objectName, t.property, t.texts);
    // Without the library data module no dispatcher is set on the translator.
    if (DataModule_Library)
        siLang_F_Print_Form5->setDispatcher(DataModule_Library->siLangDispatcher_Main);

    // Typed characters are passed to FormKeyPress, which applies the Enter convention.
    installKeyPreview(this, [this](QChar& key) { FormKeyPress(this, key); });
    // Queued, so it runs only after this constructor and the derived class's constructor have
    // returned: FormCreate then dispatches to the derived override and sees the handlers the
    // derived constructor bound.
    QMetaObject::invokeMethod(this, &TF_Print_Form5::ensureCreated, Qt::QueuedConnection);
}

TF_Print_Form5::~TF_Print_Form5()
{
    // The dialog refers to the printer: it goes first.
    delete PrintDialog1;
}

// m_created is set before FormCreate is called, so a call that arrives while FormCreate runs (it
// processes events) returns at once. The flag stays set even when FormCreate fails.
void TF_Print_Form5::ensureCreated()
{
    if (m_created)
        return;
    m_created = true;
    ModuleApplication::guard(this, [this] { FormCreate(this); });
}

void TF_Print_Form5::FormCreate(QObject*)
{
    // Handles pending events other than user input first; clicks and keys wait in the queue and
    // are only processed after this point, so no click reaches a button while its handler is being
    // swapped.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Must happen only once: a second run would store the guards themselves as the handlers, and
    // each click would then enter its own guard twice.
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { guardedClick(s, EventoVisualizaFilho); };
    B_Imprime->OnClick = [this](QObject* s) { guardedClick(s, EventoImprimeFilho); };
    BotaoClicado = false;
}

void TF_Print_Form5::guardedClick(QObject* Sender, const SpeedButton::Handler& handler)
{
    takeFocusOff(this);
    if (BotaoClicado)
        abortSilently();
    BotaoClicado = true;
    // Clears the flag however the handler ends, including by an exception; without it a failed
    // report would leave BotaoClicado set and every later print or preview click would be dropped.
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{BotaoClicado};
    // With no stored handler, the click only sets and clears the flag.
    if (handler)
        handler(Sender);
}

// Empty, so that a derived override can call the base first, as the header's example does.
void TF_Print_Form5::B_VisualizaClick(QObject*) {}

void TF_Print_Form5::B_ImprimeClick(QObject*) {}

void TF_Print_Form5::FormShow(QObject*) {}

void TF_Print_Form5::FormKeyPress(QObject*, QChar& Key)
{
    applyEnterConvention(focusWidget(), Key, [this] { focusNextChild(); });
}

// Modal; only Accepted returns true, and the choices made then are written into the printer passed
// to the dialog.
bool TF_Print_Form5::B_ConfiguraClick(QObject*)
{
    return PrintDialog1->exec() == QDialog::Accepted;
}

void TF_Print_Form5::ToolButton6Click(QObject*)
{
    close();
}

void TF_Print_Form5::B_SairClick(QObject*)
{
    close();
}

// The unique_ptr deletes the preview when Execute returns or throws, rather than leaving it as a
// child of this window until the window itself is deleted.
void TF_Print_Form5::Preview(QObject*, engine::Report* Report)
{
    const std::unique_ptr<TF_Preview> preview = std::make_unique<TF_Preview>(this);
    preview->Execute(Report);
}

void TF_Print_Form5::keyPressEvent(QKeyEvent* event)
{
    // Ignored instead of passed on to QDialog, whose handler would reject and close the dialog;
    // the event goes on to the parent widget. Escape with modifiers, and every other key, keep the
    // default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Print_Form5::showEvent(QShowEvent* event)
{
    // Only on the first show made by the program. Spontaneous shows, which come from the window
    // system (such as restoring a minimized window), neither move the window nor run FormShow.
    // Example: with a 1920x1040 available area, the frame's centre is moved to (960, 520).
    if (!m_centred && !event->spontaneous()) {
        m_centred = true;
        if (QScreen* s = screen()) {
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Makes sure FormCreate has run before FormShow, even when the window is shown before the
    // queued call is processed.
    ensureCreated();
    ModuleApplication::guard(this, [this] { FormShow(this); });
}

} // namespace norva
