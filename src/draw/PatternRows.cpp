// The plain rows of the three-byte fills, and the rows of each level.
#include "draw/PatternRows.h"

#include "core/Dispatch.h"

#include <cstring>

namespace bxpicbuf {
namespace {

// 32 pixels at a time from the pattern, then pixel by pixel.
std::size_t Fill3Plain(unsigned char* d, const unsigned char* pattern, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        std::memcpy(d + 3 * i, pattern, kPatternBytes);
    for (; i < n; ++i)
        std::memcpy(d + 3 * i, pattern, 3);
    return n;
}

void EndPlain() {}

const PatternFillRows kPlain{"plain", Fill3Plain, Fill3Plain, EndPlain};

using Members = TableMembers<&PatternFillRows::name, &PatternFillRows::fill3, &PatternFillRows::fill3Streaming,
                             &PatternFillRows::endStreaming>;

}  // namespace

const PatternFillRows& PatternFillRowsAt(SimdLevel level) noexcept
{
    return ResolvedTables<Members>(kPlain).At(level);
}

const PatternFillRows& PatternFillRowsActive() noexcept { return ResolvedTables<Members>(kPlain).Active(); }

}  // namespace bxpicbuf
