#pragma once

// Internal to the embedded backend.

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;

namespace norva::db::sqlite {

// What the server keeps per database session, for one SQLite connection.
struct Session
{
    QString key;  // distinguishes this session's rows in the session-private tables
    QString user; // user whose company permissions apply
    QVariant empresa;
    QString role;
    QString nlsDateFormat; // set by NORVA.SET_NLS_PARAMETERS

    // Per-company traceability formats, reloaded when the data changes.
    struct Format
    {
        QRegularExpression pattern;
        QString replacement;
    };
    QHash<qlonglong, Format> formats;
    bool formatsLoaded = false;
    qint64 formatsChanges = -1;
    qint64 formatsDataVersion = -1;
    QElapsedTimer formatsChecked;
};

// Subtypes that tell a date (ISO text) from a text that merely looks like
// one. The date functions and ora_date() (which the rewriting puts around
// columns declared as dates) give dates; the text functions give texts.
// Implicit conversions to text format only dates; a result column without a
// declared type reads a marked value by its mark.
constexpr unsigned int kDateSubtype = 'D';
constexpr unsigned int kTextSubtype = 'T';

// Registers the server objects, the Oracle built-ins and Unicode-aware
// UPPER/LOWER on a connection; the session lives as long as the functions.
void registerFunctions(sqlite3* db, std::shared_ptr<Session> session);

// Replaces \1..\9 in replacement by the groups of match.
QString expandGroups(const QString& replacement, const QRegularExpressionMatch& match);

} // namespace norva::db::sqlite
