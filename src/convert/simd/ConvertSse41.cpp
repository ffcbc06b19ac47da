// The conversion rows of the SSE4.1 level: byte shuffles for the
// three-component rows, two 128-bit registers for four doubles. Addition and
// widening are those of SSE2.
#include "convert/simd/ConvertRows.h"
#include "convert/simd/Sse41Rows.h"

namespace bxpicbuf {
namespace sse41 {
namespace {

// Four doubles as two halves.
struct Quad128
{
    struct D
    {
        __m128d lo, hi;
    };
    static D Splat(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
    // The conversion reads only the two low integers, so the shift by 8 bytes brings integers 2
    // and 3 down for the high half.
    static D FromInt(__m128i i) { return {_mm_cvtepi32_pd(i), _mm_cvtepi32_pd(_mm_srli_si128(i, 8))}; }
    template <int E, int G> static void LoadGroup(const unsigned char* s, D out[3])
    {
        const GroupLanes<E, G> lanes(s);
        for (int c = 0; c < 3; ++c)
            out[c] = FromInt(lanes.c[c]);
    }
    // Each conversion truncates toward zero and leaves its two integers in the low 64 bits; the
    // unpack joins them in order, so lo = {1.9, -1.9}, hi = {3.2, 4.7} gives 1, -1, 3, 4.
    static __m128i ToInt(D d) { return _mm_unpacklo_epi64(_mm_cvttpd_epi32(d.lo), _mm_cvttpd_epi32(d.hi)); }
    static D Add(D a, D b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    static D Sub(D a, D b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
    static D Mul(D a, D b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    // Drops the fraction but stays in doubles, so -2.7 becomes -2.0.
    static D Trunc(D a)
    {
        constexpr int kToZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
        return {_mm_round_pd(a.lo, kToZero), _mm_round_pd(a.hi, kToZero)};
    }
};

using Color = ColorRows<Quad128>;

// Value-initialisation leaves plusGray8, plusGray64 and bytesToWords null, which marks them as
// taken from the level below.
ConvertRowTable Make()
{
    ConvertRowTable t{};
    t.rgbToYuvBytes = FinishedRow<Color::RgbToYuvBytes, RgbToYuvBytesPlain, 3, 3>;
    t.yuvToRgbBytes = FinishedRow<Color::YuvToRgbBytes, YuvToRgbBytesPlain, 3, 3>;
    t.rgbToYuvWords = FinishedRow<Color::RgbToYuvWords, RgbToYuvWordsPlain, 6, 6>;
    t.yuvToRgbWords = FinishedRow<Color::YuvToRgbWords, YuvToRgbWordsPlain, 6, 6>;
    // The last two arguments are bytes written and read per element: after 16 pixels done, the
    // plain row resumes at dst + 16 and src + 48.
    t.extractRgb8 = FinishedRow<ExtractRgb8Sse41, ExtractRgb8Plain, 1, 3>;
    t.insertRgb8 = FinishedRow<InsertRgb8Sse41, InsertRgb8Plain, 3, 1>;
    t.averageRgb8 = FinishedRow<AverageRgb8Sse41, AverageRgb8Plain, 1, 3>;
    t.repeatGray8 = FinishedRow<RepeatGray8Sse41, RepeatGray8ToRgb8Plain, 3, 1>;
    return t;
}

}  // namespace

const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept { return TableMadeOnce<ConvertRowTable, Make>(); }

}  // namespace sse41
}  // namespace bxpicbuf
