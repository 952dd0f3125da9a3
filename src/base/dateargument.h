#pragma once

#include <QDate>
#include <QString>

namespace norva {

// A date typed on a command line. The whole text, blanks around it aside,
// must be "dd/mm/yyyy" or "yyyy-mm-dd" and name a real day; anything else
// (a time after it, trailing text, 31/02) gives an invalid date.
QDate parseDateArgument(const QString& text);

} // namespace norva
