#pragma once

namespace norva {

// For the programs that read long results: the database clients allocate and
// free a batch of rows again and again, and glibc would give the freed top of
// the heap back to the system after every batch, only to fault it in again
// for the next one. This keeps a few megabytes for reuse instead, and takes
// blocks of up to 32 MB from the heap rather than mapping each. It changes
// the whole process, so programs call it from main; a library loaded by a
// host leaves that choice to the host.
void keepHeapForLongReads();

} // namespace norva
