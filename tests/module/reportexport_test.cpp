// "Exportar" of the report window through the loaded module on both
// backends: the save dialog, the rows with the window's filters written as a
// workbook or CSV (the same rows as the batch program writes), Cancel in the
// progress window, and a failed write that keeps the old file; printing to a
// file that cannot be written.

#include "demogenerator.h"
#include "moduletestsupport.h"
#include "qtenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace norva;
using namespace norva::test;

namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment<QApplication>);

class Plants : public ::testing::Environment
{
public:
    static HostSession& get(db::BackendKind kind)
    {
        std::unique_ptr<HostSession>& p = s_plants[kind];
        if (!p) {
            p = std::make_unique<HostSession>(kind);
            demo::Options options;
            options.boxes = 300;
            options.seed = 3;
            demo::generate(p->database().connection(), options);
        }
        return *p;
    }
    void TearDown() override { s_plants.clear(); }

private:
    static inline std::map<db::BackendKind, std::unique_ptr<HostSession>> s_plants;
};
const auto* const kPlants = ::testing::AddGlobalTestEnvironment(new Plants);

// What came up while the export ran: message boxes (answered with their
// default button, Yes to the dialog's overwrite question) and the error
// dialog (closed).
class Dialogs : public QObject
{
public:
    Dialogs()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    QStringList messages;
    QStringList errors;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_last)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            m_last = w;
            messages << box->text();
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (!b)
                b = static_cast<QAbstractButton*>(box->defaultButton());
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().front();
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (w->objectName() == QLatin1String("F_Erro")) {
            m_last = w;
            auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            errors << (memo ? memo->toPlainText() : QString()) + u'|' +
                          w->property("sMensagemTecnica").toString();
            static_cast<QDialog*>(w)->reject();
        }
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

QJsonArray xlsxRows(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NORVA_READXLSX), file});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return book.value("sheets").toArray().at(0).toObject().value("rows").toArray();
}

// The general purpose flags of a workbook's first worksheet in its zip file:
// bits 1-2 tell the deflate level it was written at (3: the fastest).
int worksheetZipFlags(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "print(zipfile.ZipFile(sys.argv[1]).getinfo("
                            "'xl/worksheets/sheet1.xml').flag_bits)"),
             file});
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.readAllStandardOutput().trimmed().toInt();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ReportExportTest : public ::testing::TestWithParam<db::BackendKind>
{
protected:
    void SetUp() override
    {
        host = &Plants::get(GetParam());
        module = std::make_unique<LoadedModule>();
        host->handOver({QStringLiteral("LANGUAGE=1")});
        ASSERT_EQ(module->dbSync(host->handle()), 0) << module->lastError().toStdString();
        ASSERT_EQ(module->report(0), 0) << module->lastError().toStdString();
        ASSERT_EQ(reportWindows().size(), 1);
        w = reportWindows().front();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const QDate today = QDate::currentDate();
        // The date fields by their "date" property, whatever widget they are.
        for (const auto& [name, date] :
             {std::pair{"cxDateEdit3", today.addMonths(-4)}, std::pair{"cxDateEdit1", today},
              std::pair{"cxDateEdit2", today}}) {
            QWidget* field = w->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            field->setProperty("date", date);
        }
    }
    void TearDown() override
    {
        module.reset();
        if (host)
            host->exec(QStringLiteral("delete from norva.clausula_in where chave = 1"));
    }

    // Clicks "Exportar" and chooses `file` in the save dialog (typed into
    // it, as a person does); `whileRunning` runs once the run has begun.
    // True when the dialog came up.
    bool exportTo(const QString& file, Dialogs& dialogs,
                  const std::function<void()>& whileRunning = {})
    {
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (shown || !d || d->objectName() != QLatin1String("SD_Exportar"))
                return;
            shown = true;
            poll.stop();
            d->selectFile(file);
            static_cast<QDialog*>(d)->accept(); // QFileDialog::accept, as Save does
        });
        poll.start();
        // The action runs once the run's progress window exists.
        QTimer during;
        during.setInterval(1);
        QObject::connect(&during, &QTimer::timeout, &during, [&] {
            if (!w->findChild<QWidget*>(QStringLiteral("F_Progresso")))
                return;
            during.stop();
            whileRunning();
        });
        if (whileRunning)
            during.start();
        auto* button = w->findChild<QAbstractButton*>(QStringLiteral("B_Exportar"));
        EXPECT_NE(button, nullptr);
        EXPECT_TRUE(button && button->isVisible());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        Q_UNUSED(dialogs);
        return shown;
    }
    QObject* run() const { return w->findChild<QObject*>(QStringLiteral("ReportWindowRun")); }

    HostSession* host = nullptr;
    std::unique_ptr<LoadedModule> module;
    QWidget* w = nullptr;
};

