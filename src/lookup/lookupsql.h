#pragma once

// What the lookup dialogs do to their statements, as plain functions: the
// search condition (operators, trimming, case choice) and the editing of the
// marker lines that frame the caller's query. The search value always travels
// as a bound parameter; only field names, quoted, enter the statement text.

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace norva::lookup {

// The operator lists of the search panels, in the order the dialogs show them.
QStringList operatorsStartingWithIniciado(); // single- and multiple-choice dialogs
QStringList operatorsStartingWithContendo(); // word-search dialog

// The case choice of the search panel.
enum class CaseChoice
{
    Upper,    // "&Maiúsculas": Upper of the column against Upper of the value
    Lower,    // "Mi&núsculas": Lower of both
    Identical // "&Idêntico": the column and the value as they are
};

// Name of the parameter that carries the search value.
inline constexpr char kSearchParam[] = "VALOR_PESQUISA";

// The longest search text, in characters; the search boxes take no more.
// Three bytes a character in UTF-8 keep a LIKE pattern within what every
// backend accepts.
inline constexpr int kMaxSearchText = 4000;

// Raised for an operator outside the operator lists, a missing field or a
// text longer than kMaxSearchText; no statement is built.
class SearchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text without its leading and trailing blanks and control characters.
QString trimSearchText(const QString& text);

// The comparison part of a search condition: the statement text, which refers
// to the value through valueExpression (by default the bound parameter), and
// the value to bind. The value is trimmed first; "Contendo", "Iniciado" and
// "Finalizado" compare by LIKE with the percent signs inside the value; the
// other operators ("=", "<", "<=", ">", ">=", "<>") compare with the value as
// it is. Operator names match exactly, case included. A user's "%" or "_"
// stays a LIKE wildcard, as it always was in these searches; a backslash is
// a plain character (the LIKE names it as its escape character and the value
// doubles it), so both backends find the same rows.
struct Comparison
{
    QString text;
    QString value;
};
Comparison Predicado(const QString& operador, const QString& valor,
                     const QString& valueExpression = QStringLiteral(":") +
                                                      QLatin1String(kSearchParam));

// A field name as a quoted identifier: in double quotes, each inner double
// quote doubled.
QString quoteIdentifier(const QString& name);

// How the database types a column, for the search.
enum class ColumnKind
{
    Text, // also a column the database leaves untyped
    Number,
    Date
};

// The condition line of a search and the value to bind to kSearchParam.
// With Upper or Lower the database applies the same function to the column
// and to the value, so every letter, accented ones included, converts exactly
// as the database converts the column ("ção" finds "AÇÃO"). A number or date
// column is compared through its text form (TO_CHAR, dates as dd/mm/yyyy)
// whenever a case function or LIKE applies, as the server does implicitly;
// with "&Idêntico" and a plain comparison a number column stays as it is and
// the database converts the text value to a number, and a date column is
// compared with the value read as a dd/mm/yyyy date.
struct SearchCondition
{
    QString line;
    QString value;
};
SearchCondition searchCondition(const QString& fieldName, ColumnKind kind, const QString& operador,
                                CaseChoice caseChoice, const QString& searchText);

// --- the marker lines

inline constexpr char kWhereMarker[] = "/* Clausula WHERE */";
inline constexpr char kOrderByMarker[] = "/* Clausula ORDER BY */";

// The frame of the single-choice and word-search dialogs: "SELECT * FROM (",
// the caller's text as one line, ")", the WHERE marker, the ORDER BY marker,
// and, with an order field, "ORDER BY" and that field (trimmed, quoted).
QStringList framedSql(const QString& callerSql, const QString& orderField = {});
// The frame of the multiple-choice dialog: "SELECT T.*  FROM (", the caller's
// text, ") T ", the two markers.
QStringList framedReportSql(const QString& callerSql);

// Index of the last line that contains marker, -1 when none does.
int lastLineContaining(const QStringList& lines, const QString& marker);

// Puts a search condition between the markers: the lines from the WHERE
// marker up to the ORDER BY marker (an earlier condition) are replaced by the
// WHERE marker and conditionLine; the ORDER BY marker and what follows it
// stay. Without both markers in that order the condition goes after the
// WHERE marker, or at the end when there is none.
void applySearch(QStringList& lines, const QString& conditionLine);

// Sorts by a column: the last ORDER BY marker line and everything after it
// are replaced by the marker and "ORDER BY" with the quoted field name. A
// text without the marker gains the WHERE marker first. Ascending only; the
// search condition stays.
void applySort(QStringList& lines, const QString& fieldName);

// --- the basic dialog

// Search modes of the basic dialog.
enum class SearchMode
{
    Conteudo,     // "Conteúdo": %T%
    IniciadoPor,  // "Iniciado por": T%
    FinalizadoPor // "Finalizado por": %T
};
// The value of the parameter "WordSearch" for an already upper-cased text T:
// trimmed, with the mode's percent signs.
QString wordSearchValue(const QString& upperText, SearchMode mode);

// The column sort of the basic dialog (OrdenaGrid) on the statement's whole
// text: the text is split at the first "where" and the first "order by"
// (any case, anywhere; the order clause after the condition), the condition is kept trimmed, and
// the order becomes the clicked column ascending, or descending when the text is already in this
// column's ascending order written by this sort. A text whose order is exactly the quoted column
// loses its order clause.
QString toggledSortSql(const QString& text, const QString& fieldName);

} // namespace norva::lookup
