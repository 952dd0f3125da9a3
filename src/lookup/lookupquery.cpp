/*
 * Applies the lookup search and sort to a db::Query: the SQL lines are edited with the lookupsql
 * helpers, the search value is bound for a search, and the query is reopened; it also maps a
 * field's type to a column kind and counts rows up to two.
 */
#include "lookupquery.h"

#include "query.h"

namespace norva::lookup {

ColumnKind columnKind(const db::Field& field)
{
    switch (field.type()) {
    case db::FieldType::Number:
        return ColumnKind::Number;
    case db::FieldType::Date:
        return ColumnKind::Date;
    default:
        return ColumnKind::Text;
    }
}

void runSearch(db::Query& query, const SearchCondition& condition)
{
    QStringList lines = query.sql();
    applySearch(lines, condition.line);
    query.setSql(lines);
    query.paramByName(QLatin1String(kSearchParam)).setText(condition.value);
    query.open();
}

void runSort(db::Query& query, const QString& fieldName)
{
    QStringList lines = query.sql();
    applySort(lines, fieldName);
    query.setSql(lines); // keeps the value of the search parameter
    query.open();
}

int countUpToTwo(db::Query& query)
{
    if (query.isEmpty())
        return 0;
    query.first();
    query.next();
    // Still short of the end after one step means a second row exists.
    const int n = query.eof() ? 1 : 2;
    query.first();
    return n;
}

} // namespace norva::lookup
