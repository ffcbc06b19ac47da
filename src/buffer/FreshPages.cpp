#include "FreshPages.h"

#include "ProcessHeap.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bxpicbuf {

PageSpan HugePageInterior(const void* block, std::size_t bytes) noexcept
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    constexpr std::uintptr_t kMask = kHugePageBytes - 1;
    if (block == nullptr || bytes < kHugePageBytes || start > UINTPTR_MAX - bytes)
        return {0, 0};
    const std::uintptr_t first = (start + kMask) & ~kMask;
    const std::uintptr_t end = (start + bytes) & ~kMask;
    return end > first ? PageSpan{first, end} : PageSpan{0, 0};
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice stays on the pages after the block is released: only a block that
    // is a mapping of its own, which goes back to the system with it, gets it.
    if (!BlockIsOwnMapping(block, bytes))
        return;
    const PageSpan span = HugePageInterior(block, bytes);
    // A kernel without transparent huge pages refuses: nothing to undo.
    if (span.end > span.first)
        (void)madvise(reinterpret_cast<void*>(span.first), span.end - span.first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void BackPagesForWriting(void* block, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t kLeast = std::size_t{1} << 20;
    constexpr std::uintptr_t kPage = 4096;  // a whole number of pages of any larger size too
    if (block == nullptr || bytes < kLeast)
        return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    // Unknown to an older kernel, or short of memory: the writes fault the
    // pages in instead, so the result is not looked at.
    if (end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace bxpicbuf
