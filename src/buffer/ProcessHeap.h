// The one allocator of pixel blocks. On Windows it is the process heap; on
// every other platform the C allocator, so that a host obtains and releases
// blocks with std::malloc and std::free. Test builds link a replacement that
// can fail on demand (tests/support/TestHeap.cpp).
#ifndef BXPICBUF_PROCESSHEAP_H
#define BXPICBUF_PROCESSHEAP_H

#include <cstddef>

namespace bxpicbuf {

// A block of n bytes, not zeroed, or null when the heap cannot supply it.
void* HeapAllocBlock(std::size_t n) noexcept;
// Releases a block obtained from HeapAllocBlock (or by the host from the same heap).
void HeapFreeBlock(void* p) noexcept;
// Whether a block of n bytes from HeapAllocBlock is a mapping of its own,
// which releasing it hands back to the system whole: only advice given to
// such a block's pages ends with the block. False where that cannot be told.
bool BlockIsOwnMapping(const void* p, std::size_t n) noexcept;

}  // namespace bxpicbuf

#endif  // BXPICBUF_PROCESSHEAP_H
