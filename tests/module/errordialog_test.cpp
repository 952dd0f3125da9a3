// The error dialog and the accounting inconsistency window as a host meets
// them: the module loaded with dlopen on each backend, errors raised by the
// server inside a window's handler, the modal windows driven with QTest on
// the offscreen platform.

#include "moduletestsupport.h"
#include "qtenvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <thread>

using namespace norva;
using namespace norva::test;

// These overloads make gtest print QString and QStringList values as readable text in failure
// messages; they sit in the global namespace, where lookup for Qt's types finds them.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

// A QApplication, since the module opens widgets and the tests read the clipboard.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment<QApplication>);

const QString kCtbMessage =
    QStringLiteral("ORA-20100: CTB_ONLINE - Existem inconsistências na contabilização on-line");

// Extracts a PDF's text with the pdftotext tool, which writes to standard output when given "-";
// waits up to 30 seconds and gives an empty string if the tool fails or is absent.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Screenshots and the printout are written beside the test executable, so they remain for
// inspection after the run.
QString screenshotPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// ------------------------------------------------------------- server faults

// What the company-permission routine, which the report window's company list
// calls for each company, does on the host's connection: nothing, raise a
// message, run the real validation of pending accounting inconsistencies,
// or sleep (so that the session can be ended mid-statement).
enum class Fault
{
    None,
    Raise,
    Validate,
    Sleep,
    // On PostgreSQL set writes a null mode for this value, so there the routine behaves as for
    // None.
    RemoveFolderAndRaise
};

// On the embedded backend the fault is kept in process memory and read by the SQL function on
// every call; folder is the database's location, taken from the host.
struct SqliteFaultState
{
    Fault fault = Fault::None;
    QByteArray message;
    QString folder;
};
// A single global state, reset by the ServerFaults constructor for each test.
SqliteFaultState g_sqliteFault;

// The embedded backend's norva__permissao_empresa: it returns 1 unless the fault raises an error;
// Sleep does nothing on this backend.
void sqlitePermission(sqlite3_context* ctx, int, sqlite3_value**)
{
    const SqliteFaultState& s = g_sqliteFault;
    switch (s.fault) {
    case Fault::None:
    case Fault::Sleep:
        break;
    case Fault::RemoveFolderAndRaise:
        QDir(s.folder).removeRecursively();
        // After the folder is removed, the same message is raised as for Raise.
        [[fallthrough]];
    case Fault::Raise:
        sqlite3_result_error(ctx, s.message.constData(), int(s.message.size()));
        return;
    // Runs the validation on the same connection from inside the callback; any error it reports
    // becomes this function's error, so the caller sees the validation's message.
    case Fault::Validate: {
        sqlite3* db = sqlite3_context_db_handle(ctx);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT norva_fis__pkg_inconsistencia_contabil__valida_contabilizacao()",
                           -1, &st, nullptr);
        const int rc = sqlite3_step(st);
        // The error text is taken before sqlite3_finalize, which can change the connection's error
        // state.
        const QByteArray error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        // Only SQLITE_ROW and SQLITE_DONE count as success; any other result code, including one
        // from a statement that failed to prepare, is passed on as the error.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_result_error(ctx, error.constData(), int(error.size()));
            return;
        }
        break;
    }
    }
    sqlite3_result_int(ctx, 1);
}

// Raises the message stored as the function's user data at registration.
void sqliteRaise(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto* message = static_cast<const QByteArray*>(sqlite3_user_data(ctx));
    sqlite3_result_error(ctx, message->constData(), int(message->size()));
}

// Returns SQL NULL, so a routine replaced by it does nothing.
void sqliteNothing(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_null(ctx);
}

// The host's control over the server's routines, on its own connection (the
// one the module adopts).
class ServerFaults
{
public:
    // On PostgreSQL creates the one-row table teste_falha, which norva.permissao_empresa reads on
    // every call, so a mode change is a plain update; on the embedded backend resets the global
    // state and registers sqlitePermission with one argument.
    explicit ServerFaults(HostSession& host) : m_host(host)
    {
        if (host.isPostgres()) {
            pg("create table norva.teste_falha (modo text, mensagem text)");
            pg("insert into norva.teste_falha values (null, null)");
            pg(R"(create or replace function norva.permissao_empresa(p_codigo_empresa numeric) returns integer
                  language plpgsql volatile as $$
                  declare f record;
                  begin
                    select modo, mensagem into f from norva.teste_falha;
                    if f.modo = 'raise' then raise exception using message = f.mensagem;
                    elsif f.modo = 'validate' then
                      perform norva_fis.pkg_inconsistencia_contabil__valida_contabilizacao();
                    elsif f.modo = 'sleep' then perform pg_sleep(60);
                    end if;
                    return 1;
                  end $$)");
        } else {
            g_sqliteFault = {};
            sqlite3_create_function_v2(lite(), "norva__permissao_empresa", 1, SQLITE_UTF8, nullptr,
                                       sqlitePermission, nullptr, nullptr, nullptr);
        }
    }

