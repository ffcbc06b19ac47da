#include "FuzzHeap.h"

#include "buffer/ProcessHeap.h"

#include <cstdlib>

namespace bxpicbuf {
namespace {
long g_live = 0;
long g_requests = 0;
long g_failures = 0;
long g_budget = -1;  // successes left before failing; -1: unlimited
}  // namespace

void* HeapAllocBlock(std::size_t n) noexcept
{
    ++g_requests;
    if (g_budget == 0 || n > fuzzheap::kCapBytes) {
        ++g_failures;
        return nullptr;
    }
    if (g_budget > 0)
        --g_budget;
    // malloc(0) may return null, so a zero-byte request asks for one byte and null means failure
    // alone.
    void* p = std::malloc(n != 0 ? n : 1);
    if (p != nullptr)
        ++g_live;
    return p;
}

void HeapFreeBlock(void* p) noexcept
{
    if (p != nullptr)
        --g_live;
    std::free(p);
}

// Advice on the fuzz heap's blocks could outlive them: none is given.
bool BlockIsOwnMapping(const void*, std::size_t) noexcept { return false; }

namespace fuzzheap {
void FailAfter(long successes) { g_budget = successes < 0 ? 0 : successes; }
void Reset() { g_budget = -1; }
long LiveBlocks() { return g_live; }
long Requests() { return g_requests; }
long Failures() { return g_failures; }
}  // namespace fuzzheap

}  // namespace bxpicbuf
