// The print window base on the offscreen platform, driven with QTest events:
// handlers moved aside at creation, the print/preview guard (focus exit first,
// clicks during a running handler dropped, the flag cleared after a failure),
// the base's empty handlers and hidden buttons, the Enter convention, Preview,
// and the three languages on captions, hints and message boxes. Screenshots of
// the window and a message box in each language go to
// $TMPDIR/norva-screenshots.

#include "abort.h"
#include "datamodule.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "pageviewer_testreport.h"
#include "tf_preview.h"
#include "tf_print_form5.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

using namespace norva;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::WidgetEnvironment);

// Shows the window, makes it the active one and waits until the platform reports it active, so key
// and mouse events reach it. An ASSERT here returns only from this helper, not from the calling
// test.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// A report window as the report windows of the module are built: both
// buttons bound to its own B_VisualizaClick, which tells them apart by Sender.
class ReportWindow : public TF_Print_Form5
{
public:
    // Both fields sit in ClientArea, so focus can move from one to the other. Both buttons'
    // OnClick go to one handler. The creation test expects these bindings to show up in
    // EventoVisualizaFilho and EventoImprimeFilho only after the first event-loop turn.
    ReportWindow()
    {
        auto* layout = new QVBoxLayout(ClientArea);
        code = new QLineEdit(ClientArea);
        other = new QLineEdit(ClientArea);
        layout->addWidget(code);
        layout->addWidget(other);
        B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
        B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
        // editingFinished fires when focus leaves the field. A click on a button therefore runs
        // this first. For the text "bad", abortSilently ends the click before the report runs, and
        // the error list stays empty.
        QObject::connect(code, &QLineEdit::editingFinished, this, [this] {
            ModuleApplication::guard(code, [this] {
                log << QStringLiteral("exit ") + code->text();
                if (code->text() == QStringLiteral("bad"))
                    abortSilently();
            });
        });
    }
    // Runs the base handler first, then logs which button fired by comparing Sender. It appends to
    // the log before throwing, so a failing click still leaves its entry, as the failure test's
    // two "print" entries show.
    void B_VisualizaClick(QObject* Sender) override
    {
        TF_Print_Form5::B_VisualizaClick(Sender);
        log << (Sender == B_Visualiza ? QStringLiteral("preview") : QStringLiteral("print"));
        // Records the guard flag while the handler is still running. The tests expect it true here
        // and false once the click has ended.
        busyInside = BotaoClicado;
        // Lets a test act from inside a running handler, for example by clicking again.
        if (during)
            during();
        if (fail)
            throw std::runtime_error("o relatório falhou");
    }
    QLineEdit* code;
    QLineEdit* other;
    QStringList log;
    bool busyInside = false;
    bool fail = false;
    std::function<void()> during;
};