    // The new mode applies from the routine's next call; on PostgreSQL the message is bound as
    // parameter :1 of the update.
    void set(Fault fault, const QString& message = {})
    {
        if (m_host.isPostgres()) {
            const char* mode = fault == Fault::Raise      ? "'raise'"
                               : fault == Fault::Validate ? "'validate'"
                               : fault == Fault::Sleep    ? "'sleep'"
                                                          : "null";
            m_host.exec(QStringLiteral("update norva.teste_falha set modo = %1, mensagem = :1")
                            .arg(QLatin1String(mode)),
                        {message});
        } else {
            g_sqliteFault.fault = fault;
            g_sqliteFault.message = message.toUtf8();
            g_sqliteFault.folder = m_host.server();
        }
    }

    // Makes a routine of the server raise message. signature is PostgreSQL's
    // argument list and result; sqliteName and args the embedded function.
    void breakRoutine(const char* pgName, const char* pgArgs, const char* pgResult,
                      const char* sqliteName, int args, const QString& message)
    {
        if (m_host.isPostgres()) {
            QString m = message;
            // Single quotes are doubled because the message is placed inside a quoted literal in
            // the function's body.
            m.replace(u'\'', QLatin1String("''"));
            pg(QStringLiteral("create or replace function %1(%2) returns %3 language plpgsql as "
                              "$$ begin raise exception using message = '%4'; end $$")
                   .arg(QLatin1String(pgName), QLatin1String(pgArgs), QLatin1String(pgResult), m)
                   .toUtf8());
        } else {
            // The copy is owned by SQLite: the destructor lambda deletes it when the function is
            // replaced or the connection closes.
            auto* text = new QByteArray(message.toUtf8());
            sqlite3_create_function_v2(lite(), sqliteName, args, SQLITE_UTF8, text, sqliteRaise,
                                       nullptr, nullptr,
                                       [](void* p) { delete static_cast<QByteArray*>(p); });
        }
    }

