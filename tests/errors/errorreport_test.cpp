// The error dialog's decisions as plain code (which way an error goes, the
// clipboard text, the masking of secrets, lost connections, the order of
// errors that arrive together), the silent abort, and the printout's
// template run over rows in memory.

#include "abort.h"
#include "database.h"
#include "errorreport.h"
#include "errors.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "pagerenderer.h"
#include "qtenvironment.h"
#include "query.h"
#include "relatorioinconsistencia.h"
#include "testsupport.h"
#include "tf_erro.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::errors;

namespace {

// Registers, during static initialisation, an environment that creates the QApplication that the
// widget tests need. The pointer is kept only so that the call runs.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

// pathFor looks for the marker anywhere in the text, even inside other letters, and compares case
// by case. Any other case of the marker, and the empty message, fall to the translated path.
TEST(ErrorReport, TheMarkerDecidesThePathCaseSensitively)
{
    struct Case
    {
        const char* message;
        ErrorPath path;
    };
    const Case cases[] = {
        {"ORA-20100: CTB_ONLINE - Existem inconsistências", ErrorPath::Inconsistencies},
        {"CTB_ONLINE", ErrorPath::Inconsistencies},
        {"erro xCTB_ONLINEx no meio", ErrorPath::Inconsistencies},
        {"ORA-20100: ctb_online - minúsculas", ErrorPath::Translated},
        {"ORA-20100: Ctb_Online", ErrorPath::Translated},
        {"", ErrorPath::Translated},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathFor(QString::fromUtf8(c.message)), c.path) << c.message;
}

TEST(ErrorReport, StatementsAreJoinedWithoutSeparators)
{
    // The expected strings pin the exact text sent to the server, including the double space after
    // BEGIN and the missing separator before END.
    EXPECT_EQ(gravaInconsistenciaSql(),
              "BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    EXPECT_EQ(zeraInconsistenciaSql(),
              "BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
              "NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ(mensagemErroSql(), "select norva.pkg_erro.mensagem_erro(:1) mensagem from dual");
}

// The clipboard text is a header, the displayed text, a blank line, a second header and the
// technical text, and every line ends with CRLF.
TEST(ErrorReport, ClipboardHoldsFiveLinesEndedByCrLf)
{
    EXPECT_EQ(clipboardText("Uma linha", "ORA-1: x"),
              "****** Mensagem Exibida ******\r\nUma linha\r\n\r\n"
              "****** Mensagem Técnica ******\r\nORA-1: x\r\n");
    // Two displayed lines (any line break) give six lines.
    for (const char* displayed : {"A\nB", "A\r\nB", "A\rB"}) {
        // LF, CRLF and a bare CR in the displayed text all become CRLF. Splitting on CRLF leaves a
        // final empty element, produced by the last terminator.
        const QString text = clipboardText(QString::fromLatin1(displayed), "T");
        EXPECT_EQ(text.split("\r\n"), (QStringList{"****** Mensagem Exibida ******", "A", "B", "",
                                                   "****** Mensagem Técnica ******", "T", ""}))
            << displayed;
        // Matches an LF without a CR before it, or a CR without an LF after it. Neither may remain
        // in the text.
        EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n|\r[^\n]")));
    }
}

TEST(ErrorReport, SecretsAreMasked)
{
    // Long known values are replaced wherever they appear. "abc" is short, so it is left to the
    // patterns, and "abcdef" must stay unchanged.
    const QStringList known{"Q7W1ZK4D9M2B8X5C3V6N0P1L7R4TY", "abc", ""};
    struct Case
    {
        const char* text;
        const char* masked;
    };
    // Key names match in any case. A value ends at whitespace, ";" or a line break, and a URL
    // password ends at "@". A quoted value is masked whole, quotes included: "'a b c'" becomes
    // "****". A URL without a user and password is left alone.
    const Case cases[] = {
        {"papel recusado: Q7W1ZK4D9M2B8X5C3V6N0P1L7R4TY", "papel recusado: ****"},
        {"falha em postgresql://norva:s3cr3t@db:5432/x",
         "falha em postgresql://norva:****@db:5432/x"},
        {"host=db password=s3cr3t user=norva", "host=db password=**** user=norva"},
        {"PASSWORD = 'a b c' e mais", "PASSWORD = **** e mais"},
        {"PASSWORD=segredo\r\nUSER NAME=x", "PASSWORD=****\r\nUSER NAME=x"},
        {"senha=1234;", "senha=****;"},
        {"SET ROLE norva_sessao IDENTIFIED BY \"XYZ\"", "SET ROLE norva_sessao IDENTIFIED BY ****"},
        {"set role r identified by segredo;", "set role r identified by ****;"},
        // Short known values are left to the patterns, so words stay whole.
        {"abcdef sem segredo", "abcdef sem segredo"},
        {"postgresql://db/x sem senha", "postgresql://db/x sem senha"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskSecrets(QString::fromUtf8(c.text), known), QString::fromUtf8(c.masked))
            << c.text;
}

TEST(ErrorReport, LostConnectionsAreRecognisedByCode)
{
    struct Case
    {
        const char* code;
        bool lost;
    };
    // Only the listed codes count as lost. Numeric codes such as "1" and "19", the NVDB-prefixed
    // code and the empty code do not.
    const Case cases[] = {
        {"08006", true}, {"08003", true},       {"08001", true},  {"57P01", true},  {"57P02", true},
        {"57P03", true}, {"1032", true},        {"14", true},     {"270", true},    {"10", true},
        {"3850", true},  {"23505", false},      {"22026", false}, {"P0001", false}, {"1", false},
        {"19", false},   {"NVDB-LIBPQ", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isConnectionLost(QString::fromLatin1(c.code), {}), c.lost) << c.code;
    // Every ConnectionError counts as lost, whatever its code. A StatementError depends on its
    // code, and a std::runtime_error never counts.
    EXPECT_TRUE(isConnectionLost(db::ConnectionError("sem conexão", "NVDB-X")));
    EXPECT_FALSE(isConnectionLost(db::StatementError("ORA-1", "P0001")));
    EXPECT_FALSE(isConnectionLost(std::runtime_error("x")));
}

TEST(ErrorReport, FailuresAUserCanMeetHaveAKind)
{
    struct Case
    {
        const char* code;
        const char* message;
        ErrorKind kind;
    };
    // The code and the message together decide the kind. The same readonly message is MissingFile
    // under 1032 and NoPermission under 8. 08001 is WrongPassword when its message mentions
    // password authentication and ConnectionLost otherwise. P0001 is WrongPassword only for the
    // ORA-01979 text.
    const Case cases[] = {
        // The embedded database's files (SQLite's extended result codes).
        {"11", "database disk image is malformed", ErrorKind::DamagedFile},
        {"779", "database disk image is malformed", ErrorKind::DamagedFile},
        {"26", "file is not a database", ErrorKind::DamagedFile},
        {"14", "unable to open database file", ErrorKind::MissingFile},
        {"1032", "attempt to write a readonly database", ErrorKind::MissingFile},
        {"NVDB-NOTFOUND", "Pasta do banco de dados não encontrada: x", ErrorKind::MissingFile},
        {"NVDB-INCOMPLETE", "A pasta x não contém um banco de dados completo",
         ErrorKind::MissingFile},
        {"8", "attempt to write a readonly database", ErrorKind::NoPermission},
        {"3", "access permission denied", ErrorKind::NoPermission},
        {"23", "authorization denied", ErrorKind::NoPermission},
        {"10", "disk I/O error", ErrorKind::ConnectionLost},
        // The server.
        {"42501", "permission denied for table familia", ErrorKind::NoPermission},
        {"28P01", "password authentication failed for user \"x\"", ErrorKind::WrongPassword},
        {"08001", "connection to server failed: FATAL: password authentication failed",
         ErrorKind::WrongPassword},
        {"P0001", "ORA-01979: senha ausente ou inválida para o papel", ErrorKind::WrongPassword},
        {"08006", "server closed the connection unexpectedly", ErrorKind::ConnectionLost},
        {"57P01", "terminating connection due to administrator command", ErrorKind::ConnectionLost},
        {"08001", "could not connect to server: Connection refused", ErrorKind::ConnectionLost},
        // Ordinary errors keep the server's words.
        {"23505", "duplicate key value", ErrorKind::Other},
        {"P0001", "ORA-20001: regra violada", ErrorKind::Other},
        {"19", "UNIQUE constraint failed", ErrorKind::Other},
        {"", "", ErrorKind::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindOf(QString::fromLatin1(c.code), QString::fromUtf8(c.message)), c.kind)
            << c.code << " " << c.message;
    EXPECT_EQ(kindOf(db::ConnectionError("sem conexão", "NVDB-X")), ErrorKind::ConnectionLost);
    EXPECT_EQ(kindOf(db::StatementError("malformed", "11")), ErrorKind::DamagedFile);
    // Only database errors are classified: the same text in a std::runtime_error stays Other.
    EXPECT_EQ(kindOf(std::runtime_error("database disk image is malformed")), ErrorKind::Other);

    // Each kind reads in the three languages, with what to do.
    for (ErrorKind k : {ErrorKind::DamagedFile, ErrorKind::MissingFile, ErrorKind::NoPermission,
                        ErrorKind::ConnectionLost, ErrorKind::WrongPassword}) {
        // Languages 1, 2 and 3 are Portuguese, Spanish and English, following the variable names.
        // Each text contains a line break, and no two of them are equal.
        const QString pt = kindText(k, 1);
        const QString es = kindText(k, 2);
        const QString en = kindText(k, 3);
        EXPECT_TRUE(pt.contains(u'\n') && es.contains(u'\n') && en.contains(u'\n')) << int(k);
        EXPECT_NE(pt, es);
        EXPECT_NE(pt, en);
        EXPECT_NE(es, en);
    }
    EXPECT_EQ(kindText(ErrorKind::ConnectionLost, 1), conexaoPerdidaTexto());
    // Other has no text of its own, so the server's words are the ones shown.
    EXPECT_TRUE(kindText(ErrorKind::Other, 2).isEmpty());
}

TEST(ErrorDialog, ADamagedFileReadsInTheSessionsLanguageWithTheServersTextKept)
{
    // A real embedded database whose file is damaged.
    test::SqliteFolder folder(true);
    {
        // Overwrites the file from offset 100, just past SQLite's header, with 8192 bytes. The
        // file still opens as a database, but reading it fails with a damaged-file error.
        QFile f(QDir(folder.path()).filePath(QStringLiteral("NORVA_PCP.db")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(100));
        ASSERT_GT(f.write(QByteArray(8192, '\x5a')), 0);
    }
    db::Database database;
    // "Data_Base" is the connection name that the translation looks up.
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams(
        {QStringLiteral("SERVER NAME=") + folder.path(), QStringLiteral("USER NAME=NORVA")});
    // The exception is kept so that it can be raised again through the application once per
    // language.
    std::exception_ptr failure;
    QString serverText;
    try {
        database.open();
        db::Query q;
        q.setSqlText(QStringLiteral("SELECT COUNT(*) FROM NORVA_PCP.FAMILIA"));
        q.open();
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(kindOf(e), ErrorKind::DamagedFile)
            << e.code().toStdString() << " " << e.message().toStdString();
        serverText = e.message();
        failure = std::current_exception();
    }
    // If the damaged file could be read, the rest of the test has nothing to check.
    ASSERT_TRUE(failure) << "the damaged file was read";

    LangDispatcher dispatcher;
    // The message dialogs take their active language from this dispatcher. It is reset at the end
    // so that later tests do not use a destroyed object.
    setMsgDlgDispatcher(&dispatcher);
    ModuleApplication app;
    TF_Erro dialog;
    app.setExceptionHandler(
        [&](QObject* sender, const std::exception& e) { dialog.Translate(sender, e); });
    struct Seen
    {
        QString title, memo, copy;
    };
    for (int language : {2, 3, 1}) {
        dispatcher.setActiveLanguage(language);
        Seen seen;
        // The zero-delay timer runs once the dialog's event loop spins. It records what is shown
        // and clicks SpeedButton1, which closes the dialog and lets handleException return.
        QTimer::singleShot(0, &dialog, [&] {
            seen = {dialog.windowTitle(), dialog.Memo1->toPlainText(),
                    dialog.Copiarinformaestcnicas1->text()};
            dialog.SpeedButton1->click();
        });
        app.handleException(nullptr, failure);
        // The text shown to the user comes from the kind, in the active language, while the
        // technical text keeps SQLite's own message.
        EXPECT_EQ(seen.memo, kindText(ErrorKind::DamagedFile, language));
        EXPECT_EQ(seen.title, errorDialogTexts(language).title);
        EXPECT_EQ(seen.copy, errorDialogTexts(language).copy);
        // SQLite's own words may not say "damaged"; they stay as the technical text.
        EXPECT_EQ(dialog.sMensagemTecnica, serverText);
    }
    EXPECT_EQ(errorDialogTexts(2).title, "Mensaje");
    EXPECT_EQ(errorDialogTexts(3).copy, "Copy technical details");
    setMsgDlgDispatcher(nullptr);
}

TEST(ErrorReport, ErrorsWaitForTheDialogAndForTheInconsistencyList)
{
    ErrorSequencer s;
    // The sequencer decides only from the path and its own state. Both kinds of error may run at
    // once while nothing else is going on.
    const PendingError ordinary{"a", ErrorPath::Translated, false};
    const PendingError accounting{"b", ErrorPath::Inconsistencies, false};
    EXPECT_TRUE(s.canRunNow(ordinary));
    EXPECT_TRUE(s.canRunNow(accounting));

    // While the dialog is shown nothing runs; the queue keeps the order.
    s.setDialogShown(true);
    EXPECT_FALSE(s.canRunNow(ordinary));
    ASSERT_TRUE(s.enqueue({"1", ErrorPath::Translated, false}));
    ASSERT_TRUE(s.enqueue({"2", ErrorPath::Inconsistencies, false}));
    ASSERT_TRUE(s.enqueue({"3", ErrorPath::Translated, false}));
    // takeRunnable gives nothing while the dialog is shown, but the three errors stay queued.
    EXPECT_FALSE(s.takeRunnable());
    s.setDialogShown(false);

    // While the list is handled, ordinary errors run over it but a second
    // list waits, and those behind it too.
    s.enterInconsistencies();
    EXPECT_TRUE(s.canRunNow(ordinary));
    EXPECT_FALSE(s.canRunNow(accounting));
    // The queue is first in, first out, and its head blocks the rest. "1" runs during the list,
    // "2" waits because it is a second list, and "3" waits behind it even though it is ordinary.
    EXPECT_EQ(s.takeRunnable()->message, "1");
    EXPECT_FALSE(s.takeRunnable());
    s.leaveInconsistencies();
    EXPECT_EQ(s.takeRunnable()->message, "2");
    EXPECT_EQ(s.takeRunnable()->message, "3");
    EXPECT_FALSE(s.takeRunnable());

    // The queue is bounded; the caller reports what does not fit.
    s.setDialogShown(true);
    // enqueue returns false once kMaxQueued errors are waiting, and the refused error is not
    // counted.
    for (int i = 0; i < ErrorSequencer::kMaxQueued; ++i)
        ASSERT_TRUE(s.enqueue(ordinary));
    EXPECT_FALSE(s.enqueue(ordinary));
    EXPECT_EQ(s.queued(), ErrorSequencer::kMaxQueued);
}

TEST(ErrorDialog, SilentAbortReachesNeitherTheDialogNorTheTranslation)
{
    QStringList shown;
    // The static hook receives any text shown without the dialog. Recording it proves that the
    // silent abort shows nothing at all.
    ModuleApplication::setDefaultDisplay([&](const QString& t) { shown << t; });
    ModuleApplication app;
    TF_Erro dialog;
    int translated = 0;
    app.setExceptionHandler([&](QObject* sender, const std::exception& e) {
        ++translated;
        dialog.Translate(sender, e);
    });
    // No connection "Data_Base" exists: any translation would fail loudly.
    ModuleApplication::guard(nullptr, [] { abortSilently(); });
    // Runs pending events, so that any deferred reporting would have happened before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(translated, 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.sMensagemTecnica.isEmpty());

    // Without any connection the translation cannot run: the dialog says the
    // database cannot be reached, and keeps the error's text as technical.
    QString memo;
    // Installed before guard so that it fires inside the dialog's event loop and closes the
    // dialog.
    QTimer::singleShot(0, &dialog, [&] {
        memo = dialog.Memo1->toPlainText();
        dialog.SpeedButton1->click();
    });
    ModuleApplication::guard(nullptr, [] { throw std::runtime_error("ORA-1: x"); });
    EXPECT_EQ(translated, 1);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(memo, conexaoPerdidaTexto());
    // The error's own text comes first, followed by a line break and further lines.
    EXPECT_TRUE(dialog.sMensagemTecnica.startsWith("ORA-1: x\n"))
        << dialog.sMensagemTecnica.toStdString();
    EXPECT_FALSE(dialog.isVisible());
    // The hook is static, so it is cleared here so that it does not affect later tests.
    ModuleApplication::setDefaultDisplay({});
}

TEST(ErrorDialog, ArtworkHasTheDialogsSizes)
{
    // The artwork and the widget geometry are fixed in pixels, so the text areas line up with the
    // background.
    EXPECT_EQ(TF_Erro::backgroundArtwork().size(), QSize(479, 208));
    EXPECT_EQ(TF_Erro::iconArtwork().size(), QSize(53, 57));
    TF_Erro dialog;
    EXPECT_EQ(dialog.Memo1->geometry(), QRect(159, 71, 305, 90));
    EXPECT_EQ(dialog.SpeedButton1->geometry(), QRect(270, 169, 100, 25));
    EXPECT_EQ(dialog.Image2->geometry(), QRect(164, 14, 53, 57));
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
    // Return triggers Fechar1, so the dialog closes from the keyboard.
    EXPECT_EQ(dialog.Fechar1->shortcut(), QKeySequence(Qt::Key_Return));
}

TEST(Relatorio, DescriptionPrintsWholeAndThePageHasHeaderAndFooter)
{
    RelatorioInconsistencia r;
    const auto& page = r.report().pageSetup();
    EXPECT_EQ(page.orientation, QPageLayout::Portrait);
    EXPECT_EQ(page.paper, QPageSize::A4);
    EXPECT_DOUBLE_EQ(page.marginLeft, 6.35);
    EXPECT_DOUBLE_EQ(page.marginRight, 6.35);
    EXPECT_DOUBLE_EQ(page.marginTop, 6.35);
    EXPECT_DOUBLE_EQ(page.marginBottom, 19.05);
    // Both labels show "-" until they are set.
    EXPECT_EQ(r.pplbEmpresa()->text(), "-");
    EXPECT_EQ(r.pplbPeriodo()->text(), "-");

    engine::TableDataSource rows(
        {"CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO", "DESCRICAO"});
    // Forty zero-padded words plus "FIM" make 403 characters. DESCRICAO_ERRO gets all of them and
    // DESCRICAO gets the first 250.
    QString longa;
    for (int i = 0; i < 40; ++i)
        longa += QStringLiteral("palavra%1 ").arg(i, 2, 10, QChar('0'));
    longa += "FIM";
    rows.appendRow({7, QDate(2024, 12, 13), "101", "NF-e", "DOC-1", longa, longa.left(250)});
    // Enough rows for a second page.
    for (int i = 0; i < 80; ++i)
        rows.appendRow({7, QDate(2024, 12, 14), QString::number(200 + i), "CT-e", "DOC",
                        QStringLiteral("linha %1").arg(i), QStringLiteral("linha %1").arg(i)});
    // The report keeps only a pointer, so the rows must outlive the export.
    r.report().setDataSource(&rows);
    // A fixed print time makes the footer's "Emissão" text predictable.
    r.report().setPrintDateTime(QDateTime(QDate(2024, 12, 15), QTime(10, 30, 5)));
    r.pplbEmpresa()->setText("CARNES VITóRIA");
    r.pplbPeriodo()->setText("13/12/2024 a 13/12/2024");

    QTemporaryDir dir;
    const QString file = dir.filePath("relatorio.pdf");
    const int pages = engine::exportPdf(r.report(), file);
    EXPECT_EQ(pages, 2);
    QProcess p;
    // pdftotext writes the extracted text to standard output when given "-".
    p.start("pdftotext", {file, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected : {"Relação Inconsistências Contabilização", "CARNES VITóRIA",
                                 "13/12/2024 a 13/12/2024", "Emissão:", "15/12/2024 10:30:05",
                                 "Pag.:", "Norva - Sistemas Corporativos - RB", "linha 79"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    QString flat = text;
    // The PDF wraps the long description over several lines. Removing whitespace on both sides
    // checks that all 403 characters were printed, ending with "FIM".
    flat.remove(QRegularExpression("\\s"));
    EXPECT_TRUE(flat.contains(QString(longa).remove(' '))) << text.toStdString();
    // The title appears once per page header, so two pages give two copies.
    EXPECT_EQ(text.count("Relação Inconsistências Contabilização"), 2);
}

} // namespace
