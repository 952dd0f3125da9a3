// norva-relatorio's outputs: the movement report's rows in a workbook, read
// back with openpyxl and compared cell by cell with the CSV of the same run;
// failed writes, stale temporary files and runs without a display.

#include "demogenerator.h"
#include "exportsupport.h"
#include "testsupport.h"

#include "query.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <utime.h>

using namespace norva;

namespace {

// A limit on the size of any file the batch writes (0: none), as a full
// disk would stop it.
int runBatch(const QStringList& args, QString* err = nullptr, rlim_t fileSizeLimit = 0,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
        });
    p.start(QStringLiteral(NORVA_BATCH_PATH), args);
    p.waitForFinished(120000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// RFC 4180 records.
QList<QStringList> readCsv(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r') {
        } else if (c == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    return rows;
}

// Product descriptions with characters XML 1.0 cannot hold (NUL, a control
// character, U+FFFE) and text that reads like the workbook's own escapes.
const QString kOddDescription = QStringLiteral("Corte") + QChar(0) + QStringLiteral("A") +
                                QChar(0xFFFE) + QChar(1) +
                                QStringLiteral("B _x0041_ \"aspas\", vírgula");
const QString kOddDescriptionWritten = QStringLiteral("Corte") + QChar(0xFFFD) +
                                       QStringLiteral("A") + QChar(0xFFFD) + QChar(0xFFFD) +
                                       QStringLiteral("B _x0041_ \"aspas\", vírgula");

// One demo plant for the file: 600 boxes in the first half of 2026, the
// description of every product odd.
QString plant()
{
    static test::SqliteFolder folder(true);
    static bool made = false;
    if (!made) {
        made = true;
        auto c = db::openSqlite(folder.path(), {}, false);
        demo::Options o;
        o.boxes = 600;
        o.endDate = QDate(2026, 6, 30);
        demo::generate(*c, o);
        db::Database d;
        d.attachConnection(std::move(c));
        db::Query q(&d);
        q.setSqlText(QStringLiteral("UPDATE NORVA_VEN.PRODUTO SET DESCRICAO = :d"));
        q.paramByName(QStringLiteral("d")).setText(kOddDescription);
        q.execSql();
    }
    return folder.path();
}

QStringList commonArgs()
{
    return {"--db",       plant(),   "--from",      "01/01/2026", "--to",
            "2026-06-30", "--quiet", "--base-date", "2026-06-30"};
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(BatchXlsx, HoldsTheSameRowsAsTheCsvWithNumbersAndDatesTyped)
{
    QTemporaryDir dir;
    const QStringList common = commonArgs();
    ASSERT_EQ(runBatch(common + QStringList{"--csv", dir.filePath("r.csv")}), 0);
    ASSERT_EQ(runBatch(common + QStringList{"--xlsx", dir.filePath("r.xlsx")}), 0);
    const QList<QStringList> csv = readCsv(dir.filePath("r.csv"));
    const auto book = test::readXlsx(dir.filePath("r.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2);
    const QJsonArray rows = book.rows(0);
    ASSERT_GT(csv.size(), 10);
    ASSERT_EQ(rows.size(), csv.size());
    ASSERT_EQ(csv[0].size(), 38);
    int numbers = 0, dates = 0, odd = 0;
    for (int r = 0; r < csv.size(); ++r) {
        const QJsonArray cells = rows.at(r).toArray();
        for (int c = 0; c < csv[r].size(); ++c) {
            const QString expected = csv[r][c];
            const QJsonObject cell = cells.at(c).toObject();
            const QString t = cell.value("t").toString();
            const QJsonValue v = cell.value("v");
            if (expected.endsWith(kOddDescriptionWritten))
                ++odd;
            if (r == 0) {
                EXPECT_EQ(v.toString().toUpper(), expected);
                // The header row: bold.
                EXPECT_TRUE(cell.value("b").toBool()) << c;
            } else if (expected.isEmpty()) {
                EXPECT_TRUE(v.isNull()) << r << "," << c;
            } else if (t == u"n") {
                ++numbers;
                EXPECT_NEAR(v.toDouble(), expected.toDouble(), 1e-6) << r << "," << c;
                // Weights with three decimals, quantities as whole numbers.
                const QString name = csv[0][c];
                const QString format = cell.value("f").toString();
                if (name.contains(u"PESO")) {
                    EXPECT_EQ(format, "#,##0.000") << name.toStdString();
                } else if (name.startsWith(u"QTDE") || name.startsWith(u"SDF_QUANTIDADE")) {
                    EXPECT_EQ(format, "#,##0") << name.toStdString();
                }
            } else if (t == u"d") {
                ++dates;
                // CSV: "YYYY-MM-DD[ HH:MM:SS]"; openpyxl: "YYYY-MM-DDTHH:MM:SS".
                const bool withTime = expected.size() > 10;
                EXPECT_EQ(v.toString(),
                          withTime ? QString(expected).replace(u' ', u'T') : expected + "T00:00:00")
                    << r << "," << c;
                EXPECT_EQ(cell.value("f").toString(),
                          withTime ? "dd/mm/yyyy hh:mm:ss" : "dd/mm/yyyy");
            } else {
                EXPECT_EQ(t, "s");
                EXPECT_EQ(v.toString(), expected) << r << "," << c;
            }
        }
    }
    EXPECT_GT(numbers, csv.size() * 10);
    EXPECT_GT(dates, 0);
    // The odd descriptions: the same replaced text in both files.
    EXPECT_GT(odd, 0);
    // The header stays in view and every column is wide enough for its
    // contents: a date at least 10 characters, a description its text.
    EXPECT_EQ(book.freeze(0), "A2");
    const int dateColumn = int(csv[0].indexOf("DATA_PRODUCAO"));
    ASSERT_GE(dateColumn, 0);
    EXPECT_GE(book.width(0, QString(QChar(u'A' + dateColumn))), 10);
    const int descriptionColumn = int(csv[0].indexOf("DESCRICAO_PRODUTO"));
    EXPECT_GE(book.width(0, QString(QChar(u'A' + descriptionColumn))),
              double(kOddDescriptionWritten.size()));

    // Both outputs at once is bad input.
    QString err;
    EXPECT_EQ(runBatch(common + QStringList{"--csv", "-", "--xlsx", dir.filePath("x.xlsx")}, &err),
              2);
    EXPECT_TRUE(err.contains("--xlsx"));
    // A folder that does not exist: exit 1 with the reason.
    EXPECT_EQ(runBatch(common + QStringList{"--xlsx", dir.filePath("no/x.xlsx")}, &err), 1);
    EXPECT_TRUE(err.contains("no/x.xlsx")) << err.toStdString();
}

// A disk that fills up while the run writes (the output or the workbook's
// scratch files, which go beside it): exit 1 with the reason in readable
// text, the old file kept, nothing left behind.
TEST(BatchOutputs, AFullDiskFailsTheRunAndKeepsTheOldFile)
{
    for (const char* option : {"--xlsx", "--csv", "--pdf"}) {
        SCOPED_TRACE(option);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.out"));
        writeFile(target, "OLD");
        QString err;
        EXPECT_EQ(runBatch(commonArgs() + QStringList{option, target}, &err, 64 * 1024), 1)
            << err.toStdString();
        EXPECT_TRUE(err.contains(target)) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << err.toStdString();
        EXPECT_FALSE(err.contains(u'\u00C3')) << "garbled: " << err.toStdString();
        EXPECT_EQ(contents(target), QByteArray("OLD"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"t.out"});
    }
}

// Temporary files that killed runs left beside a target go with the next run
// to it; those of other targets stay.
TEST(BatchOutputs, ALaterRunRemovesStaleTemporaryFiles)
{
    // Every output takes the same path (OutputFile); CSV is the quickest.
    for (const char* option : {"--csv"}) {
        SCOPED_TRACE(option);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("r.out"));
        for (const char* name : {".r.out.tmp-a1b2c3", ".r.out.tmp-zzzzzz", ".x.out.tmp-a1b2c3"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            writeFile(path, "partial");
            const utimbuf old{std::time(nullptr) - 600, std::time(nullptr) - 600};
            ::utime(QFile::encodeName(path).constData(), &old);
        }
        QString err;
        EXPECT_EQ(runBatch(commonArgs() + QStringList{option, target}, &err), 0)
            << err.toStdString();
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{".x.out.tmp-a1b2c3", "r.out"}));
    }
}

// The report window's printing to a PDF through the host, without a screen:
// a file that cannot be written ends the run with exit 1 and the reason.
TEST(HostPdf, AFailedPrintEndsTheRunWithExit1)
{
    QTemporaryDir dir;
    for (const QString& target :
         {dir.filePath(QStringLiteral("nao/existe/x.pdf")), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(target.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(NORVA_HOST_PATH), {"--db", plant(), "--pdf", target});
        ASSERT_TRUE(p.waitForFinished(120000)) << "the host did not end";
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("não foi gravado"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("relatório impresso"))) << err.toStdString();
    }
}

// The batch never needs a display: a display platform named without a
// display does not stop a PDF.
TEST(BatchOutputs, APdfNeedsNoDisplay)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QString err;
    EXPECT_EQ(runBatch(commonArgs() + QStringList{"--pdf", dir.filePath("x.pdf")}, &err, 0, env), 0)
        << err.toStdString();
    EXPECT_TRUE(test::pdfText(dir.filePath("x.pdf")).contains("Rastreabilidade"));
}

} // namespace
