// The trace window driven by keys on the hand-made plant (traceplant.h), on
// both backends: the code, Enter, the direction, F3 with the lookup of
// codes, Visualiza with the preview, Exportar to CSV and XLSX, and the
// captions in three languages.

#include "exportsupport.h"
#include "moduleapplication.h"
#include "qtenvironment.h"
#include "tf_pesquisaglobal5.h"
#include "tf_rastreiorastreabilidade.h"
#include "traceplant.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace norva;
using norva::test::BackendTest;

namespace {

// Registers a gtest global environment typed on QApplication. Holding the result in a
// namespace-scope constant makes the registration happen during static initialisation, before any
// test runs.
const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QApplication>);

// Runs act on the modal window named name once it shows.
void whenModal(const QString& name, std::function<void(QWidget*)> act, bool* ran)
{
    // A modal dialog blocks the test inside its own event loop, so a 5 ms timer polls from within
    // that loop. It acts only on a visible modal widget with the given object name. Parenting the
    // timer to qApp keeps it alive after this function returns.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->objectName() != name)
            return;
        // The timer is stopped and scheduled for deletion before act runs, so events processed
        // during act cannot fire it again. processEvents lets the dialog finish showing first.
        timer->stop();
        timer->deleteLater();
        QApplication::processEvents();
        act(w);
        *ran = true;
    });
    timer->start();
}

class TraceWindow : public BackendTest
{
protected:
    // The plant is built for sessionUser, so its company permissions match the login the window
    // uses. Exceptions reaching the application are collected in errors, and each test can expect
    // the list to stay empty.
    void SetUp() override
    {
        BackendTest::SetUp();
        test::buildTracePlant(sessionUser());
        app = std::make_unique<ModuleApplication>();
        app->setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        // The lookup window gets the object name that the F3 test waits for with whenModal.
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
        F_PesquisaGlobal5->setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the lookup window first, then the application, then the
        // backend.
        delete F_PesquisaGlobal5;
        F_PesquisaGlobal5 = nullptr;
        app.reset();
        BackendTest::TearDown();
    }
    static int rows(QTableView* grid) { return grid->model()->rowCount(); }
    static QString cell(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    std::unique_ptr<ModuleApplication> app;
    QStringList errors;
};

} // namespace

