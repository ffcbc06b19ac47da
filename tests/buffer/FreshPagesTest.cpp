#include "buffer/FreshPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using bxpicbuf::BackPagesForWriting;

namespace {

// A pattern that no page of zeros or of any single byte reproduces.
unsigned char PatternAt(std::size_t i) { return static_cast<unsigned char>(i * 131 + (i >> 12)); }

}  // namespace

// Backing pages must leave every written byte as it was (advice that drops
// pages would not): a block from the heap with every third page written and
// the pages between them fresh, at offsets and sizes that start and end
// inside a page, below and above the size the call acts from.
TEST(FreshPages, BackingKeepsEveryWrittenByte)
{
    constexpr std::size_t kPage = 4096;
    for (std::size_t bytes : {std::size_t{4000}, std::size_t{1} << 20, (std::size_t{3} << 20) + 123}) {
        SCOPED_TRACE(bytes);
        for (std::size_t offset : {std::size_t{0}, std::size_t{1}, kPage - 1}) {
            auto* storage = static_cast<unsigned char*>(std::malloc(bytes + offset));
            ASSERT_NE(storage, nullptr);
            unsigned char* block = storage + offset;
            const auto written = [&](std::size_t i) { return i / kPage % 3 == 0; };
            for (std::size_t i = 0; i < bytes; ++i)
                if (written(i))
                    block[i] = PatternAt(i);
            BackPagesForWriting(block, bytes);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                changed += written(i) && block[i] != PatternAt(i) ? 1 : 0;
            std::free(storage);
            ASSERT_EQ(changed, 0u) << "offset " << offset;
        }
    }
}

TEST(FreshPages, NullAndEmptyBlocksAreLeftAlone)
{
    BackPagesForWriting(nullptr, 0);
    BackPagesForWriting(nullptr, std::size_t{8} << 20);
    unsigned char byte = 7;
    BackPagesForWriting(&byte, 0);
    EXPECT_EQ(byte, 7);
}

// The advice covers exactly the whole 2 MiB pages of a block, and nothing
// for blocks that span none (small ones, and larger ones that cross a
// boundary without covering a page).
TEST(FreshPages, HugePageInteriorIsTheWholeHugePages)
{
    constexpr std::uintptr_t kHuge = bxpicbuf::kHugePageBytes;
    struct Case
    {
        std::uintptr_t start;
        std::size_t bytes;
        std::uintptr_t first, end;
    };
    const Case cases[] = {
        {16 * kHuge, kHuge, 16 * kHuge, 17 * kHuge},                 // exactly one page
        {16 * kHuge + 16, kHuge, 0, 0},                              // one page's size, straddling
        {16 * kHuge + 16, 2 * kHuge - 32, 0, 0},                     // across one boundary: none whole
        {16 * kHuge + 16, 2 * kHuge, 17 * kHuge, 18 * kHuge},        // one whole page inside
        {16 * kHuge + 16, 3 * kHuge, 17 * kHuge, 19 * kHuge},
        {16 * kHuge - 4096, 24 * kHuge + 4096, 16 * kHuge, 40 * kHuge},
        {16 * kHuge, 4096, 0, 0},                                    // small blocks: none
        {16 * kHuge, kHuge - 1, 0, 0},
    };
    for (const Case& c : cases) {
        const bxpicbuf::PageSpan span = bxpicbuf::HugePageInterior(reinterpret_cast<void*>(c.start), c.bytes);
        const std::uintptr_t length = span.end - span.first;
        const std::uintptr_t expected = c.end - c.first;
        EXPECT_EQ(length, expected) << c.start << " + " << c.bytes;
        if (expected != 0) {
            EXPECT_EQ(span.first, c.first) << c.start << " + " << c.bytes;
        }
    }
    EXPECT_EQ(bxpicbuf::HugePageInterior(nullptr, 8 * kHuge).end, 0u);
}
