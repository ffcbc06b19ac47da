/*
 * Replaces the heap layer with malloc and free plus process-wide atomic counters, so that tests
 * can make allocations fail and count leaks. A request is counted first, then spends budget, and
 * only a block really obtained raises the live count.
 */
#include "TestHeap.h"

#include "buffer/ProcessHeap.h"

#include <atomic>
#include <cstdlib>

namespace bxpicbuf {
namespace {
std::atomic<long> g_live{0};
std::atomic<long> g_requests{0};
std::atomic<long> g_budget{-1};  // successes left before failing; -1: unlimited
}  // namespace

void* HeapAllocBlock(std::size_t n) noexcept
{
    g_requests.fetch_add(1);
    long budget = g_budget.load();
    while (budget >= 0) {
        if (budget == 0)
            return nullptr;
        // A failed exchange reloads budget, so the loop tests for 0 again and two threads cannot
        // spend the same success.
        if (g_budget.compare_exchange_weak(budget, budget - 1))
            break;
    }
    void* p = std::malloc(n != 0 ? n : 1);
    if (p != nullptr)
        g_live.fetch_add(1);
    return p;
}

void HeapFreeBlock(void* p) noexcept
{
    if (p != nullptr)
        g_live.fetch_sub(1);
    std::free(p);
}

namespace testheap {
void FailAfter(long successes) { g_budget.store(successes < 0 ? 0 : successes); }
void Reset() { g_budget.store(-1); }
long LiveBlocks() { return g_live.load(); }
long Requests() { return g_requests.load(); }

Scope::Scope() : live_(LiveBlocks()) { Reset(); }
Scope::~Scope() { Reset(); }
long Scope::Leaked() const { return LiveBlocks() - live_; }
}  // namespace testheap

}  // namespace bxpicbuf