    // Makes grava_inconsistencia record nothing.
    void idleGrava()
    {
        // Replaces grava_inconsistencia with a routine that records nothing, on either backend.
        if (m_host.isPostgres())
            pg("create or replace function "
               "norva_fis.pkg_inconsistencia_contabil__grava_inconsistencia() returns void "
               "language plpgsql as $$ begin end $$");
        else
            sqlite3_create_function_v2(
                lite(), "norva_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0,
                SQLITE_UTF8, nullptr, sqliteNothing, nullptr, nullptr, nullptr);
    }

private:
    // Runs a command through libpq on the host's own connection; any status but PGRES_COMMAND_OK
    // records a non-fatal failure with the server's message and the statement.
    void pg(const QByteArray& sql)
    {
        auto* conn = static_cast<PGconn*>(m_host.database().connection().nativeHandle());
        PGresult* r = PQexec(conn, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            ADD_FAILURE() << PQresultErrorMessage(r) << sql.constData();
        PQclear(r);
    }
    // Functions registered on this handle are seen by the module, since the module adopts the
    // host's connection.
    sqlite3* lite() { return static_cast<sqlite3*>(m_host.database().connection().nativeHandle()); }

    // A reference, so ServerFaults must not outlive the host; TearDown resets faults before host.
    HostSession& m_host;
};

// ------------------------------------------------------------- modal driver

struct Seen
{
    // Fields of one showing of a modal window: its object name, its class name, and the text it
    // displays, taken from a message box's text or from the Memo1 editor.
    QString objectName;
    QString className;
    QString text;
    bool othersVisible = false; // another module dialog was visible
};

// Records every modal window that comes up and closes it: a message box with
// its default button, the error dialog with "&OK", a window of the suite with
// "&Sair", any other window with Escape. onShown runs first, in an event of its own, so that it may
// open further modal windows (which this driver then handles too).
class ModalDriver : public QObject
{
public:
    // The timer fires every 10 ms through the event loop, so polling goes on while a modal
    // window's own loop runs.
    explicit ModalDriver(std::function<void(QWidget*)> onShown = {}) : m_onShown(std::move(onShown))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    QList<Seen> seen;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        // Windows deleted or hidden are dropped from the handled list, so a window shown again
        // later is recorded again.
        m_handled.removeIf([](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
        // A window already handled and still visible is skipped, so each showing is recorded once.
        if (!w || !w->isVisible() || m_handled.contains(QPointer<QWidget>(w)))
            return;
        m_handled << QPointer<QWidget>(w);
        Seen s{w->objectName(), QString::fromLatin1(w->metaObject()->className()), {}, false};
        if (auto* box = qobject_cast<QMessageBox*>(w))
            s.text = box->text();
        else if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
            s.text = memo->toPlainText();
        // othersVisible is set when another visible top-level widget has the same object name,
        // meaning a second copy of that window is up.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w && top->isVisible() && top->objectName() == w->objectName())
                s.othersVisible = true;
        seen << s;
        QPointer<QWidget> target(w);
        // The zero-delay timer lets poll return first; onShown may then open another modal window,
        // which this driver's timer keeps polling for inside that window's loop.
        QTimer::singleShot(0, this, [this, target] {
            if (target && m_onShown)
                m_onShown(target);
            if (target && target->isVisible())
                close(target);
            // The shared error dialog comes up again for the next error.
            m_handled.removeAll(target);
        });
    }

    // Picks how to dismiss by kind: a message box's default button or else its first button,
    // SpeedButton1 in the error dialog, B_Sair in the suite's windows, reject for a print dialog,
    // Escape otherwise.
    static void close(QWidget* w)
    {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* b = box->defaultButton();
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().front();
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (auto* sair = w->findChild<QAbstractButton*>(QStringLiteral("B_Sair"))) {
            QTest::mouseClick(sair, Qt::LeftButton);
        } else if (auto* d = qobject_cast<QDialog*>(w); d && qobject_cast<QPrintDialog*>(w)) {
            d->reject();
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
    }

    QTimer m_timer;
    QList<QPointer<QWidget>> m_handled;
    std::function<void(QWidget*)> m_onShown;
};

// --------------------------------------------------------------- the tests

class ErrorDialogTest : public ::testing::TestWithParam<db::BackendKind>
{
protected:
    // Creates company 7 and makes it current on the host's connection, installs the faults, then
    // loads the module and hands it that connection with dbSync, where 0 means success; the
    // faults' functions exist before the module adopts the connection.
    void SetUp() override
    {
        host = std::make_unique<HostSession>(GetParam());
        host->exec(QStringLiteral("insert into norva_fis.empresa (codigo_empresa, razao_social) "
                                  "values (7, 'Carnes Vitória')"));
        host->exec(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(7); END;"));
        faults = std::make_unique<ServerFaults>(*host);
        module = std::make_unique<LoadedModule>();
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
    }
    // Released in reverse order: the module first, so it no longer uses the connection, then
    // faults, which hold a reference to host, then host.
    void TearDown() override
    {
        module.reset();
        faults.reset();
        host.reset();
    }

    // Opens a report window, whose company list meets the fault.
    void openWindow() { EXPECT_EQ(module->report(0), 0) << module->lastError().toStdString(); }
    // Records a pending inconsistency for company 7 through the server routine; the document
    // number is "DOC-" followed by the key, and the date defaults to a fixed day.
    void registra(const QString& chave, const QString& especie, const QString& descricao,
                  const QDate& data = QDate(2024, 12, 13))
    {
        host->exec(QStringLiteral("BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL."
                                  "REGISTRA_INCONSISTENCIA(7, :1, :2, :3, 'DOC-' || :2, :4); END;"),
                   {QDateTime(data, QTime(0, 0)), chave, especie, descricao});
    }
    qlonglong count(const char* table)
    {
        return host->value(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toLongLong();
    }
    // Reads sMensagemTecnica from any top-level widget named F_Erro, shown or not, or returns a
    // marker text when none exists.
    QString technical() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_Erro"))
                return w->property("sMensagemTecnica").toString();
        return QStringLiteral("<no F_Erro>");
    }
    static QStringList objectNames(const QList<Seen>& seen)
    {
        QStringList names;
        // Message boxes by class: the plain box of a failure has no name of
        // the error dialog's.
        for (const Seen& s : seen)
            names << (s.objectName.isEmpty() || s.className == QLatin1String("QMessageBox")
                          ? s.className
                          : s.objectName);
        return names;
    }

    std::unique_ptr<HostSession> host;
    std::unique_ptr<ServerFaults> faults;
    std::unique_ptr<LoadedModule> module;
};

TEST_P(ErrorDialogTest, HandlerErrorIsShownInTheServersWordsAndCopiedWithItsTechnicalText)
{
    // A message row whose pattern matches the raised code: the dialog shows this text in place of
    // the server's words, while the technical text keeps the server's message.
    host->exec(QStringLiteral("insert into norva.erro_mensagem (id_erro_mensagem, prioridade, "
                              "padrao, texto) values (1, 1, 'ORA-20001', :1)"),
               {QStringLiteral("Cadastro incompleto.\nProcure o setor fiscal.")});
    faults->set(Fault::Raise, QStringLiteral("ORA-20001: falta a conta contábil"));
    QString clipboard;
    QRect geometry;
    bool frameless = false;
    // While F_Erro is up: records its geometry and frame flag, saves a screenshot, and triggers
    // the copy action so the clipboard can be checked.
    ModalDriver driver([&](QWidget* w) {
        if (w->objectName() != QLatin1String("F_Erro"))
            return;
        geometry = w->geometry();
        frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
        w->grab().save(screenshotPath(QStringLiteral("F_Erro.png")));
        w->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))->trigger();
        clipboard = QApplication::clipboard()->text();
    });
    openWindow();

    ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("F_Erro")});
    EXPECT_EQ(driver.seen[0].text, QStringLiteral("Cadastro incompleto.\nProcure o setor fiscal."));
    EXPECT_EQ(technical(), QStringLiteral("ORA-20001: falta a conta contábil"));
    EXPECT_TRUE(frameless);
    EXPECT_EQ(geometry.size(), QSize(479, 208));
    // Six lines: header, the two displayed lines, an empty line, the
    // technical header and the technical text, each ended by CR LF.
    EXPECT_EQ(clipboard, QStringLiteral("****** Mensagem Exibida ******\r\n"
                                        "Cadastro incompleto.\r\n"
                                        "Procure o setor fiscal.\r\n"
                                        "\r\n"
                                        "****** Mensagem Técnica ******\r\n"
                                        "ORA-20001: falta a conta contábil\r\n"));
    // The window whose handler failed stays open.
    EXPECT_EQ(visibleReportWindows(), 1);
}

