// The conversion rows of the AVX2 level: the colour space in integer lanes
// (ColourAvx2.cpp), 32-byte vectors for the one-component rows
// (PlaneRowsAvx2.cpp). (Compiled with -mavx2 alone: no fused multiply-add,
// which would change results.)
#if defined(__x86_64__) || defined(_M_X64)

#include "convert/simd/ColourAvx2.h"
#include "convert/simd/ConvertRows.h"
#include "convert/simd/PlaneRows.h"

namespace bxpicbuf {
namespace {

const ConvertRowTable kAvx2 = {
    RgbToYuvBytesAvx2,     YuvToRgbBytesAvx2,     RgbToYuvWordsAvx2,     YuvToRgbWordsAvx2,
    PlusGray8Avx2,         PlusGray64Avx2,        ExtractRgb8Avx2,       InsertRgb8Avx2,
    AverageRgb8Avx2,       RepeatGray8Avx2,       BytesToWordsAvx2,
};

}  // namespace

const ConvertRowTable& ConvertRowsAvx2() noexcept { return kAvx2; }

}  // namespace bxpicbuf

#endif
