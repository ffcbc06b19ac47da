#include "convert/simd/ConvertRows.h"

#include "convert/PlainRows.h"
#include "core/Dispatch.h"

#include <cstdint>

namespace bxpicbuf {
namespace {

const ConvertRowTable kPlain = {
    RgbToYuvBytesPlain, YuvToRgbBytesPlain,     RgbToYuvWordsPlain, YuvToRgbWordsPlain,
    PlusGray8Plain,     PlusGray64Plain,        ExtractRgb8Plain,   InsertRgb8Plain,
    AverageRgb8Plain,   RepeatGray8ToRgb8Plain, BytesToWordsPlain,
};

const ConvertRowTable* RowsOf(SimdLevel level)
{
    switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kSse2:
        return sse2::ConvertRowsOf();
    case SimdLevel::kSse41:
        return sse41::ConvertRowsOf();
    case SimdLevel::kAvx2:
        return avx2::ConvertRowsOf();
#endif
    default:
        return nullptr;
    }
}

const LevelTables<ConvertRowTable>& Tables()
{
    static const LevelTables<ConvertRowTable> tables(kPlain, RowsOf);
    return tables;
}

}  // namespace

void Overlay(ConvertRowTable& into, const ConvertRowTable& rows)
{
    TakeRows(into.rgbToYuvBytes, rows.rgbToYuvBytes);
    TakeRows(into.yuvToRgbBytes, rows.yuvToRgbBytes);
    TakeRows(into.rgbToYuvWords, rows.rgbToYuvWords);
    TakeRows(into.yuvToRgbWords, rows.yuvToRgbWords);
    TakeRows(into.plusGray8, rows.plusGray8);
    TakeRows(into.plusGray64, rows.plusGray64);
    TakeRows(into.extractRgb8, rows.extractRgb8);
    TakeRows(into.insertRgb8, rows.insertRgb8);
    TakeRows(into.averageRgb8, rows.averageRgb8);
    TakeRows(into.repeatGray8, rows.repeatGray8);
    TakeRows(into.bytesToWords, rows.bytesToWords);
}

const ConvertRowTable& ConvertRowsAt(SimdLevel level) noexcept { return Tables().At(level); }

const ConvertRowTable& ConvertRowsActive() noexcept { return Tables().Active(); }

bool RowsOverlap(const unsigned char* w, std::int64_t wBytes, const unsigned char* r, std::int64_t rBytes) noexcept
{
    const auto wa = reinterpret_cast<std::uintptr_t>(w);
    const auto ra = reinterpret_cast<std::uintptr_t>(r);
    return wa < ra + static_cast<std::uintptr_t>(rBytes) && ra < wa + static_cast<std::uintptr_t>(wBytes);
}

}  // namespace bxpicbuf
