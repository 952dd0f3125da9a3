#pragma once

// The dates a run of the report window needs, checked before any query: the
// production period's start and end and the base date must be filled in, and
// the period must not end before it starts. With the shipping-list filter
// the run takes all three from the shipping list, so none is checked.

#include <QDate>
#include <QString>

namespace norva::report {

enum class PeriodField
{
    None,
    Start, // cxDateEdit3
    End,   // cxDateEdit1
    Base,  // cxDateEdit2
};

enum class PeriodProblemKind
{
    None,
    EmptyStart,
    EmptyEnd,
    EmptyBase,
    StartAfterEnd,
};

struct PeriodProblem
{
    PeriodField field = PeriodField::None; // the field to fix
    PeriodProblemKind kind = PeriodProblemKind::None;
};

// The first problem, in the fields' tab order; a null date is an empty field.
PeriodProblem periodProblem(const QDate& start, const QDate& end, const QDate& base,
                            bool filtraRomaneio);

// The warning of a problem in a language (1 Portuguese, 2 Spanish,
// 3 English; others Portuguese).
QString periodMessage(PeriodProblemKind kind, int language);

} // namespace norva::report
