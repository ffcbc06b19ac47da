// The test heap itself: its failures on demand and, in the runs that turn
// it on (tests/CMakeLists.txt), the no-access page beside every block.
#include "TestHeap.h"
#include "buffer/ProcessHeap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

using namespace bxpicbuf;

TEST(TestHeap, FailsOnDemandAndCountsLiveBlocks)
{
    testheap::Scope scope;
    const long live = testheap::LiveBlocks();
    testheap::FailAfter(2);
    void* a = HeapAllocBlock(10);
    void* b = HeapAllocBlock(0);
    EXPECT_EQ(HeapAllocBlock(10), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(testheap::LiveBlocks(), live + 2);
    testheap::Reset();
    void* c = HeapAllocBlock(4096);
    ASSERT_NE(c, nullptr);
    std::memset(a, 1, 10);
    std::memset(c, 2, 4096);
    HeapFreeBlock(a);
    HeapFreeBlock(b);
    HeapFreeBlock(c);
    EXPECT_EQ(scope.Leaked(), 0);
    // A block the host took from the C allocator is released too.
    HeapFreeBlock(std::malloc(7));
}

// Each size touches the no-access page with its last byte (guard after) or
// its first byte follows it (guard before): one byte beyond faults.
TEST(TestHeapDeathTest, TheByteBeyondAGuardedBlockFaults)
{
    const testheap::Guard guard = testheap::GuardMode();
    if (guard == testheap::Guard::kOff)
        GTEST_SKIP() << "BXPICBUF_TEST_GUARD is not set (or not supported here)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (std::size_t n : {std::size_t{1}, std::size_t{17}, std::size_t{4095}, std::size_t{4096}, std::size_t{100001}}) {
        SCOPED_TRACE(n);
        auto* p = static_cast<unsigned char*>(HeapAllocBlock(n));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5a, n);  // every byte of the block is there
        volatile unsigned char* beyond = guard == testheap::Guard::kAfter ? p + n : p - 1;
        EXPECT_DEATH((void)*beyond, "");
        EXPECT_DEATH(*beyond = 1, "");
        HeapFreeBlock(p);
    }
}
