// norva-relatorio --xlsx: the movement report's rows in a workbook, read back
// with openpyxl and compared cell by cell with the CSV of the same run.

#include "demogenerator.h"
#include "exportsupport.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norva;

namespace {

int runBatch(const QStringList& args, QString* err = nullptr)
{
    QProcess p;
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

TEST(BatchXlsx, HoldsTheSameRowsAsTheCsvWithNumbersAndDatesTyped)
{
    test::SqliteFolder folder(true);
    {
        auto c = db::openSqlite(folder.path(), {}, false);
        demo::Options o;
        o.boxes = 600;
        o.endDate = QDate(2026, 6, 30);
        demo::generate(*c, o);
    }
    QTemporaryDir dir;
    const QStringList common{"--db",       folder.path(), "--from",      "01/01/2026", "--to",
                             "2026-06-30", "--quiet",     "--base-date", "2026-06-30"};
    ASSERT_EQ(runBatch(common + QStringList{"--csv", dir.filePath("r.csv")}), 0);
    ASSERT_EQ(runBatch(common + QStringList{"--xlsx", dir.filePath("r.xlsx")}), 0);
    const QList<QStringList> csv = readCsv(dir.filePath("r.csv"));
    const auto book = test::readXlsx(dir.filePath("r.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2);
    const QJsonArray rows = book.rows(0);
    ASSERT_GT(csv.size(), 10);
    ASSERT_EQ(rows.size(), csv.size());
    ASSERT_EQ(csv[0].size(), 38);
    int numbers = 0, dates = 0;
    for (int r = 0; r < csv.size(); ++r) {
        const QJsonArray cells = rows.at(r).toArray();
        for (int c = 0; c < csv[r].size(); ++c) {
            const QString expected = csv[r][c];
            const QJsonObject cell = cells.at(c).toObject();
            const QString t = cell.value("t").toString();
            const QJsonValue v = cell.value("v");
            if (r == 0) {
                EXPECT_EQ(v.toString().toUpper(), expected);
            } else if (expected.isEmpty()) {
                EXPECT_TRUE(v.isNull()) << r << "," << c;
            } else if (t == u"n") {
                ++numbers;
                EXPECT_NEAR(v.toDouble(), expected.toDouble(), 1e-6) << r << "," << c;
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

    // Both outputs at once is bad input.
    QString err;
    EXPECT_EQ(runBatch(common + QStringList{"--csv", "-", "--xlsx", dir.filePath("x.xlsx")}, &err),
              2);
    EXPECT_TRUE(err.contains("--xlsx"));
    // A folder that does not exist: exit 1 with the reason.
    EXPECT_EQ(runBatch(common + QStringList{"--xlsx", dir.filePath("no/x.xlsx")}, &err), 1);
    EXPECT_TRUE(err.contains("no/x.xlsx")) << err.toStdString();
}

} // namespace