TEST_P(ErrorDialogTest, AccountingInconsistenciesAreListedPrintedAndCleared)
{
    // The description is longer than 250 characters, so the grid must cut it at 250 while the
    // printout shows all of it.
    const QString longa = QStringLiteral("Conta contábil não encontrada para o histórico ") +
                          QString(230, u'x') + QStringLiteral(" FIM-DA-DESCRICAO");
    ASSERT_GT(longa.size(), 250);
    registra(QStringLiteral("102"), QStringLiteral("NF-e"), longa, QDate(2024, 12, 14));
    registra(QStringLiteral("101"), QStringLiteral("CT-e"),
             QStringLiteral("Centro de custo inativo"), QDate(2024, 12, 13));
    // The permission routine now runs the real validation, which finds the pending rows, so the
    // module shows the inconsistency list instead of the error dialog.
    faults->set(Fault::Validate);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("inconsistencias.pdf"));
    QStringList headers;
    QList<int> widths;
    QString footer, firstChave, gridDescription, empresa, periodo, title;
    const QString today = host->value(QStringLiteral("select to_char(sysdate, 'DD/MM/YYYY') "
                                                     "from dual"))
                              .toString();
    // Handles two windows: the print dialog, where it types the PDF path and accepts, and the list
    // window, where it reads columns, widths, footer and captions before clicking B_Imprime, which
    // opens that print dialog.
    ModalDriver driver([&](QWidget* w) {
        if (auto* print = qobject_cast<QPrintDialog*>(w)) {
            // The file that "Print to File (PDF)" writes, as a user types it.
            auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_TRUE(file);
            file->setText(pdf);
            print->accept();
            return;
        }
        if (w->objectName() != QLatin1String("F_ProcessarContabilizacaoInconsistencia"))
            return;
        title = w->windowTitle();
        auto* grid = w->findChild<QTableView*>(QStringLiteral("cxGrid1DBTableView1"));
        QAbstractItemModel* model = grid->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            headers << model->headerData(c, Qt::Horizontal).toString();
            widths << grid->horizontalHeader()->sectionSize(c);
        }
        firstChave = model->index(0, 2).data().toString();
        gridDescription = model->index(1, 5).data().toString();
        footer = w->findChild<QLabel*>(QStringLiteral("cxGrid1DBTableView1CODIGO_EMPRESA_Footer"))
                     ->text();
        empresa = w->property("sEmpresaContabil").toString();
        periodo = w->property("sPeriodoContabil").toString();
        w->grab().save(
            screenshotPath(QStringLiteral("F_ProcessarContabilizacaoInconsistencia.png")));
        QTest::mouseClick(w->findChild<QAbstractButton*>(QStringLiteral("B_Imprime")),
                          Qt::LeftButton);
    });
    openWindow();

    // Never the error dialog: the list, and the print dialog over it.
    EXPECT_EQ(objectNames(driver.seen),
              (QStringList{QStringLiteral("F_ProcessarContabilizacaoInconsistencia"),
                           QStringLiteral("QPrintDialog")}));
    EXPECT_EQ(title, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(headers,
              (QStringList{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"}));
    // Only the first five widths are compared; the description column's width is not checked.
    EXPECT_EQ(widths.mid(0, 5), (QList<int>{76, 74, 69, 126, 146}));
    EXPECT_EQ(footer, QStringLiteral("Total:2"));
    EXPECT_EQ(firstChave, QStringLiteral("101")); // ordered by date
    EXPECT_EQ(gridDescription, longa.left(250));
    EXPECT_EQ(empresa, QStringLiteral("CARNES VITóRIA"));
    EXPECT_EQ(periodo, today + QStringLiteral(" a ") + today);

    // Both lists are empty afterwards, and the window is gone.
    EXPECT_EQ(count("norva_fis.inconsistencia_pendente"), 0);
    EXPECT_EQ(count("norva_fis.inconsistencia_contabilizacao"), 0);
    // The wait lets the list window finish closing before the top-level widgets are searched for
    // it.
    QTest::qWait(50);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));

    // The printout: header, both rows, the whole long description, footer.
    QFile::remove(screenshotPath(QStringLiteral("Relatorio.pdf")));
    QFile::copy(pdf, screenshotPath(QStringLiteral("Relatorio.pdf")));
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "no PDF printed";
    for (const char* expected :
         {"Relação Inconsistências Contabilização", "Empresa:", "CARNES VITóRIA",
          "Período:", "Espécie", "Documento", "Descrição", "13/12/2024", "14/12/2024",
          "Centro de custo inativo", "Norva - Sistemas Corporativos - RB", "Emissão:", "Pag.:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_TRUE(text.contains(today + QStringLiteral(" a ") + today)) << text.toStdString();
    QString flat = text;
    // Whitespace is removed on both sides because pdftotext breaks the long description across
    // lines.
    flat.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(flat.contains(QString(longa).remove(u' '))) << text.toStdString();
}

TEST_P(ErrorDialogTest, MarkerWithoutInconsistencyRowsShowsNothingButStillClears)
{
    // The server recorded nothing, yet something is pending: only the
    // clean-up can clear it.
    faults->idleGrava();
    // A pending row exists but the idle grava records nothing, so no window appears, yet the
    // pending row is still removed.
    registra(QStringLiteral("1"), QStringLiteral("NF-e"), QStringLiteral("pendente"));
    faults->set(Fault::Validate);
    ModalDriver driver;
    openWindow();
    EXPECT_TRUE(driver.seen.isEmpty()) << objectNames(driver.seen).join(u',').toStdString();
    EXPECT_EQ(count("norva_fis.inconsistencia_pendente"), 0);
}

TEST_P(ErrorDialogTest, LowerCaseMarkerIsAnOrdinaryError)
{
    // The marker in lower case does not match, so the message goes to F_Erro unchanged.
    faults->set(Fault::Raise, QStringLiteral("ORA-20100: ctb_online - contabilização"));
    ModalDriver driver;
    openWindow();
    ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("F_Erro")});
    EXPECT_EQ(driver.seen[0].text, QStringLiteral("ORA-20100: ctb_online - contabilização"));
}

TEST_P(ErrorDialogTest, FailuresOfTheStepsLeaveTheHandlerAsTheRulesSay)
{
    registra(QStringLiteral("1"), QStringLiteral("NF-e"), QStringLiteral("pendente"));

    // The translation fails: no dialog; the failure is shown plainly, and the
    // technical text is the new error's.
    faults->breakRoutine("norva.pkg_erro__mensagem_erro", "msg text", "text",
                         "norva__pkg_erro__mensagem_erro", 1,
                         QStringLiteral("ORA-06508: tradução indisponível"));
    faults->set(Fault::Raise, QStringLiteral("ORA-20001: erro original"));
    {
        ModalDriver driver;
        openWindow();
        ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("QMessageBox")});
        EXPECT_TRUE(driver.seen[0].text.contains(QStringLiteral("tradução indisponível")))
            << driver.seen[0].text.toStdString();
        // technical still finds F_Erro among the top-level widgets even though only the plain box
        // was shown, and it holds the original error.
        EXPECT_EQ(technical(), QStringLiteral("ORA-20001: erro original"));
    }

    // The window fails after grava_inconsistencia (its company caption cannot
    // be read): the lists are cleared all the same, then the failure shows.
    faults->breakRoutine("norva.pkg_norva__get_empresa", "", "bigint",
                         "norva__pkg_norva__get_empresa", 0,
                         QStringLiteral("ORA-20300: empresa indisponível"));
    faults->set(Fault::Validate);
    {
        ModalDriver driver;
        openWindow();
        ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("QMessageBox")});
        EXPECT_TRUE(driver.seen[0].text.contains(QStringLiteral("empresa indisponível")))
            << driver.seen[0].text.toStdString();
        EXPECT_EQ(count("norva_fis.inconsistencia_pendente"), 0);
        EXPECT_EQ(count("norva_fis.inconsistencia_contabilizacao"), 0);
    }

    // grava_inconsistencia fails: nothing else runs, the pending rows stay.
    registra(QStringLiteral("2"), QStringLiteral("NF-e"), QStringLiteral("pendente"));
    faults->breakRoutine("norva_fis.pkg_inconsistencia_contabil__grava_inconsistencia", "", "void",
                         "norva_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0,
                         QStringLiteral("ORA-20200: gravação recusada"));
    {
        ModalDriver driver;
        openWindow();
        ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("QMessageBox")});
        EXPECT_TRUE(driver.seen[0].text.contains(QStringLiteral("gravação recusada")))
            << driver.seen[0].text.toStdString();
        EXPECT_EQ(count("norva_fis.inconsistencia_pendente"), 1);
    }
}

