#pragma once

// What the export tests share: the workbook read back with a real reader
// (openpyxl), PDF text, and a recorder of the export's messages.

#include "exportactions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <deque>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace norva::test {

// A workbook as openpyxl reads it.
struct Workbook
{
    QJsonArray sheets;

    int sheetCount() const { return int(sheets.size()); }
    QString sheetName(int sheet) const;
    // Rows of a sheet; each cell {"t": type, "v": value, "f": number format,
    // "b": bold}.
    QJsonArray rows(int sheet) const;
    QJsonObject cell(int sheet, int row, int col) const;
    double width(int sheet, const QString& column) const; // 0 when default
    QString freeze(int sheet) const;                      // "A2", or empty
};

// Reads an .xlsx file; fails the calling test when it cannot be read.
Workbook readXlsx(const QString& file);

// The text of a PDF file (pdftotext).
QString pdfText(const QString& file);

// Records the messages; questions take the queued answers (No when none).
class MessageRecorder : public exporting::ExportMessages
{
public:
    struct Message
    {
        exporting::MessageKind kind;
        QString text;
        QString caption;
        bool question;
    };
    std::vector<Message> messages;
    std::deque<bool> answers;

    void show(exporting::MessageKind kind, const QString& text, const QString& caption) override;
    bool ask(exporting::MessageKind kind, const QString& text, const QString& caption) override;
    void setBusy(bool on) override;
    QStringList texts() const;
    // "busy" and "idle" as setBusy was called.
    QStringList busy;
};

// A launcher that starts nothing and records what it was asked.
struct LauncherRecorder
{
    bool desktopOpens = false;
    QString officePath; // empty: not on PATH
    bool officeStarts = true;
    QStringList desktopCalls;
    QStringList started; // program followed by its arguments, one entry per start

    exporting::Launcher launcher();
};

} // namespace norva::test
