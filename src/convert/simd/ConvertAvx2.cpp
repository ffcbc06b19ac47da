// The conversion rows of the AVX2 level: the colour space in integer lanes
// (ColourAvx2.cpp), 32-byte vectors for the one-component rows
// (PlaneRowsAvx2.cpp). (Compiled with -mavx2 alone: no fused multiply-add,
// which would change results.)
#include "convert/simd/ColourAvx2.h"
#include "convert/simd/ConvertRows.h"
#include "convert/simd/PlaneRows.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

ConvertRowTable Make()
{
    ConvertRowTable t{};
    t.rgbToYuvBytes = RgbToYuvBytes;
    t.yuvToRgbBytes = YuvToRgbBytes;
    t.rgbToYuvWords = RgbToYuvWords;
    t.yuvToRgbWords = YuvToRgbWords;
    t.plusGray8 = PlusGray8;
    t.plusGray64 = PlusGray64;
    t.extractRgb8 = ExtractRgb8;
    t.insertRgb8 = InsertRgb8;
    t.averageRgb8 = AverageRgb8;
    t.repeatGray8 = RepeatGray8;
    t.bytesToWords = BytesToWords;
    return t;
}

}  // namespace

const ConvertRowTable* ConvertRowsOf() noexcept
{
    static const ConvertRowTable rows = Make();
    return &rows;
}

}  // namespace avx2
}  // namespace bxpicbuf