TEST_P(ErrorDialogTest, ErrorsInARowAndWhileTheDialogIsShownAreEachShownOnce)
{
    faults->set(Fault::Raise, QStringLiteral("ORA-20001: primeiro"));
    {
        ModalDriver driver;
        openWindow();
        // The second error comes after the first dialog has closed; each is shown once, in order.
        faults->set(Fault::Raise, QStringLiteral("ORA-20001: segundo"));
        openWindow();
        ASSERT_EQ(driver.seen.size(), 2);
        EXPECT_EQ(driver.seen[0].text, QStringLiteral("ORA-20001: primeiro"));
        EXPECT_EQ(driver.seen[1].text, QStringLiteral("ORA-20001: segundo"));
    }

    // A window opened while the dialog is up fails too: its error waits for
    // the dialog to close and is shown after it, never inside it.
    WarningLog log;
    faults->set(Fault::Raise, QStringLiteral("ORA-20001: terceiro"));
    bool opened = false;
    int queuedMeanwhile = -1;
    // While the first F_Erro is up, another report window is opened and fails; its error must be
    // queued (queuedErrors is 1) and shown after the dialog closes.
    ModalDriver driver([&](QWidget* w) {
        if (opened || w->objectName() != QLatin1String("F_Erro"))
            return;
        opened = true;
        faults->set(Fault::Raise, QStringLiteral("ORA-20001: quarto"));
        EXPECT_EQ(module->report(0), 0) << module->lastError().toStdString();
        queuedMeanwhile = w->property("queuedErrors").toInt();
    });
    openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.seen.size() == 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(driver.seen.size(), 2);
    EXPECT_EQ(queuedMeanwhile, 1);
    EXPECT_EQ(driver.seen[0].text, QStringLiteral("ORA-20001: terceiro"));
    EXPECT_EQ(driver.seen[1].text, QStringLiteral("ORA-20001: quarto"));
    // WarningLog collects Qt's warnings; no "Recursive" warning means the dialog was not
    // re-entered.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Recursive")).size(), 0);
    // All four report windows opened in this test, two before and two here, stay open after their
    // errors.
    EXPECT_EQ(visibleReportWindows(), 4);
}