TEST_P(ReportExportTest, WritesTheRowsAsAWorkbookOrCsvReplacingTheOldFile)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("movimento.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("movimento.xlsx"));
    QFile old(xlsx);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();
    for (const QString& file : {csv, xlsx}) {
        SCOPED_TRACE(file.toStdString());
        Dialogs dialogs;
        ASSERT_TRUE(exportTo(file, dialogs));
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_TRUE(dialogs.messages.last().startsWith(QStringLiteral("Exportação concluída")))
            << dialogs.messages.last().toStdString();
        EXPECT_FALSE(run()->property("running").toBool());
        EXPECT_FALSE(run()->property("queriesOpen").toBool());
    }
    const QList<QByteArray> lines = contents(csv).split('\n');
    ASSERT_GT(lines.size(), 10);
    EXPECT_TRUE(lines.front().startsWith("ORDEM,CODIGO_FAMILIA"));
    const qsizetype csvRows = lines.size() - 2; // header, and the empty piece after the last
    const QJsonArray rows = xlsxRows(xlsx);
    EXPECT_EQ(rows.size(), csvRows + 1);
    EXPECT_EQ(rows.at(0).toArray().at(0).toObject().value("v").toString(), "ORDEM");
    EXPECT_EQ(run()->property("lastRowsRead").toLongLong(), csvRows);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // The module sets the workbook's deflate level as the batch program does.
    EXPECT_EQ(worksheetZipFlags(xlsx) & 6, 6);
}

TEST_P(ReportExportTest, CancelAndFailuresKeepTheOldFileAndLeaveNothingBehind)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("movimento.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();
    auto onlyTheOldFile = [&] {
        EXPECT_EQ(contents(file), QByteArray("OLD"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("movimento.xlsx")});
        EXPECT_FALSE(run()->property("running").toBool());
        EXPECT_FALSE(run()->property("queriesOpen").toBool());
    };
    {
        SCOPED_TRACE("cancelled");
        Dialogs dialogs;
        ASSERT_TRUE(exportTo(file, dialogs, [this] {
            QWidget* progress = w->findChild<QWidget*>(QStringLiteral("F_Progresso"));
            ASSERT_NE(progress, nullptr);
            progress->findChild<QAbstractButton*>(QStringLiteral("B_Cancela"))->click();
        }));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        onlyTheOldFile();
    }
    {
        // The disk fills up while the workbook is written: a limit on the
        // size of any file this process writes, as a full disk stops it.
        SCOPED_TRACE("disk full");
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        Dialogs dialogs;
        const bool shown = exportTo(file, dialogs, [] {
            const rlimit small{16 * 1024, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(shown);
        ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.messages.join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.errors.front().contains(file)) << dialogs.errors.front().toStdString();
        onlyTheOldFile();
    }
    {
        // A workbook cannot go to a pipe: refused before the run, which
        // would block on it.
        SCOPED_TRACE("pipe");
        const QString pipe = dir.filePath(QStringLiteral("pipe.xlsx"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        Dialogs dialogs;
        ASSERT_TRUE(exportTo(pipe, dialogs));
        // Qt's dialog first asks whether to replace the existing name.
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_TRUE(dialogs.messages.last().contains(pipe))
            << dialogs.messages.last().toStdString();
        EXPECT_FALSE(dialogs.messages.last().startsWith(QStringLiteral("Exportação concluída")));
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

// Printing to a file from the window: a write that fails shows the error
// dialog naming the file, keeps the old file and leaves nothing behind.
TEST_P(ReportExportTest, PrintingToAFileThatCannotBeWrittenShowsTheErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("relatorio.pdf"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();
    struct Case
    {
        const char* name;
        QString target;
        bool diskFull;
    };
    const Case cases[] = {
        {"disk full", file, true},
        {"device full", QStringLiteral("/dev/full"), false},
        {"missing folder", dir.filePath(QStringLiteral("nao/existe/x.pdf")), false},
    };
    auto* printDialog = w->findChild<QPrintDialog*>(QStringLiteral("PrintDialog1"));
    ASSERT_NE(printDialog, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printDialog->printer()->setOutputFileName(c.target);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        bool accepted = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (accepted || !d || d->objectName() != QLatin1String("ppPrintDialog"))
                return;
            accepted = true;
            if (c.diskFull) {
                // The pages are laid out after the dialog; the file is
                // written then.
                const rlimit small{4 * 1024, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
            static_cast<QDialog*>(d)->accept();
        });
        poll.start();
        Dialogs dialogs;
        QTest::mouseClick(w->findChild<QAbstractButton*>(QStringLiteral("B_Imprime")),
                          Qt::LeftButton);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(accepted);
        ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.messages.join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.errors.front().contains(c.target))
            << dialogs.errors.front().toStdString();
        EXPECT_EQ(contents(file), QByteArray("OLD"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("relatorio.pdf")});
        EXPECT_FALSE(run()->property("running").toBool());
    }
}

} // namespace

NORVA_BOTH_BACKENDS(ReportExportTest);
