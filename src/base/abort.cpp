/*
 * Gives Abort a fixed message and throws it to end an operation silently.
 */
#include "abort.h"

namespace norva {

const char* Abort::what() const noexcept
{
    return "Operation aborted";
}

void abortSilently()
{
    throw Abort();
}

} // namespace norva
