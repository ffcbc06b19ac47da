#include "core/StackUse.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace bxpicbuf {
namespace {

// 1 for small frames, 0 for the default, -1 until the first call has read
// the environment.
std::atomic<int> g_small{-1};

}  // namespace

bool SmallStackFor(const char* value) noexcept { return value != nullptr && std::strcmp(value, "small") == 0; }

bool SmallStack() noexcept
{
    int small = g_small.load(std::memory_order_acquire);
    if (small < 0) {
        // Read once, as BXPICBUF_SIMD is (core/CpuFeatures.cpp); a race
        // between first calls stores the same value twice.
        static const int fromEnvironment = SmallStackFor(std::getenv("BXPICBUF_STACK")) ? 1 : 0;
        int expected = -1;
        g_small.compare_exchange_strong(expected, fromEnvironment, std::memory_order_acq_rel);
        small = g_small.load(std::memory_order_acquire);
    }
    return small == 1;
}

bool SetSmallStack(bool small) noexcept
{
    const bool before = SmallStack();
    g_small.store(small ? 1 : 0, std::memory_order_release);
    return before;
}

}  // namespace bxpicbuf
