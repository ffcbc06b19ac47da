/*
 * Pairs the plain row table with the list of its member pointers and passes both to the resolver
 * of core/Dispatch.h, which the two accessors ask for a level's rows. The overlap test uses
 * addresses alone and touches no table.
 */
#include "convert/simd/ConvertRows.h"

#include "convert/PlainRows.h"
#include "core/Dispatch.h"

#include <cstdint>

namespace bxpicbuf {
namespace {

// Filled by position, so the order must follow the fields of ConvertRowTable; neighbours share a
// function type, and a swap would still compile.
const ConvertRowTable kPlain = {
    RgbToYuvBytesPlain, YuvToRgbBytesPlain,     RgbToYuvWordsPlain, YuvToRgbWordsPlain,
    PlusGray8Plain,     PlusGray64Plain,        ExtractRgb8Plain,   InsertRgb8Plain,
    AverageRgb8Plain,   RepeatGray8ToRgb8Plain, BytesToWordsPlain,
};

using Members =
    TableMembers<&ConvertRowTable::rgbToYuvBytes, &ConvertRowTable::yuvToRgbBytes, &ConvertRowTable::rgbToYuvWords,
                 &ConvertRowTable::yuvToRgbWords, &ConvertRowTable::plusGray8, &ConvertRowTable::plusGray64,
                 &ConvertRowTable::extractRgb8, &ConvertRowTable::insertRgb8, &ConvertRowTable::averageRgb8,
                 &ConvertRowTable::repeatGray8, &ConvertRowTable::bytesToWords>;

}  // namespace

const ConvertRowTable& ConvertRowsAt(SimdLevel level) noexcept { return ResolvedTables<Members>(kPlain).At(level); }

const ConvertRowTable& ConvertRowsActive() noexcept { return ResolvedTables<Members>(kPlain).Active(); }

bool RowsOverlap(const unsigned char* w, std::int64_t wBytes, const unsigned char* r, std::int64_t rBytes) noexcept
{
    const auto wa = reinterpret_cast<std::uintptr_t>(w);
    const auto ra = reinterpret_cast<std::uintptr_t>(r);
    // Both ranges are half-open: 10 bytes at 100 and a row at 110 only touch, since 110 < 110
    // fails.
    return wa < ra + static_cast<std::uintptr_t>(rBytes) && ra < wa + static_cast<std::uintptr_t>(wBytes);
}

}  // namespace bxpicbuf
