#pragma once

#include "norva/norva_db_handle.h"

#include <QByteArray>

namespace norva::module {

// The life of the loaded library. load() runs when the library is attached
// and registers unload() to run when it is detached (or the process ends).
// The others are the work of the exports; they raise on failure.
void load() noexcept;
void unload() noexcept;

void dbSync(const NorvaDbHandle* handle);
void showReport(bool modal);
// Opens a trace window on code (UTF-8; empty: an empty code field), whose
// trace runs before the window shows.
void showTrace(bool modal, const QByteArray& code);
void finish();

// Server clock tolerance of the modal report call, in seconds (0.125 day).
constexpr long long kServerClockTolerance = 3 * 60 * 60;

} // namespace norva::module
