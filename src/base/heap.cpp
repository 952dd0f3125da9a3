#include "heap.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norva {

void keepHeapForLongReads()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    // Blocks up to 32 MB (glibc's largest threshold) come from the heap too:
    // mapped blocks go back to the system when freed, and the pages of a
    // new one are faulted in and zeroed again (each page of a PDF and each
    // block of rows).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

} // namespace norva