TEST_P(TraceWindow, KeysRunTheTraceAndChangeItsDirection)
{
    TF_RastreioRastreabilidade w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The printed form AB-1234 is accepted. The eight rows are the four boxes of item 101 plus
    // 2001, 2002, 3001 and 4001, with 4001 last in column 1.
    QTest::keyClicks(w.edtCodigo, QStringLiteral("AB-1234"));
    QTest::keyClick(w.edtCodigo, Qt::Key_Return);
    EXPECT_EQ(rows(w.grdDetalhe), 8);
    EXPECT_EQ(cell(w.grdDetalhe, 7, 1), QStringLiteral("4001"));
    EXPECT_EQ(cell(w.grdResumo, 0, 0), QStringLiteral("TOTAL"));
    // Row 0 of the summary is the TOTAL row, and its column 2 holds the box count.
    EXPECT_EQ(cell(w.grdResumo, 0, 2), QStringLiteral("8"));
    EXPECT_TRUE(w.txtResultado->text().startsWith(QStringLiteral("8 caixas alcançadas")));

    // Back only, then forward only; Enter in the code field runs it again.
    struct
    {
        QString code;
        int downs;
        int rows;
        QString last;
    } cases[] = {{"RP0003", 1, 4, "4001"}, {"RP0001", 1, 4, "4001"}, {"AB1234", 0, 8, "4001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(w.cmbSentido, Qt::Key_Down);
        w.edtCodigo->setFocus();
        w.edtCodigo->clear();
        QTest::keyClicks(w.edtCodigo, c.code);
        QTest::keyClick(w.edtCodigo, Qt::Key_Return);
        EXPECT_EQ(rows(w.grdDetalhe), c.rows);
        EXPECT_EQ(cell(w.grdDetalhe, rows(w.grdDetalhe) - 1, 1), c.last);
    }
    // Two Down presses in all, starting from item 0, leave the combo on the forward direction.
    EXPECT_EQ(w.direction(), trace::Direction::Forward);

    // An empty code is refused with a warning and runs nothing.
    w.edtCodigo->clear();
    bool warned = false;
    // qt_msgbox is the object name of Qt's message box, which is answered with Return.
    whenModal(
        QStringLiteral("qt_msgbox"), [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
        &warned);
    // The 2 s single shot closes any modal still open, so a missing or stuck dialog fails the test
    // instead of hanging it.
    QTimer::singleShot(2000, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    QTest::keyClick(w.edtCodigo, Qt::Key_Return);
    // The grid still holds the previous eight rows, which shows the empty code ran no trace.
    EXPECT_EQ(rows(w.grdDetalhe), 8);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(TraceWindow, F3LooksUpACode)
{
    TF_RastreioRastreabilidade w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.edtCodigo->setFocus();
    bool ran = false;
    // An ASSERT inside the lambda returns only from the lambda. ran then stays false, and the
    // EXPECT after F3 reports it.
    whenModal(
        QStringLiteral("F_PesquisaGlobal5"),
        [](QWidget* d) {
            auto* search = d->findChild<QLineEdit*>(QStringLiteral("Word_Search"));
            ASSERT_TRUE(search);
            QTest::keyClicks(search, QStringLiteral("DV"));
            // The one code that starts so is chosen at once.
            QTest::keyClick(search, Qt::Key_Return);
        },
        &ran);
    // F3 in the code field opens the lookup window modally. The call returns once a code is
    // chosen, and the window then runs the trace for it, giving the single box 6001.
    QTest::keyClick(w.edtCodigo, Qt::Key_F3);
    EXPECT_TRUE(ran) << errors.join(u'\n').toStdString();
    EXPECT_EQ(w.edtCodigo->text(), QStringLiteral("DV0001"));
    ASSERT_EQ(rows(w.grdDetalhe), 1);
    EXPECT_EQ(cell(w.grdDetalhe, 0, 1), QStringLiteral("6001"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(TraceWindow, VisualizaAndExportar)
{
    TF_RastreioRastreabilidade w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClicks(w.edtCodigo, QStringLiteral("AB1234"));

    // Visualiza: the trace runs and its layout shows in the preview.
    bool previewed = false;
    QString status;
    whenModal(
        QStringLiteral("F_Preview"),
        [&](QWidget* p) {
            // The preview fills in asynchronously, so the loop polls up to 200 times at 10 ms for
            // a status label starting with "Página". It then closes the preview so the click
            // returns.
            for (int i = 0; i < 200 && status.isEmpty(); ++i) {
                QTest::qWait(10);
                if (auto* l = p->findChild<QLabel*>(QStringLiteral("L_Status"));
                    l && l->text().startsWith(QStringLiteral("Página")))
                    status = l->text();
            }
            p->close();
        },
        &previewed);
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    EXPECT_TRUE(previewed);
    EXPECT_EQ(status, QStringLiteral("Página 1 de 1"));
    EXPECT_EQ(rows(w.grdDetalhe), 8);

    // Exportar: the detail to the file the user names.
    QTemporaryDir dir;
    for (const char* name : {"rastreio.csv", "rastreio.xlsx"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Replacing exportPathChooser skips the file dialog. The two names give one CSV and one
        // XLSX file in the temporary folder.
        w.exportPathChooser = [path] { return path; };
        QTest::mouseClick(w.B_Exportar, Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(path)) << name;
    }
    QFile csv(dir.filePath(QStringLiteral("rastreio.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Lines end in CRLF, and SkipEmptyParts drops the empty piece after the last one. That leaves
    // a header plus eight rows: nine lines.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("NIVEL,ID_LOTE_ENTRADA,RASTREABILIDADE,")));
    // The last row is box 4001 at level 3. Its code prints as RP-0003 because table 4 belongs to
    // company 1, whose format applies.
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("3,4001,RP-0003,")));
    EXPECT_EQ(test::readXlsx(dir.filePath(QStringLiteral("rastreio.xlsx"))).rows(0).size(), 9);
    // Cancelling the file choice writes nothing.
    w.exportPathChooser = [] { return QString(); };
    QTest::mouseClick(w.B_Exportar, Qt::LeftButton);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(TraceWindow, CaptionsInThreeLanguages)
{
    // The captions are checked once, on the embedded backend only.
    if (isPostgres())
        GTEST_SKIP() << "captions do not depend on the backend";
    TF_RastreioRastreabilidade w;
    struct
    {
        int language;
        const char* title;
        const char* code;
        const char* both;
        const char* level;
    } cases[] = {{1, "Rastreamento de Lote", "Código Rastreabilidade", "Origem e destino", "Nível"},
                 {2, "Rastreo de Lote", "Código de Trazabilidad", "Origen y destino", "Nivel"},
                 {3, "Lot Trace", "Traceability Code", "Both", "Level"}};
    for (const auto& c : cases) {
        // Languages 1, 2 and 3 give the Portuguese, Spanish and English captions in the table
        // above. Item 0 of the direction combo is the both-directions entry, and column 0 of the
        // detail is the level.
        w.setLanguage(c.language);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(w.lblCodigo->text(), QString::fromUtf8(c.code));
        EXPECT_EQ(w.cmbSentido->itemText(0), QString::fromUtf8(c.both));
        EXPECT_EQ(w.grdDetalhe->model()->headerData(0, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.level));
    }
}

NORVA_BOTH_BACKENDS(TraceWindow);
