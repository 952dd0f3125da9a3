/*
 * Checks the report window's dates in tab order and returns the first problem found, then maps a
 * problem kind to its warning in one of three languages through textIn.
 */
#include "periodcheck.h"

#include "languagetexts.h"

namespace norva::report {

PeriodProblem periodProblem(const QDate& start, const QDate& end, const QDate& base,
                            bool filtraRomaneio)
{
    // With the shipping-list filter the dates come from the list, so any dates pass here, even
    // null or reversed ones.
    if (filtraRomaneio)
        return {};
    if (!start.isValid())
        return {PeriodField::Start, PeriodProblemKind::EmptyStart};
    if (!end.isValid())
        return {PeriodField::End, PeriodProblemKind::EmptyEnd};
    if (!base.isValid())
        return {PeriodField::Base, PeriodProblemKind::EmptyBase};
    // Reached only when all three dates are valid; equal dates pass, so a one-day period with
    // start and end on the same day is accepted.
    if (start > end)
        return {PeriodField::Start, PeriodProblemKind::StartAfterEnd};
    return {};
}

QString periodMessage(PeriodProblemKind kind, int language)
{
    struct Text
    {
        PeriodProblemKind kind;
        LanguageTexts text;
    };
    static const Text texts[] = {
        {PeriodProblemKind::EmptyStart,
         {u"Informe a data inicial da produção.", u"Informe la fecha inicial de producción.",
          u"Enter the production start date."}},
        {PeriodProblemKind::EmptyEnd,
         {u"Informe a data final da produção.", u"Informe la fecha final de producción.",
          u"Enter the production end date."}},
        {PeriodProblemKind::EmptyBase,
         {u"Informe a data base.", u"Informe la fecha base.", u"Enter the base date."}},
        {PeriodProblemKind::StartAfterEnd,
         {u"A data inicial da produção é posterior à data final.",
          u"La fecha inicial de producción es posterior a la fecha final.",
          u"The production start date is after the end date."}},
    };
    for (const Text& t : texts)
        if (t.kind == kind)
            return textIn(t.text, language);
    // A kind without a text, such as None, gives an empty string.
    return {};
}

} // namespace norva::report
