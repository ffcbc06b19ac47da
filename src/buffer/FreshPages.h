// Backing the pages of a fresh block in one step, for code that is about to
// write the whole block anyway.
#ifndef BXPICBUF_FRESHPAGES_H
#define BXPICBUF_FRESHPAGES_H

#include <cstddef>

namespace bxpicbuf {

// Asks the system to give the whole pages within [block, block + bytes)
// their memory now, as writing them would, in one request instead of one
// page fault per page (on Linux about a third less time for a block of
// fresh pages). No byte changes; where the system cannot do it, or for
// blocks under 1 MiB, nothing happens and the writes fault in the pages as
// usual.
void BackPagesForWriting(void* block, std::size_t bytes) noexcept;

}  // namespace bxpicbuf

#endif  // BXPICBUF_FRESHPAGES_H
