#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace norva::db {

// Type of a field as the server types it.
enum class FieldType
{
    Unknown,
    Number,
    Text,
    Date,
    Blob
};

QString fieldTypeName(FieldType t);

// Values travel as QVariant: invalid (Null), qlonglong, double, QString,
// QDate, QDateTime or QByteArray.
FieldType fieldTypeOf(const QVariant& v);

// The text a field shows: numbers in their shortest form, dates as
// "dd/MM/yyyy" (with " HH:mm:ss" when the time is not midnight), Null empty.
QString displayText(const QVariant& v);

// ISO text of a date or date-time as the embedded backend stores it:
// "YYYY-MM-DD HH:MM:SS".
QString isoDateTime(const QDateTime& dt);
QString isoDateTime(const QDate& d);

// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or the same with "T";
// an invalid QDateTime when the text is not such a date.
QDateTime parseIsoDateTime(const QString& text);
QDateTime parseIsoDateTime(const char* text, qsizetype size);

// Settings of the server's planner (name, value) in force only while the
// plan of one read is made, such as PostgreSQL's random_page_cost; they go
// back as they were once it is made. The embedded backend has none and
// ignores them.
using PlannerSettings = std::vector<std::pair<QByteArray, QByteArray>>;

// A date and time of day as numbers, to the second.
struct DateTimeParts
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Parses a date as the backends write it, without building a QDateTime:
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"), and the same
// time after "DD/MM/YYYY", "MM/DD/YYYY" (dayFirst false) or "DD.MM.YYYY".
// A time zone after the time is ignored. False when the text is not such a
// date or names no valid day.
bool parseDateTimeParts(const char* text, qsizetype size, bool dayFirst, DateTimeParts& out);

// The last value read in each column of a cursor, and the last few dates,
// by the bytes the server sent. Long reads repeat the same names and dates
// row after row (and one date in several columns); comparing a few bytes
// costs far less than building a QString or a local QDateTime again, and the
// copies share their data.
class CellMemo
{
public:
    explicit CellMemo(int columns = 0);

    // The value stored for these bytes in the column, or nullptr.
    const QVariant* find(int column, const char* text, qsizetype size) const;
    const QVariant& store(int column, const char* text, qsizetype size, QVariant value);

    // The text as a date-time (parseIsoDateTime); invalid when it is not one.
    QVariant dateTime(const char* text, qsizetype size);

private:
    struct Entry
    {
        std::string bytes;
        QVariant value;
        bool filled = false;
    };
    std::vector<Entry> m_columns;
    std::array<Entry, 4> m_dates;
    size_t m_nextDate = 0;
};

} // namespace norva::db