TEST_P(ErrorDialogTest, SecretsNeverReachTheDialogOrTheClipboard)
{
    const QString role = QStringLiteral("Q7W1ZK4D9M2B8X5C3V6N0P1L7R4TY");
    // The role text is placed both in this variable and in the raised message, and every output
    // below must lack it, as must the password inside the connection URI, which must appear masked
    // as ****.
    qputenv("NORVA_SESSION_ROLE_PASSWORD", role.toUtf8());
    // The destructor removes the variable on every exit from the test.
    struct Clear
    {
        ~Clear() { qunsetenv("NORVA_SESSION_ROLE_PASSWORD"); }
    } clear;
    faults->set(Fault::Raise, QStringLiteral("ORA-28000: papel %1 recusado em "
                                             "postgresql://norva:Segredo-42@db:5432/norva")
                                  .arg(role));
    QString clipboard;
    ModalDriver driver([&](QWidget* w) {
        if (auto* a = w->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))) {
            a->trigger();
            clipboard = QApplication::clipboard()->text();
        }
    });
    openWindow();
    ASSERT_EQ(driver.seen.size(), 1);
    for (const QString& shown : {driver.seen[0].text, technical(), clipboard}) {
        EXPECT_FALSE(shown.contains(role)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Segredo-42"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("postgresql://norva:****@db")))
            << shown.toStdString();
    }
}

