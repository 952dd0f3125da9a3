#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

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

// ISO text of a date or date-time as the embedded backend stores it:
// "YYYY-MM-DD HH:MM:SS".
QString isoDateTime(const QDateTime& dt);
QString isoDateTime(const QDate& d);

// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or the same with "T";
// an invalid QDateTime when the text is not such a date.
QDateTime parseIsoDateTime(const QString& text);

} // namespace norva::db
