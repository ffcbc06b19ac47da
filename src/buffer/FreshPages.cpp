#include "FreshPages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bxpicbuf {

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
