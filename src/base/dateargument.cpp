/*
 * Matches the trimmed text against an ISO pattern and a day-first pattern, then builds the QDate
 * from the captured fields.
 */
#include "dateargument.h"

#include <QRegularExpression>

namespace norva {

QDate parseDateArgument(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    static const QRegularExpression local(QStringLiteral("^([0-9]{2})/([0-9]{2})/([0-9]{4})$"));
    const QString t = text.trimmed();
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Captures here are day, month, year, so 05/03/2024 gives 5 March 2024; QDate turns an
    // impossible day invalid.
    if (const auto m = local.match(t); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return {};
}

} // namespace norva