class PrintForm : public ::testing::Test
{
protected:
    // Collects each exception's message. An empty list after a dropped click proves it was dropped
    // without reaching the error handling.
    void SetUp() override
    {
        m_app.setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    ModuleApplication m_app;
    QStringList errors;
};

TEST_F(PrintForm, CreationMovesTheBoundHandlersAsideAndBindsTheGuards)
{
    ReportWindow w;
    EXPECT_FALSE(w.isCreated());
    EXPECT_FALSE(w.EventoVisualizaFilho);
    // The window finishes its creation on this first turn. Only then are the handlers moved aside
    // and the guards bound.
    QApplication::processEvents(); // the first turn of the event loop
    ASSERT_TRUE(w.isCreated());
    EXPECT_TRUE(w.EventoVisualizaFilho);
    EXPECT_TRUE(w.EventoImprimeFilho);
    EXPECT_FALSE(w.BotaoClicado);
    w.B_Imprime->click();
    EXPECT_EQ(w.log, QStringList{QStringLiteral("print")});
    EXPECT_TRUE(w.busyInside);
    // The flag is cleared again when the handler returns.
    EXPECT_FALSE(w.BotaoClicado);

    // A click before the event loop has turned creates the window first, so
    // the guard is there for it too.
    ReportWindow early;
    // The click itself creates the window, so isCreated is true without any event-loop turn.
    early.B_Visualiza->click();
    EXPECT_TRUE(early.isCreated());
    EXPECT_EQ(early.log, QStringList{QStringLiteral("preview")});
    EXPECT_TRUE(early.busyInside);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PrintForm, AClickTakesTheFocusOffTheFieldFirst)
{
    ReportWindow w;
    showActive(w);
    w.code->setFocus();
    QTest::keyClicks(w.code, QStringLiteral("12"));
    // The mouse click moves focus onto the button, so the field's exit handler runs before the
    // report. That gives the order "exit 12", then "print".
    QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
    EXPECT_EQ(w.log, (QStringList{QStringLiteral("exit 12"), QStringLiteral("print")}));

    // A field that refuses its value ends the click before the report.
    w.log.clear();
    w.code->setFocus();
    w.code->setText(QStringLiteral("bad"));
    // "bad" aborts in the exit handler, so the log holds only the exit entry and the flag is never
    // left set.
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("exit bad")});
    EXPECT_FALSE(w.BotaoClicado);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PrintForm, ClicksWhileAReportRunsAreDroppedSilently)
{
    ReportWindow w;
    showActive(w);
    int during = 0;
    // The counter makes only the first entry issue the nested clicks. During equals 1 afterwards,
    // which shows that none of those clicks reached the handler again.
    w.during = [&] {
        if (during++)
            return;
        // Direct clicks, mouse clicks, and a click that arrives through the
        // event loop while the report is being built.
        w.B_Imprime->click();
        QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
        // Queued with B_Imprime as context. It is delivered by the processEvents turns below while
        // the outer handler is still running.
        QTimer::singleShot(0, w.B_Imprime, [&] { w.B_Imprime->click(); });
        // Five turns give the queued click a chance to arrive before the outer handler returns.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("preview")});
    EXPECT_EQ(during, 1);
    EXPECT_FALSE(w.BotaoClicado);
    EXPECT_TRUE(errors.isEmpty()); // dropped without a message

    // After the first handler ends a new click works again.
    QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
    EXPECT_EQ(w.log, (QStringList{QStringLiteral("preview"), QStringLiteral("print")}));
}

TEST_F(PrintForm, AFailingReportReachesTheErrorHandlingAndTheNextClickIsAccepted)
{
    ReportWindow w;
    showActive(w);
    // The handler throws after logging. The exception reaches the fixture's handler, and the guard
    // flag must still be cleared.
    w.fail = true;
    QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
    ASSERT_EQ(errors, QStringList{QStringLiteral("o relatório falhou")});
    EXPECT_FALSE(w.BotaoClicado);
    w.fail = false;
    // Accepted despite the earlier failure; the error count stays at 1.
    QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
    EXPECT_EQ(w.log, (QStringList{QStringLiteral("print"), QStringLiteral("print")}));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(PrintForm, TheBaseHasEmptyHandlersHiddenButtonsAndNoEscape)
{
    // The bare base class, with no bound handlers, so clicks on Visualiza and Imprime do nothing
    // and raise nothing.
    TF_Print_Form5 w;
    auto* layout = new QVBoxLayout(w.ClientArea);
    auto* a = new QLineEdit(w.ClientArea);
    auto* b = new QLineEdit(w.ClientArea);
    layout->addWidget(a);
    layout->addWidget(b);
    showActive(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Relatorio"));
    EXPECT_EQ(w.size(), QSize(481, 199));
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(w.BotaoClicado);
    EXPECT_TRUE(w.isVisible());

    EXPECT_FALSE(w.B_Exportar->isVisible());
    EXPECT_FALSE(w.B_Envia->isVisible());
    EXPECT_FALSE(w.B_Exportar->OnClick);
    EXPECT_FALSE(w.B_Envia->OnClick);
    EXPECT_EQ(w.B_Exportar->text(), QStringLiteral("E&xportar"));
    EXPECT_EQ(w.B_Exportar->toolTip(), QStringLiteral("Exportar"));
    // Hidden buttons take no room: "&Sair" follows "&Imprime".
    EXPECT_EQ(w.B_Visualiza->x(), 0);
    EXPECT_EQ(w.B_Imprime->x(), 65);
    EXPECT_EQ(w.B_Sair->x(), 130);
    EXPECT_TRUE(w.PrintDialog1->testOption(QAbstractPrintDialog::PrintPageRange));

    // Enter moves on; Escape does nothing here; "&Sair" closes.
    a->setFocus();
    // Return moves focus to the next field instead of triggering a button.
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    // Escape leaves the window open; only Sair closes it.
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.B_Sair, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PrintForm, PreviewShowsTheReportAndReleasesTheWindow)
{
    ReportWindow w;
    showActive(w);
    norva::test::PagedReport r(3);
    bool seen = false;
    // Runs once Preview's modal loop is going. It finds the preview as the active modal widget,
    // waits until Executed is set, then closes it so Preview returns. A failed ASSERT here leaves
    // seen false.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TF_Preview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        QTRY_VERIFY(preview->Executed);
        seen = true;
        preview->close();
    });
    w.Preview(w.B_Visualiza, &r.report);
    EXPECT_TRUE(seen);
    // No TF_Preview remains among the window's children after Preview returns.
    EXPECT_TRUE(w.findChildren<TF_Preview*>().isEmpty());
}

// Creates the directory if it is missing and returns its path, so each save can go straight there.
QString screenshotDir()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("norva-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

TEST_F(PrintForm, CaptionsHintsAndMessageBoxesFollowTheSessionLanguage)
{
    TDataModule_Library dm;
    // The global points at a local data module for this test only.
    DataModule_Library = &dm;
    struct Reset
    {
        // Clears the global when the scope ends, even after an early ASSERT return, so no later
        // test sees a pointer to the destroyed module.
        ~Reset() { DataModule_Library = nullptr; }
    } reset;
    ReportWindow w;
    // Relies on ReportWindow's constructor having installed a QVBoxLayout on ClientArea.
    auto* layout = static_cast<QVBoxLayout*>(w.ClientArea->layout());
    layout->insertWidget(0, new QLabel(QStringLiteral("Código"), w.ClientArea));
    showActive(w);

    struct Language
    {
        const char* name;
        QStringList captions; // window, B_Visualiza, B_Imprime, B_Envia, B_Sair
        QStringList hints;    // B_Visualiza, B_Imprime, B_Envia, B_Sair
        QString warning, confirm, yes, no;
    };
    // Ordered by language number: entry 0 is language 1 (pt), 1 is es, 2 is en.
    const Language languages[] = {
        {"pt",
         {"Relatorio", "&Visualiza", "&Imprime", "&Envia", "&Sair"},
         {"Exibir o relatório em vídeo", "Imprimir o relatório", "Enviar E-mail",
          "Fechar a janela"},
         "Aviso",
         "Confirmação",
         "&Sim",
         "&Não"},
        {"es",
         {"Reporte", "&Ver", "&Imprime", "&Envia", "&Salir"},
         {"Vea el informe en video", "Imprimir el informe", "Enviar correo", "Cierre la ventana"},
         "Advertencia",
         "Confirmar",
         "&Sí",
         "&No"},
        {"en",
         {"Report", "&View", "&Print", "&Send", "E&xit"},
         {"View the report on video", "Print the report", "Send E-mail", "Close the window"},
         "Warning",
         "Confirm",
         "&Yes",
         "&No"},
    };
    // Spanish first: the open window changes at once, both ways.
    for (int language : {2, 3, 1}) {
        // For example, language 2 selects languages[1], the Spanish row.
        const Language& l = languages[language - 1];
        SCOPED_TRACE(l.name);
        // Changing the active language must update the already open window at once.
        dm.siLangDispatcher_Main->setActiveLanguage(language);
        EXPECT_EQ(w.windowTitle(), l.captions[0]);
        const SpeedButton* buttons[] = {w.B_Visualiza, w.B_Imprime, w.B_Envia, w.B_Sair};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buttons[i]->text(), l.captions[i + 1]);
            EXPECT_EQ(buttons[i]->toolTip(), l.hints[i]);
        }
        // A window opened now starts in the session's language.
        TF_Print_Form5 fresh;
        // A window built after the switch starts with the current language's captions.
        EXPECT_EQ(fresh.B_Sair->text(), l.captions[4]);

        // Message boxes: caption and buttons in the language.
        std::unique_ptr<QMessageBox> box(
            createMessageDlg(QStringLiteral("Deseja continuar?"), MsgDlgType::Confirmation,
                             {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel}, &w));
        EXPECT_EQ(box->windowTitle(), l.confirm);
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // On failure, prints the actual button texts.
        EXPECT_TRUE(texts.contains(l.yes)) << texts.join(u' ').toStdString();
        EXPECT_TRUE(texts.contains(l.no));
        // For Spanish and English, the Portuguese texts must be replaced, not merely added to.
        if (language != 1) {
            EXPECT_FALSE(texts.contains(QStringLiteral("&Sim")));
            EXPECT_FALSE(texts.contains(QStringLiteral("&Não")));
        }

        // Shown for real: the user answers with the second button.
        QString shownTitle;
        // Fires inside messageDlg's modal loop. It saves a screenshot and clicks the button named
        // mbNo, so messageDlg returns No.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            shownTitle = shown->windowTitle();
            shown->adjustSize();
            shown->grab().save(
                QDir(screenshotDir()).filePath(QStringLiteral("msgbox_%1.png").arg(l.name)));
            QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("mbNo")),
                              Qt::LeftButton);
        });
        EXPECT_EQ(messageDlg(QStringLiteral("Deseja continuar?"), MsgDlgType::Confirmation,
                             {MsgDlgBtn::Yes, MsgDlgBtn::No}, &w),
                  MsgDlgBtn::No);
        EXPECT_EQ(shownTitle, l.confirm);
        // Asks for the caption in an explicit language rather than the session's.
        EXPECT_EQ(msgDlgCaption(MsgDlgType::Warning, language), l.warning);

        w.grab().save(QDir(screenshotDir()).filePath(QStringLiteral("print_%1.png").arg(l.name)));
    }
}

