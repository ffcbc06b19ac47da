// The conversion rows of the AVX2 level: the colour space in integer lanes
// (ColorAvx2.cpp), 32-byte vectors for the one-component rows
// (PlaneRowsAvx2.cpp). (Compiled with -mavx2 alone: no fused multiply-add,
// which would change results.)
#include "convert/PlainRows.h"
#include "convert/simd/ColorAvx2.h"
#include "convert/simd/ConvertRows.h"
#include "convert/simd/PlaneRows.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

ConvertRowTable Make()
{
    ConvertRowTable t{};
    t.rgbToYuvBytes = FinishedRow<RgbToYuvBytes, RgbToYuvBytesPlain, 3, 3>;
    t.yuvToRgbBytes = FinishedRow<YuvToRgbBytes, YuvToRgbBytesPlain, 3, 3>;
    t.rgbToYuvWords = FinishedRow<RgbToYuvWords, RgbToYuvWordsPlain, 6, 6>;
    t.yuvToRgbWords = FinishedRow<YuvToRgbWords, YuvToRgbWordsPlain, 6, 6>;
    t.plusGray8 = FinishedRow<PlusGray8, PlusGray8Plain, 1, 1>;
    t.plusGray64 = FinishedRow<PlusGray64, PlusGray64Plain, 8, 8>;
    t.extractRgb8 = FinishedRow<ExtractRgb8, ExtractRgb8Plain, 1, 3>;
    t.insertRgb8 = FinishedRow<InsertRgb8, InsertRgb8Plain, 3, 1>;
    t.averageRgb8 = FinishedRow<AverageRgb8, AverageRgb8Plain, 1, 3>;
    t.repeatGray8 = FinishedRow<RepeatGray8, RepeatGray8ToRgb8Plain, 3, 1>;
    t.bytesToWords = FinishedRow<BytesToWords, BytesToWordsPlain, 2, 1>;
    return t;
}

}  // namespace

const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept { return TableMadeOnce<ConvertRowTable, Make>(); }

}  // namespace avx2
}  // namespace bxpicbuf
