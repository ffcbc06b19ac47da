// The conversion rows of the SSE2 level (the x86-64 baseline). Rows that need
// byte shuffles stay plain here.
#if defined(__x86_64__) || defined(_M_X64)

#include "convert/simd/ConvertRows.h"
#include "convert/simd/Sse2Rows.h"

namespace bxpicbuf {
namespace {

const ConvertRowTable kSse2 = {
    RgbToYuvBytesPlain, YuvToRgbBytesPlain, RgbToYuvWordsPlain, YuvToRgbWordsPlain, PlusGray8Sse2,
    PlusGray64Sse2,     ExtractRgb8Plain,   InsertRgb8Plain,        AverageRgb8Plain,   RepeatGray8ToRgb8Plain,
    BytesToWordsSse2,
};

}  // namespace

const ConvertRowTable& ConvertRowsSse2() noexcept { return kSse2; }

}  // namespace bxpicbuf

#endif
