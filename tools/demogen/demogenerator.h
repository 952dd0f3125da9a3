#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace norva::db {
class Connection;
}

namespace norva::demo {

struct Options
{
    qint64 boxes = 20000;
    quint64 seed = 1;
    // Last production day; the plant produces for a year up to it.
    QDate endDate = QDate::currentDate();
};

// Fills an empty database (schema installed) with consistent plant data:
// companies, products, chambers, orders, production tables and items, boxes
// and every way a box enters or leaves stock. The same options give the same
// rows on either backend. progress receives a short text now and then.
void generate(db::Connection& conn, const Options& options,
              const std::function<void(const QString&)>& progress = {});

// Counts per table and per kind of movement, one "name: count" per line.
QString summary(db::Connection& conn);

} // namespace norva::demo
