// The export window "Exportar" driven with QTest on the offscreen platform:
// its layout, "&Salvar" without a path, the save dialog, both formats with
// their messages, and the focus leaving the path box first.

#include "exportsupport.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "qtenvironment.h"
#include "query.h"
#include "report.h"
#include "testsupport.h"
#include "tf_print_form5.h"
#include "tf_relatorioexportar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace norva;
using norva::test::LauncherRecorder;

namespace {

// Registered during static initialisation, so the Qt environment with QApplication as its argument
// is in place before any test here runs. The variable exists only to hold the result of that call,
// hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

// A message box as it was shown.
struct Shown
{
    QString title;
    // The message text only; the title is kept apart so that language tests can check both.
    QString text;
    // Button texts in the order the box returns them, with mnemonic ampersands kept, e.g. {"&Sim",
    // "&Não"}.
    QStringList buttons;
};

// Handles the modal windows that open while `action` runs, one after the
// other: each handler gets the modal window and closes it.
void withModals(const std::function<void()>& action,
                std::vector<std::function<void(QWidget*)>> handlers)
{
    // next indexes the handler to run next. last remembers the window already handed over, so the
    // same box, still visible on the next tick, is not handled twice.
    size_t next = 0;
    QWidget* last = nullptr;
    QTimer timer;
    // A modal window runs its own event loop while action() is blocked. The timer still fires
    // inside that nested loop every 10 ms, and that is how the handlers reach the window.
    timer.setInterval(10);
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The 30 seconds count from the start of withModals, not per window. After that, any
        // active modal is closed and reported, so a stuck dialog ends the nested loop instead of
        // hanging the test.
        if (modal && elapsed.elapsed() > 30000) {
            // A window the handlers did not close: close it, so that the
            // test fails instead of hanging.
            ADD_FAILURE() << "modal window left open: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        // Skips the tick if there is no modal, if it is the one already handled, or if it is not
        // yet shown.
        if (!modal || modal == last || !modal->isVisible())
            return;
        last = modal;
        // More windows than handlers: the extra one is closed and reported as a failure.
        if (next >= handlers.size()) {
            ADD_FAILURE() << "unexpected modal window " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        // Handlers run strictly in list order: the first modal to appear gets handlers[0], and so
        // on.
        handlers[next++](modal);
    });
    timer.start();
    action();
    timer.stop();
    // Fewer windows than handlers shows up only here, after action() has returned.
    EXPECT_EQ(next, handlers.size()) << "modal windows handled";
}

// Records a message box and presses the button with the given text.
std::function<void(QWidget*)> press(const QString& button, std::vector<Shown>* shown)
{
    // button is captured by copy. shown is a pointer, so the caller's vector must outlive the
    // handler.
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // An ASSERT inside this void lambda returns only from the lambda. A window that is not a
        // QMessageBox stays open until the 30-second guard in withModals closes it.
        ASSERT_NE(box, nullptr);
        Shown s{box->windowTitle(), box->text(), {}};
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            s.buttons << b->text();
            // The comparison is exact and includes the mnemonic, so callers pass "&Não", not
            // "Não".
            if (b->text() == button)
                target = b;
        }
        // The record is pushed before the check below, so the texts stay available even when the
        // wanted button is missing.
        shown->push_back(s);
        ASSERT_NE(target, nullptr) << button.toStdString();
        target->click();
    };
}

class ExportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Export launches go to the recorder, so nothing outside the test is started; TearDown
        // puts the system launcher back.
        exporting::setCurrentLauncher(m_launcher.launcher());
        // Exceptions thrown from event handlers are collected rather than raised, and the tests
        // expect m_errors to stay empty.
        m_app.setExceptionHandler(
            [this](QObject*, const std::exception& e) { m_errors << QString::fromUtf8(e.what()); });
        // The report gets one row and one detail text bound to column PRODUTO, which is why the
        // exported PDF contains "Picanha".
        m_data.appendRow({QStringLiteral("Picanha maturada")});
        m_report.setDataSource(&m_data);
        m_report.detail().setHeight(5);
        m_report.detail().addDataText("produto", {0, 0, 80, 4}, "PRODUTO");
    }
    void TearDown() override { exporting::setCurrentLauncher(exporting::Launcher::system()); }

    // ppRelatorio is set before show(). Waiting for the window to be active lets the QTest key and
    // mouse events reach it.
    void open(TF_RelatorioExportar& w)
    {
        w.ppRelatorio = &m_report;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void salvar(TF_RelatorioExportar& w) { QTest::mouseClick(w.B_Localiza, Qt::LeftButton); }

    ModuleApplication m_app;
    LauncherRecorder m_launcher;
    QStringList m_errors;
    // m_data is declared before m_report, so it is destroyed after the report that points to it.
    engine::TableDataSource m_data{{"PRODUTO"}};
    engine::Report m_report{QStringLiteral("Exportação")};
    // Every file the tests write goes into this directory, which is removed with the fixture.
    QTemporaryDir m_dir;
};

