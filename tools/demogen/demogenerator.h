#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace norva::db {
class Connection;
}

namespace norva::demo {

// Largest number of boxes: the generator holds every box in memory, about
// 0.5 KB each (1,000,000 boxes: 460 MB, 215 MB of files).
constexpr qint64 kMaxBoxes = 10'000'000;

struct Options
{
    qint64 boxes = 20000;
    quint64 seed = 1;
    // Last production day; the plant produces for a year up to it.
    QDate endDate = QDate::currentDate();
};

// What is wrong with options, naming the command-line option; empty when
// they are fine. Sizes are checked against kMaxBoxes.
QString checkOptions(const Options& options);

// Fills an empty database (schema installed) with consistent plant data:
// companies, products, chambers, orders, production tables and items, boxes
// and every way a box enters or leaves stock. The same options give the same
// rows on either backend. progress receives a short text now and then.
// The mark of a complete database is removed first and written last
// (db::setDatabaseComplete): in the caller's or its own transaction on
// PostgreSQL, after the rows are committed and synced on the embedded
// backend, whose transactions are atomic per file only. Options outside
// checkOptions throw std::invalid_argument before anything is written.
void generate(db::Connection& conn, const Options& options,
              const std::function<void(const QString&)>& progress = {});

// True when an embedded target folder does not exist or is empty: the only
// folders where a demo database is made without being asked to replace
// anything.
bool isNewFolder(const QString& folder);

// Creates an embedded database with demo data in folder, which must not
// exist or be empty (checked again under the target's lock). The database is
// made in a temporary folder beside it and renamed into place once
// complete, so the folder never holds a partial database; a failure or a
// kill leaves the folder as it was. Temporary folders of killed runs are
// removed. Throws db::DatabaseError or std::exception.
void createFolder(const QString& folder, const Options& options,
                  const std::function<void(const QString&)>& progress = {});

// Fills an embedded target with demo data under its lock: a new folder as
// createFolder does; a complete database without boxes in place. A
// complete database with boxes, or one whose creation did not finish, is
// replaced only with replace (a new database built beside it takes its
// place in one step); without it, and for a folder holding anything but a
// database, nothing changes and db::DatabaseError says why.
void generateFolder(const QString& folder, const Options& options, bool replace,
                    const std::function<void(const QString&)>& progress = {});

// The lock of an embedded target (a ".NAME.lock" file beside it) that every
// generation holds while it creates, fills or replaces the target. A second
// one is refused with db::DatabaseError (code "NVDB-BUSY") at once. The file
// goes with the lock.
class TargetLock
{
public:
    explicit TargetLock(const QString& target);
    ~TargetLock();
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

// Counts per table and per kind of movement, one "name: count" per line.
QString summary(db::Connection& conn);

} // namespace norva::demo
