#include "convert/simd/ConvertRows.h"

#include "convert/PlainRows.h"

#include <cstdint>

namespace bxpicbuf {
namespace {

const ConvertRowTable kPlain = {
    RgbToYuvBytesPlain, YuvToRgbBytesPlain, RgbToYuvWordsPlain, YuvToRgbWordsPlain, PlusGray8Plain,
    PlusGray64Plain,    ExtractRgb8Plain,   InsertRgb8Plain,        AverageRgb8Plain,   RepeatGray8ToRgb8Plain,
    BytesToWordsPlain,
};

}  // namespace

const ConvertRowTable& ConvertRowsFor(SimdLevel level) noexcept
{
    level = AvailableAtOrBelow(level);
#if defined(__x86_64__) || defined(_M_X64)
    switch (level) {
    case SimdLevel::kAvx2:
        return ConvertRowsAvx2();
    case SimdLevel::kSse41:
        return ConvertRowsSse41();
    case SimdLevel::kSse2:
        return ConvertRowsSse2();
    default:
        break;
    }
#endif
    return kPlain;
}

const ConvertRowTable& ConvertRows() noexcept
{
    return ConvertRowsFor(ActiveSimdLevel());
}

bool RowsOverlap(const unsigned char* w, std::int64_t wBytes, const unsigned char* r, std::int64_t rBytes) noexcept
{
    const auto wa = reinterpret_cast<std::uintptr_t>(w);
    const auto ra = reinterpret_cast<std::uintptr_t>(r);
    return wa < ra + static_cast<std::uintptr_t>(rBytes) && ra < wa + static_cast<std::uintptr_t>(wBytes);
}

}  // namespace bxpicbuf
