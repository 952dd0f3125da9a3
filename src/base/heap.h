#pragma once

#include <cstddef>
#include <memory>

namespace norva {

// For the programs that read long results: the database clients allocate and
// free a batch of rows again and again, and glibc would give the freed top of
// the heap back to the system after every batch, only to fault it in again
// for the next one. This keeps a few megabytes for reuse instead, and takes
// blocks of up to 32 MB from the heap rather than mapping each. It also
// grows the heap once and asks for transparent huge pages on it (see
// adviseHugePages). It changes the whole process, so programs call it from
// main; a library loaded by a host leaves that choice to the host.
void keepHeapForLongReads();

// Asks the system for transparent huge pages on the whole 2 MB pages inside
// [data, data + bytes), where it leaves them to the program's choice: pages
// touched afterwards fault in 2 MB at a time instead of 4 KB. Advice only;
// nothing is touched.
void adviseHugePages(void* data, std::size_t bytes);

// std::allocator that advises huge pages on large arrays (a sort over a
// year's movements) before they are filled.
template <typename T> struct HugePageAllocator : std::allocator<T>
{
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    template <typename U> struct rebind
    {
        using other = HugePageAllocator<U>;
    };
    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>::allocate(n);
        if (n * sizeof(T) >= kLarge)
            adviseHugePages(p, n * sizeof(T));
        return p;
    }

private:
    static constexpr std::size_t kLarge = 4 * 1024 * 1024;
};

// Memory mapped for each allocation and given back to the system as soon
// as it is freed, whatever the heap keeps (keepHeapForLongReads): for large
// buffers that are emptied while something else grows in their place.
void* mapMemory(std::size_t bytes); // throws std::bad_alloc
void unmapMemory(void* data, std::size_t bytes) noexcept;

template <typename T> struct MappedAllocator
{
    using value_type = T;
    MappedAllocator() = default;
    template <typename U> MappedAllocator(const MappedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(mapMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { unmapMemory(p, n * sizeof(T)); }
    template <typename U> bool operator==(const MappedAllocator<U>&) const noexcept { return true; }
};

} // namespace norva