// No fixture here: no ModuleApplication, and the dispatcher is set by hand.
TEST(MessageDlg, StandardTextsInEveryLanguageAndEscapeGivesCancelOrNo)
{
    struct Row
    {
        MsgDlgText key;
        const char* pt;
        const char* es;
        const char* en;
    };
    const Row rows[] = {
        {MsgDlgText::Warning, "Aviso", "Advertencia", "Warning"},
        {MsgDlgText::Error, "Erro", "Error", "Error"},
        {MsgDlgText::Information, "Informação", "Información", "Information"},
        {MsgDlgText::Confirm, "Confirmação", "Confirmar", "Confirm"},
        {MsgDlgText::Yes, "&Sim", "&Sí", "&Yes"},
        {MsgDlgText::No, "&Não", "&No", "&No"},
        {MsgDlgText::OK, "OK", "OK", "OK"},
        {MsgDlgText::Cancel, "Cancelar", "Cancelar", "Cancel"},
        {MsgDlgText::Abort, "&Abortar", "&Abortar", "&Abort"},
        {MsgDlgText::Retry, "&Repetir", "&Reintente", "&Retry"},
        {MsgDlgText::Ignore, "&Ignorar", "&Pasar por alto", "&Ignore"},
        {MsgDlgText::All, "&Todos", "&Todo", "&All"},
        {MsgDlgText::NoToAll, "N&ão para todos", "N&o a todo", "N&o to All"},
        {MsgDlgText::YesToAll, "Sim para &todos", "Sí &a todo", "Yes to &All"},
        {MsgDlgText::Help, "Aj&uda", "&Ayudar", "&Help"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(msgDlgText(r.key, 1), QString::fromUtf8(r.pt));
        EXPECT_EQ(msgDlgText(r.key, 2), QString::fromUtf8(r.es));
        EXPECT_EQ(msgDlgText(r.key, 3), QString::fromUtf8(r.en));
        // An unknown language number, here 9, falls back to the Portuguese texts.
        EXPECT_EQ(msgDlgText(r.key, 9), QString::fromUtf8(r.pt));
    }

    LangDispatcher d;
    // Message boxes follow this dispatcher until it is removed at the end.
    setMsgDlgDispatcher(&d);
    d.setActiveLanguage(2);
    struct Case
    {
        std::initializer_list<MsgDlgBtn> buttons;
        MsgDlgBtn onEscape;
    };
    // Escape yields Cancel when offered, otherwise No, and OK when OK is the only button.
    const Case cases[] = {
        {{MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel}, MsgDlgBtn::Cancel},
        {{MsgDlgBtn::Yes, MsgDlgBtn::No}, MsgDlgBtn::No},
        {{MsgDlgBtn::OK}, MsgDlgBtn::OK},
    };
    for (const Case& c : cases) {
        // One shot per case: it sends Escape to whichever modal box messageDlg has opened.
        QTimer::singleShot(0, [] {
            QWidget* shown = QApplication::activeModalWidget();
            ASSERT_NE(shown, nullptr);
            QTest::keyClick(shown, Qt::Key_Escape);
        });
        EXPECT_EQ(messageDlg(QStringLiteral("?"), MsgDlgType::Warning, c.buttons), c.onEscape);
    }
    std::unique_ptr<QMessageBox> box(
        createMessageDlg(QStringLiteral("x"), MsgDlgType::Error, {MsgDlgBtn::OK}));
    // With Spanish active, the Error caption is "Error", the same text as in English.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    setMsgDlgDispatcher(nullptr);
    // Without a dispatcher, the language falls back to 1.
    EXPECT_EQ(msgDlgLanguage(), 1);
}

} // namespace
