// Backing the pages of a fresh block in one step, for code that is about to
// write the whole block anyway.
#ifndef BXPICBUF_FRESHPAGES_H
#define BXPICBUF_FRESHPAGES_H

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

// Bytes of a huge page on x86-64 and 64-bit ARM Linux.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The whole huge pages of [block, block + bytes): the 2 MiB-aligned
// interior [first, end), empty (first == end) when the block spans none.
struct PageSpan
{
    std::uintptr_t first;
    std::uintptr_t end;
};
PageSpan HugePageInterior(const void* block, std::size_t bytes) noexcept;

// Asks the system to back the whole huge pages of a block that nothing has
// written yet with huge pages (Linux, transparent huge pages in madvise
// mode): the first write then costs one fault per 2 MiB instead of one per
// 4 KiB. No byte changes and the block is released as any other; blocks
// that span no huge page, blocks that are not a mapping of their own
// (BlockIsOwnMapping: the advice would outlive them), systems without the
// advice and refusals are left as they are.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;

// Asks the system to give the whole pages within [block, block + bytes)
// their memory now, as writing them would, in one request instead of one
// page fault per page (on Linux about a third less time for a block of
// fresh pages). No byte changes; where the system cannot do it, or for
// blocks under 1 MiB, nothing happens and the writes fault in the pages as
// usual.
void BackPagesForWriting(void* block, std::size_t bytes) noexcept;

}  // namespace bxpicbuf

#endif  // BXPICBUF_FRESHPAGES_H
