#include "TestHeap.h"

#include "buffer/ProcessHeap.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#define BXPICBUF_TEST_GUARD_PAGES 1
#endif

namespace bxpicbuf {
namespace {
std::atomic<long> g_live{0};
std::atomic<long> g_requests{0};
std::atomic<long> g_budget{-1};  // successes left before failing; -1: unlimited

testheap::Guard ReadGuardMode()
{
    const char* value = std::getenv("BXPICBUF_TEST_GUARD");
    if (value == nullptr || *value == '\0')
        return testheap::Guard::kOff;
    if (std::strcmp(value, "after") == 0 || std::strcmp(value, "before") == 0) {
#if defined(BXPICBUF_TEST_GUARD_PAGES)
        return value[0] == 'a' ? testheap::Guard::kAfter : testheap::Guard::kBefore;
#else
        return testheap::Guard::kOff;  // no guard pages on this system (TestHeap.h)
#endif
    }
    std::fprintf(stderr, "BXPICBUF_TEST_GUARD=%s: expected after or before\n", value);
    std::abort();
}

#if defined(BXPICBUF_TEST_GUARD_PAGES)
// A guarded block's mapping, described by a header at the mapping's start:
// with the guard after the block, the header and the block share the
// readable pages (the block ends where they end); with the guard before it,
// the header has a page of its own ahead of the guard. The headers form a
// list, so that a block the host took from the C allocator is told apart
// without reading memory around it. Nothing here allocates: test programs
// may count or fail operator new.
struct Mapping
{
    Mapping* prev;
    Mapping* next;
    unsigned char* block;
    std::size_t length;
};

std::mutex g_mappingsLock;
Mapping* g_mappings = nullptr;

std::size_t PageBytes()
{
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void* GuardedBlock(std::size_t n, testheap::Guard guard)
{
    const std::size_t page = PageBytes();
    const std::size_t header = sizeof(Mapping);
    if (n > SIZE_MAX / 2 - 4 * page)
        return nullptr;
    // Readable pages: the header and the block (after), or the header alone
    // and then the block (before); one no-access page between or behind.
    const std::size_t blockPages = (n + page - 1) / page;
    const std::size_t headPages = guard == testheap::Guard::kAfter ? (n + header + page - 1) / page : 1;
    const std::size_t length =
        guard == testheap::Guard::kAfter ? headPages * page + page : page + page + blockPages * page;
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<unsigned char*>(start);
    unsigned char* const guardPage = base + headPages * page;
    if (mprotect(guardPage, page, PROT_NONE) != 0) {
        munmap(start, length);
        return nullptr;
    }
    auto* m = reinterpret_cast<Mapping*>(base);
    m->block = guard == testheap::Guard::kAfter ? guardPage - n : guardPage + page;
    m->length = length;
    std::lock_guard<std::mutex> hold(g_mappingsLock);
    m->prev = nullptr;
    m->next = g_mappings;
    if (g_mappings != nullptr)
        g_mappings->prev = m;
    g_mappings = m;
    return m->block;
}

// Unmaps p's mapping; false when p is not a guarded block.
bool ReleaseGuarded(void* p)
{
    Mapping* m = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_mappingsLock);
        for (m = g_mappings; m != nullptr && m->block != p; m = m->next) {
        }
        if (m == nullptr)
            return false;
        (m->prev != nullptr ? m->prev->next : g_mappings) = m->next;
        if (m->next != nullptr)
            m->next->prev = m->prev;
    }
    munmap(m, m->length);
    return true;
}
#else
void* GuardedBlock(std::size_t, testheap::Guard) { return nullptr; }
bool ReleaseGuarded(void*) { return false; }
#endif
}  // namespace

void* HeapAllocBlock(std::size_t n) noexcept
{
    g_requests.fetch_add(1);
    long budget = g_budget.load();
    while (budget >= 0) {
        if (budget == 0)
            return nullptr;
        if (g_budget.compare_exchange_weak(budget, budget - 1))
            break;
    }
    const testheap::Guard guard = testheap::GuardMode();
    void* p = guard != testheap::Guard::kOff ? GuardedBlock(n, guard) : std::malloc(n != 0 ? n : 1);
    if (p != nullptr)
        g_live.fetch_add(1);
    return p;
}

void HeapFreeBlock(void* p) noexcept
{
    if (p == nullptr)
        return;
    g_live.fetch_sub(1);
    if (testheap::GuardMode() == testheap::Guard::kOff || !ReleaseGuarded(p))
        std::free(p);
}

// The test heap's blocks are never advised: advice on them could outlive them.
bool BlockIsOwnMapping(const void*, std::size_t) noexcept { return false; }

namespace testheap {
void FailAfter(long successes) { g_budget.store(successes < 0 ? 0 : successes); }
void Reset() { g_budget.store(-1); }
long LiveBlocks() { return g_live.load(); }
long Requests() { return g_requests.load(); }

Guard GuardMode()
{
    static const Guard mode = ReadGuardMode();
    return mode;
}

Scope::Scope() : live_(LiveBlocks()) { Reset(); }
Scope::~Scope() { Reset(); }
long Scope::Leaked() const { return LiveBlocks() - live_; }
}  // namespace testheap

}  // namespace bxpicbuf