TEST_F(ExportWindow, ShowsItsControlsWithExcelChosen)
{
    TF_RelatorioExportar w;
    // Index 1 is set before open() so that the check below shows that showing the window resets
    // the format to Excel.
    w.cxComboFormaExportar->setCurrentIndex(1);
    open(w);
    EXPECT_EQ(w.windowTitle(), "Exportar");
    EXPECT_EQ(w.B_Localiza->text(), "&Salvar");
    EXPECT_EQ(w.B_Localiza->toolTip(), "Salvar");
    EXPECT_TRUE(w.B_Localiza->isVisible());
    EXPECT_TRUE(w.B_Sair->isVisible());
    EXPECT_FALSE(w.b_detalhe->isVisible());
    EXPECT_FALSE(w.b_imprime->isVisible());
    EXPECT_FALSE(w.b_grafico->isVisible());
    EXPECT_EQ(w.Label1->text(), "Formato");
    EXPECT_EQ(w.Label11->text(), "Caminho");
    ASSERT_EQ(w.cxComboFormaExportar->count(), 2);
    EXPECT_EQ(w.cxComboFormaExportar->itemText(0), "Excel");
    EXPECT_EQ(w.cxComboFormaExportar->itemText(1), "PDF");
    EXPECT_EQ(w.cxComboFormaExportar->currentIndex(), 0); // FormShow chooses Excel
    EXPECT_EQ(w.cxComboFormaExportar->width(), 219);
    EXPECT_EQ(w.caminho->width(), 331);
    EXPECT_EQ(w.b_arquivo->size(), QSize(20, 22));
    EXPECT_EQ(w.SaveDialog1->defaultSuffix(), "xlsx");
    // Either an empty filter list or Qt's default "All Files (*)" is accepted.
    EXPECT_TRUE(w.SaveDialog1->nameFilters().join("").isEmpty() ||
                w.SaveDialog1->nameFilters() == QStringList{"All Files (*)"});
    // Tab order: the format list, then the path.
    w.cxComboFormaExportar->setFocus();
    QTest::keyClick(w.cxComboFormaExportar, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.caminho);
    // Screenshots are taken only when NORVA_SCREENSHOTS names a directory.
    if (const QByteArray dir = qgetenv("NORVA_SCREENSHOTS"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + "/relatorioexportar.png");
    // Escape closes the window.
    QTest::keyClick(w.caminho, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ExportWindow, SalvarWithoutAPathSaysSoAndPutsTheFocusInThePathBox)
{
    TF_RelatorioExportar w;
    open(w);
    w.cxComboFormaExportar->setFocus();
    std::vector<Shown> shown;
    // Saving with an empty path must raise exactly one box, answered with OK.
    withModals([&] { salvar(w); }, {press("OK", &shown)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
    EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(w.focusWidget(), w.caminho);
    // Nothing is written into the directory when no path was given.
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(ExportWindow, TheSaveDialogFillsThePathAndPdfAppendsItsSuffix)
{
    TF_RelatorioExportar w;
    open(w);
    // The user types a name without extension: the dialog appends "xlsx".
    withModals([&] { QTest::mouseClick(w.b_arquivo, Qt::LeftButton); }, {[&](QWidget* modal) {
                   auto* d = qobject_cast<QFileDialog*>(modal);
                   ASSERT_NE(d, nullptr);
                   if (const QByteArray dir = qgetenv("NORVA_SCREENSHOTS"); !dir.isEmpty())
                       d->grab().save(QString::fromLocal8Bit(dir) + "/savedialog.png");
                   d->setDirectory(m_dir.path());
                   // "fileNameEdit" is the object name of the name field in Qt's own widget-based
                   // file dialog.
                   auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                   ASSERT_NE(name, nullptr);
                   name->setText("rel");
                   QTest::keyClick(name, Qt::Key_Return);
               }});
    EXPECT_EQ(w.caminho->text(), m_dir.filePath("rel.xlsx"));

    // PDF: the name with ".pdf" appended, then the success message.
    w.cxComboFormaExportar->setCurrentIndex(1);
    std::vector<Shown> shown;
    withModals([&] { salvar(w); }, {press("OK", &shown)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Relatório exportado com sucesso");
    EXPECT_TRUE(test::pdfText(m_dir.filePath("rel.xlsx.pdf")).contains("Picanha"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("rel.xlsx")));

    // Again: the overwrite question; No writes nothing and says nothing more.
    const QFileInfo before(m_dir.filePath("rel.xlsx.pdf"));
    shown.clear();
    withModals([&] { salvar(w); }, {press("&Não", &shown)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?");
    EXPECT_EQ(shown[0].buttons, (QStringList{"&Sim", "&Não"}));
    EXPECT_EQ(QFileInfo(m_dir.filePath("rel.xlsx.pdf")).lastModified(), before.lastModified());
    EXPECT_TRUE(w.isVisible()); // the window stays open
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(ExportWindow, ExcelWritesTheRowsAndOffersToOpenThem)
{
    norva::test::SqliteFolder folder;
    db::Database d;
    // The connection points at a SQLite folder. The query returns one row, PRODUTO 'Alcatra' and
    // PESO 7.25, which the Excel export writes.
    d.setParams({"SERVER NAME=" + folder.path(), "USER NAME=NORVA"});
    d.open();
    db::Query q(&d);
    q.setSqlText("select 'Alcatra' as PRODUTO, 7.25 as PESO from dual");
    q.open();

    // With desktopOpens true, the recorder reports that opening the sheet succeeded.
    m_launcher.desktopOpens = true;
    TF_RelatorioExportar w;
    w.Q_Registro = &q;
    open(w);
    // Typing the path: the focus leaves the box before the export runs.
    w.caminho->setFocus();
    QTest::keyClicks(w.caminho, m_dir.filePath("planilha.xlsx"));
    QStringList order;
    // editingFinished is connected only after typing, so the only "exit" recorded is the focus
    // leaving the box during salvar.
    QObject::connect(w.caminho, &QLineEdit::editingFinished, [&] { order << "exit"; });
    std::vector<Shown> shown;
    withModals([&] { salvar(w); }, {[&](QWidget* m) {
                   order << "message";
                   press("&Sim", &shown)(m);
               }});
    EXPECT_EQ(order, (QStringList{"exit", "message"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, ".:: Processo Concluído ::.");
    EXPECT_EQ(shown[0].text, "Exportação concluída! \nDeseja visualizar a planilha?");
    // Yes: opened through the launcher (which starts nothing here).
    EXPECT_EQ(m_launcher.desktopCalls, QStringList{m_dir.filePath("planilha.xlsx")});
    const auto book = test::readXlsx(m_dir.filePath("planilha.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.cell(0, 1, 0).value("v").toString(), "Alcatra");
    EXPECT_EQ(book.cell(0, 1, 1).value("v").toDouble(), 7.25);

    // No program to open it with: the warning.
    m_launcher.desktopOpens = false;
    m_launcher.desktopCalls.clear();
    shown.clear();
    // Reopening the query puts its cursor back at the start before the second export reads it.
    q.close();
    q.open();
    withModals([&] { salvar(w); }, {press("&Sim", &shown), press("OK", &shown)});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, ".:: Advertência ::.");
    EXPECT_TRUE(shown[1].text.startsWith("Não foi possível iniciar o Microsoft Excel"));
}

TEST_F(ExportWindow, MessagesAreInTheSessionsLanguage)
{
    const QByteArray shots = qgetenv("NORVA_SCREENSHOTS");
    struct Case
    {
        int language;
        QString information;
        QString warning;
        QStringList yesNo;
    };
    // Each case gives a session language number with the captions and Yes/No texts expected for
    // it.
    const Case cases[] = {
        {1, "Informação", "Aviso", {"&Sim", "&Não"}},
        {2, "Información", "Advertencia", {"&Sí", "&No"}},
        {3, "Information", "Warning", {"&Yes", "&No"}},
    };
    for (const Case& c : cases) {
        // A new dispatcher is installed for each case and removed at the end of it.
        LangDispatcher d;
        d.setActiveLanguage(c.language);
        setMsgDlgDispatcher(&d);
        ASSERT_EQ(msgDlgCaption(MsgDlgType::Information, c.language), c.information);
        ASSERT_EQ(msgDlgCaption(MsgDlgType::Warning, c.language), c.warning);
        TF_RelatorioExportar w;
        open(w);
        const QString suffix = QStringLiteral("-%1.png").arg(c.language);
        if (!shots.isEmpty())
            w.grab().save(QString::fromLocal8Bit(shots) + "/relatorioexportar" + suffix);
        std::vector<Shown> shown;
        auto shoot = [&](const QString& name, const QString& button) {
            return [=, &shown](QWidget* m) {
                if (!shots.isEmpty())
                    m->grab().save(QString::fromLocal8Bit(shots) + "/" + name + suffix);
                press(button, &shown)(m);
            };
        };
        // An empty path yields the information box, answered with OK.
        withModals([&] { salvar(w); }, {shoot("caminho", "OK")});
        // The overwrite question of a PDF that exists.
        const QString target = m_dir.filePath(QStringLiteral("r%1").arg(c.language));
        // An empty "<target>.pdf" is created, so the PDF export meets an existing file and asks
        // about overwriting it; answering No leaves its size at 0.
        QFile(target + ".pdf").open(QIODevice::WriteOnly);
        w.caminho->setText(target);
        w.cxComboFormaExportar->setCurrentIndex(1);
        withModals([&] { salvar(w); }, {shoot("sobrescrever", c.yesNo[1])});
        // The dispatcher is removed before the ASSERT below, so a failing assertion does not leave
        // the global pointing at this loop's dispatcher.
        setMsgDlgDispatcher(nullptr);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].title, c.information);
        EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
        EXPECT_EQ(shown[1].title, c.warning);
        EXPECT_EQ(shown[1].buttons, c.yesNo);
        EXPECT_EQ(QFileInfo(target + ".pdf").size(), 0); // not replaced
    }
}

// A report window offers export by binding its hidden "E&xportar" button.
TEST_F(ExportWindow, AReportWindowReachesItThroughItsExportButton)
{
    TF_Print_Form5 report;
    // The click handler passes the fixture's report. The export window then opens modally, and the
    // handler checks it and closes it with B_Sair.
    report.B_Exportar->OnClick = [&](QObject*) {
        exportar_relatorio(nullptr, &m_report, 0, &report);
    };
    // B_Exportar is hidden until shown here, and the mouse click only reaches a visible button.
    report.B_Exportar->show();
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    QString title;
    withModals([&] { QTest::mouseClick(report.B_Exportar, Qt::LeftButton); }, {[&](QWidget* m) {
                   auto* w = qobject_cast<TF_RelatorioExportar*>(m);
                   ASSERT_NE(w, nullptr);
                   title = w->windowTitle();
                   EXPECT_EQ(w->ppRelatorio, &m_report);
                   EXPECT_EQ(w->cxComboFormaExportar->currentIndex(), 0);
                   QTest::mouseClick(w->B_Sair, Qt::LeftButton);
               }});
    EXPECT_EQ(title, "Exportar");
    EXPECT_TRUE(m_errors.isEmpty());
}

} // namespace
