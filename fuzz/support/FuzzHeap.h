// The heap layer linked into the fuzz targets instead of the real one. It
// forwards to the C allocator (so AddressSanitizer sees every block at its
// exact size), counts live blocks, fails on demand, and refuses blocks above
// a cap, as a heap that runs out of memory would.
#ifndef BXPICBUF_FUZZHEAP_H
#define BXPICBUF_FUZZHEAP_H

#include <cstddef>

namespace bxpicbuf::fuzzheap {

// Requests larger than this fail (the fuzzers run many processes at once).
constexpr std::size_t kCapBytes = std::size_t{64} << 20;

// The next `successes` allocations succeed and every later one fails, until Reset().
void FailAfter(long successes);
void Reset();
long LiveBlocks();
long Requests();
// Requests that failed, by FailAfter or by the cap.
long Failures();

}  // namespace bxpicbuf::fuzzheap

#endif
