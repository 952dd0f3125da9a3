#include "heap.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems

#include <new>
#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#endif

namespace norva {

#if defined(__GLIBC__)
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// What the heap is grown by at start, in blocks below the mapping threshold
// so that they come from the heap; less than the trim threshold, so that it
// stays once they are freed.
constexpr std::size_t kGrowBlock = 16 * 1024 * 1024;
constexpr int kGrowBlocks = 12;

#if !defined(__SANITIZE_ADDRESS__)
// Grows the heap once and marks it for transparent huge pages (where the
// system leaves them to the program's choice): the movement blocks, sort
// arrays and page caches of a long report then fault in 2 MB at a time
// instead of 4 KB, which took about a tenth off a year's report. Nothing is
// touched here, so memory in use does not change.
void adviseHugePagesOnHeap()
{
    void* blocks[kGrowBlocks] = {};
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (void*& b : blocks) {
        b = std::malloc(kGrowBlock);
        if (!b)
            break;
        low = std::min(low, reinterpret_cast<std::uintptr_t>(b));
        high = std::max(high, reinterpret_cast<std::uintptr_t>(b) + kGrowBlock);
    }
    // One span when the blocks lie together (the heap grew by them), else
    // each block alone, so that no other mapping is advised.
    int got = 0;
    for (void* b : blocks)
        got += b ? 1 : 0;
    if (high > low && high - low <= std::size_t(got) * (kGrowBlock + 4096)) {
        adviseHugePages(reinterpret_cast<void*>(low), high - low);
    } else {
        for (void* b : blocks)
            if (b)
                adviseHugePages(b, kGrowBlock);
    }
    for (void* b : blocks)
        std::free(b);
}
#endif

} // namespace
#endif

void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(__GLIBC__)
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = (at + bytes) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // advice only
#else
    (void)data;
    (void)bytes;
#endif
}

void* mapMemory(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void unmapMemory(void* data, std::size_t bytes) noexcept
{
    if (data && bytes > 0)
        munmap(data, bytes);
}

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
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the blocks would only sit in its quarantine.
    adviseHugePagesOnHeap();
#endif
#endif
}

} // namespace norva
