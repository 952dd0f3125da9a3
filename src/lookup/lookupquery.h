#pragma once

// The lookup dialogs' search and sort applied to their query: the marker
// lines edited, the search value bound, the query opened again. No widgets.

#include "lookupsql.h"

namespace norva::db {
class Query;
class Field;
} // namespace norva::db

namespace norva::lookup {

// How the database types the field (see searchCondition); an untyped field
// counts as text.
ColumnKind columnKind(const db::Field& field);

// Puts the condition between the query's markers, binds the value and opens
// the query. The condition stays in the text when opening fails.
void runSearch(db::Query& query, const SearchCondition& condition);

// Replaces the query's order by the field, ascending, keeping the condition
// and its value, and opens the query.
void runSort(db::Query& query, const QString& fieldName);

// At most two rows of the open query read: 0, 1 or 2 (two or more). The
// current row is the first afterwards.
int countUpToTwo(db::Query& query);

} // namespace norva::lookup
