// The heap settings of the long-reading programs: advice on huge pages
// touches no memory, and the arrays made with it hold what is put in them.

#include "heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// Resident memory of this process in bytes, from /proc/self/statm.
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

constexpr std::int64_t kMiB = 1024 * 1024;

} // namespace

TEST(Heap, SettingsAndAdviceTouchNoMemory)
{
    const std::int64_t before = residentBytes();
    norva::keepHeapForLongReads();
    std::vector<std::uint64_t, norva::HugePageAllocator<std::uint64_t>> big;
    big.reserve(std::size_t(64 * kMiB / 8)); // advised, not filled
    const std::int64_t grown = residentBytes() - before;
    // Far below the heap grown by keepHeapForLongReads (192 MB) and the 64 MB
    // array; the sanitizer's shadow of the array is about 8 MB.
    EXPECT_LT(grown, 24 * kMiB);
}

TEST(Heap, ArraysWithHugePageAdviceHoldTheirValues)
{
    for (const std::size_t n :
         {std::size_t(10), std::size_t(1) << 20, (std::size_t(1) << 21) + 7}) {
        std::vector<std::uint32_t, norva::HugePageAllocator<std::uint32_t>> v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = std::uint32_t(i * 2654435761u);
        std::uint64_t sum = 0, expected = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += v[i];
            expected += std::uint32_t(i * 2654435761u);
        }
        EXPECT_EQ(sum, expected) << n;
        EXPECT_EQ(v.front(), 0u);
    }
    // Advice over a range that is not aligned, or smaller than a huge page,
    // is accepted and changes nothing.
    std::vector<char> small(4096, 'x');
    norva::adviseHugePages(small.data() + 1, 100);
    EXPECT_EQ(small[1], 'x');
}