TEST_P(ErrorDialogTest, LostDatabaseEndsInTheDialogWithoutCrashOrHang)
{
    if (host->isPostgres()) {
        // The session is ended from an administrator's connection while the
        // window's statement runs.
        const qlonglong pid =
            host->value(QStringLiteral("select pg_backend_pid() from dual")).toLongLong();
        faults->set(Fault::Sleep);
        const QByteArray admin = qgetenv("NORVA_TEST_PG_URI");
        std::atomic<bool> ended{false};
        // Polls every 10 ms, up to 1500 times, and ends the session only while it waits in
        // pg_sleep, so the loss happens during the window's statement rather than before it.
        std::thread killer([&] {
            PGconn* c = PQconnectdb(admin.constData());
            const QByteArray sql = "select pg_terminate_backend(pid) from pg_stat_activity "
                                   "where pid = " +
                                   QByteArray::number(pid) + " and wait_event = 'PgSleep'";
            for (int i = 0; i < 1500 && !ended; ++i) {
                PGresult* r = PQexec(c, sql.constData());
                if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 &&
                    PQgetvalue(r, 0, 0)[0] == 't')
                    ended = true;
                PQclear(r);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            PQfinish(c);
        });
        ModalDriver driver;
        openWindow();
        // Joined before the checks, so ended reflects the thread's outcome.
        killer.join();
        ASSERT_TRUE(ended);
        ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("F_Erro")});
        EXPECT_TRUE(driver.seen[0].text.startsWith(QStringLiteral("A conexão com o banco de "
                                                                  "dados foi perdida")))
            << driver.seen[0].text.toStdString();
        EXPECT_FALSE(technical().isEmpty());
        // Further calls fail cleanly.
        EXPECT_EQ(module->report(0), 1);
        EXPECT_FALSE(module->lastError().isEmpty());
    } else {
        // The embedded database's folder goes while the window's statement
        // runs; the files still open keep answering, and the error that
        // follows is shown like any other.
        faults->set(Fault::RemoveFolderAndRaise, QStringLiteral("ORA-20001: pasta removida"));
        ModalDriver driver;
        openWindow();
        ASSERT_FALSE(QDir(host->server()).exists());
        ASSERT_EQ(objectNames(driver.seen), QStringList{QStringLiteral("F_Erro")});
        EXPECT_EQ(driver.seen[0].text, QStringLiteral("ORA-20001: pasta removida"));
    }
}

NORVA_BOTH_BACKENDS(ErrorDialogTest);

} // namespace
