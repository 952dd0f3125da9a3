/*
 * Lets the export tests check real output files and record what the export asked for. readXlsx
 * runs a Python reader script, whose path is the NORVA_READXLSX macro, and parses the JSON it
 * prints into a Workbook; the Workbook accessors walk that JSON by sheet, row and column. pdfText
 * runs pdftotext. MessageRecorder and LauncherRecorder take the place of the export's message and
 * launch hooks, logging each call so tests can compare the logs afterwards.
 */
#include "exportsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace norva::test {

namespace {

// Uses the absolute path when it exists, otherwise leaves the lookup to PATH.
QString python()
{
    // The distribution's interpreter, which has python3-openpyxl.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

QString Workbook::sheetName(int sheet) const
{
    return sheets.at(sheet).toObject().value(QStringLiteral("name")).toString();
}

QJsonArray Workbook::rows(int sheet) const
{
    return sheets.at(sheet).toObject().value(QStringLiteral("rows")).toArray();
}

QJsonObject Workbook::cell(int sheet, int row, int col) const
{
    // An index out of range does not throw here: QJsonArray::at gives an undefined value, and an
    // undefined value converts to an empty object, so a missing cell reads as {}.
    return rows(sheet).at(row).toArray().at(col).toObject();
}

double Workbook::width(int sheet, const QString& column) const
{
    return sheets.at(sheet)
        .toObject()
        .value(QStringLiteral("widths"))
        .toObject()
        .value(column)
        .toDouble();
}

QString Workbook::freeze(int sheet) const
{
    return sheets.at(sheet).toObject().value(QStringLiteral("freeze")).toString();
}

Workbook readXlsx(const QString& file)
{
    QProcess p;
    p.start(python(), {QStringLiteral(NORVA_READXLSX), file});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void; on
    // failure the test is marked failed and the Workbook comes back empty or partial.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return Workbook{doc.object().value(QStringLiteral("sheets")).toArray()};
}

QString pdfText(const QString& file)
{
    QProcess p;
    // -layout keeps columns side by side on the line, and "-" sends the text to stdout instead of
    // a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void MessageRecorder::show(exporting::MessageKind kind, const QString& text, const QString& caption)
{
    messages.push_back({kind, text, caption, false});
}

bool MessageRecorder::ask(exporting::MessageKind kind, const QString& text, const QString& caption)
{
    messages.push_back({kind, text, caption, true});
    // With no queued answer, the question counts as No.
    if (answers.empty())
        return false;
    // Answers are taken in queue order, one per ask call.
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void MessageRecorder::setBusy(bool on)
{
    busy << (on ? QStringLiteral("busy") : QStringLiteral("idle"));
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const Message& m : messages)
        t << m.text;
    return t;
}

exporting::Launcher LauncherRecorder::launcher()
{
    exporting::Launcher l;
    // The lambdas capture this, so the recorder must outlive every Launcher it returns; they read
    // the flags when called, not when launcher() runs.
    l.openWithDesktop = [this](const QString& file) {
        desktopCalls << file;
        return desktopOpens;
    };
    l.findProgram = [this](const QString& program) {
        // Only the exact name "libreoffice" resolves, to officePath; any other program comes back
        // as not found.
        return program == u"libreoffice" ? officePath : QString();
    };
    l.startDetached = [this](const QString& program, const QStringList& arguments) {
        // Program and arguments are joined with single spaces into one entry, without escaping
        // spaces inside an argument.
        started << (QStringList{program} + arguments).join(u' ');
        return officeStarts;
    };
    return l;
}

} // namespace norva::test
