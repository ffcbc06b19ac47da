// AVX2 rows of the one-component work: 32 bytes of every plane per step.
//
// Each row first runs its plain loop over the few pixels before the
// destination reaches a 32-byte boundary, so that the vector stores never
// straddle two cache lines (picture blocks start 16 bytes past a boundary),
// then whole vectors, then the plain loop again over the rest. The plain
// loop computes each pixel on its own, so where a row is split changes no
// byte.
//
// Three-byte pixels take 32 pixels (96 bytes) a step. Byte shuffles work
// within each 16-byte lane, so the 96 bytes are seen as two blocks of 48,
// pixels 0..15 in the low lanes and 16..31 in the high lanes of three
// vectors: A = bytes 0..15 and 48..63, B = 16..31 and 64..79, C = 32..47 and
// 80..95. Within a lane that is the 48-byte layout of 16 pixels, and one set
// of 16-byte controls, repeated in both lanes, serves both halves.

#include "convert/simd/PlaneRows.h"

#include "convert/PlainRows.h"
#include "convert/simd/Bytes16.h"

#include <immintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace avx2 {
namespace {

inline __m256i Load32(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store32(unsigned char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i Load(const std::int8_t (&c)[32]) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)); }

// 16 bytes at lo in the low lane, 16 at hi in the high lane.
inline __m256i Load2x16(const unsigned char* lo, const unsigned char* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(lo)), Load16(hi), 1);
}

// The 16 bytes at p in both lanes.
inline __m256i Broadcast16(const unsigned char* p) { return _mm256_broadcastsi128_si256(Load16(p)); }

// Elements before p + elementBytes * count reaches a 32-byte boundary, at
// most n; 0 when no whole number of elements gets there.
inline std::int64_t HeadToBoundary(const unsigned char* p, std::int64_t elementBytes, std::int64_t n)
{
    const auto misalign = static_cast<std::int64_t>((0u - reinterpret_cast<std::uintptr_t>(p)) & 31u);
    std::int64_t head = 0;
    if (elementBytes == 3)
        head = (misalign * 11) & 31;  // 3 * 11 = 33 = 1 (mod 32)
    else if (misalign % elementBytes == 0)
        head = misalign / elementBytes;
    return head < n ? head : n;
}

// ---- Controls ----

// split[c][j]: within one lane, the bytes of component c of 16 pixels that
// lie in the lane of vector j (A, B, C), moved to their pixel's place; -128
// elsewhere gives 0.
struct SplitControls
{
    std::int8_t split[3][3][32]{};
};

constexpr SplitControls MakeSplitControls()
{
    SplitControls s{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            for (int q = 0; q < 32; ++q) {
                const int p = 3 * (q % 16) + c;  // byte of pixel q's component c within the lane's 48
                s.split[c][j][q] = static_cast<std::int8_t>(p / 16 == j ? p % 16 : -128);
            }
    return s;
}

constexpr SplitControls kSplit = MakeSplitControls();

// For the 96 bytes written by a step, as three vectors j of 32 bytes: the
// pixel whose byte goes to byte q, counted within the 16 pixels that vector
// j's source holds in that lane (Spread), and which component that byte is.
// The sources: j = 0 has pixels 0..15 in both lanes, j = 1 pixels 0..15 and
// 16..31, j = 2 pixels 16..31 in both lanes.
struct SpreadControls
{
    std::int8_t pixel[3][32]{};
    std::int8_t component[3][32]{};
};

constexpr SpreadControls MakeSpreadControls()
{
    SpreadControls s{};
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 32; ++q) {
            const int byte = 32 * j + q;
            const int base = j == 0 ? 0 : j == 2 ? 16 : (q < 16 ? 0 : 16);
            s.pixel[j][q] = static_cast<std::int8_t>(byte / 3 - base);
            s.component[j][q] = static_cast<std::int8_t>(byte % 3);
        }
    return s;
}

constexpr SpreadControls kSpread = MakeSpreadControls();

// The sources of the three vectors written for pixels src[0..31].
struct SpreadSources
{
    __m256i v[3];
    explicit SpreadSources(const unsigned char* s) : v{Broadcast16(s), Load32(s), Broadcast16(s + 16)} {}
};

// Plane c of the 32 pixels at s, one byte each, in pixel order.
inline __m256i SplitPlane(const __m256i abc[3], const __m256i control[3])
{
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(abc[0], control[0]), _mm256_shuffle_epi8(abc[1], control[1])),
        _mm256_shuffle_epi8(abc[2], control[2]));
}

inline void LoadPixels(const unsigned char* s, __m256i abc[3])
{
    abc[0] = Load2x16(s, s + 48);
    abc[1] = Load2x16(s + 16, s + 64);
    abc[2] = Load2x16(s + 32, s + 80);
}

// Reads of a long source page after page stall at every page's start, where
// the processor's own prefetching stops; asking for the bytes a page ahead
// was faster on a picture larger than the caches (docs/performance.md,
// "Measurements behind the code"). The addresses are kept inside the source.
inline void PrefetchAhead(const unsigned char* src, std::int64_t at, std::int64_t bytes)
{
    constexpr std::int64_t kAhead = 4096;
    const std::int64_t last = bytes - 1;
    _mm_prefetch(reinterpret_cast<const char*>(src + (at + kAhead < last ? at + kAhead : last)), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + (at + kAhead + 64 < last ? at + kAhead + 64 : last)), _MM_HINT_T0);
}

// (b + g + r) / 3 in 16-bit lanes: for every sum s <= 765, s / 3 equals
// (s * 43691) >> 17, the high word of the product shifted right by one
// (43691 = (2^17 + 1) / 3, so the product is s / 3 + s / (3 * 2^17), and the
// added part, below 1/512, never reaches the next integer from a remainder of
// at most 2/3).
inline __m256i DivideBy3(__m256i s) { return _mm256_srli_epi16(_mm256_mulhi_epu16(s, _mm256_set1_epi16(-21845)), 1); }

}  // namespace

// ---- Addition ----

// Rows from which PlusGray8 walks two halves side by side: about where they
// leave the second-level cache.
constexpr std::int64_t kPlusHalvesBytes = std::int64_t{1} << 20;

// 64 bytes of both rows from x on.
inline void PlusGray8Step(unsigned char* a, const unsigned char* b, std::int64_t x)
{
    const __m256i s0 = _mm256_adds_epu8(Load32(a + x), Load32(b + x));
    const __m256i s1 = _mm256_adds_epu8(Load32(a + x + 32), Load32(b + x + 32));
    Store32(a + x, s0);
    Store32(a + x + 32, s1);
}

// Saturating byte addition is exactly min(a + b, 255). Each step loads from
// both rows before it stores, as the plain loop reads each element before it
// writes it, so a and b may be the same row.
//
// A long row (a whole picture whose rows lie back to back) is walked as two
// halves side by side, a step of each in turn: four streams of lines instead
// of two keep more of them on their way from the last-level cache at once
// (a 4096 x 4096 picture, 33.5 MB of both, against a 32 MB cache: 0.81 to
// 0.73 of the time of cv::add, docs/performance.md). The second half starts
// 2112 bytes (mod 4096) after the first, so that the halves' lines fall in
// other cache sets: halves a multiple of 4096 bytes apart gained less (0.76).
std::int64_t PlusGray8(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = HeadToBoundary(a, 1, n);
    PlusGray8Plain(a, b, x);
    if (n - x >= kPlusHalvesBytes) {
        const std::int64_t half = (((n - x) / 2) & ~std::int64_t{4095}) - 4096 + 2112;
        for (std::int64_t k = x; k < x + half; k += 64) {
            PlusGray8Step(a, b, k);
            PlusGray8Step(a, b, k + half);
        }
        x += 2 * half;
    }
    for (; x + 64 <= n; x += 64)
        PlusGray8Step(a, b, x);
    for (; x + 32 <= n; x += 32)
        Store32(a + x, _mm256_adds_epu8(Load32(a + x), Load32(b + x)));
    return x;
}

// b + a, four doubles a vector (the sum of two doubles does not depend on
// their order, bit for bit). Two vectors a step: on long rows four a step
// ran slower (docs/performance.md, "Measurements behind the code").
std::int64_t PlusGray64(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = HeadToBoundary(a, 8, n);
    PlusGray64Plain(a, b, x);
    for (; x + 8 <= n; x += 8) {
        double* pa = reinterpret_cast<double*>(a + 8 * x);
        const double* pb = reinterpret_cast<const double*>(b + 8 * x);
        const __m256d s0 = _mm256_add_pd(_mm256_loadu_pd(pb), _mm256_loadu_pd(pa));
        const __m256d s1 = _mm256_add_pd(_mm256_loadu_pd(pb + 4), _mm256_loadu_pd(pa + 4));
        _mm256_storeu_pd(pa, s0);
        _mm256_storeu_pd(pa + 4, s1);
    }
    return x;
}

// ---- Component planes of three-byte pixels ----

std::int64_t ExtractRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    std::int64_t x = HeadToBoundary(dst, 1, n);
    ExtractRgb8Plain(dst, src, x, k);
    const __m256i control[3] = {Load(kSplit.split[k][0]), Load(kSplit.split[k][1]), Load(kSplit.split[k][2])};
    for (; x + 32 <= n; x += 32) {
        __m256i abc[3];
        LoadPixels(src + 3 * x, abc);
        Store32(dst + x, SplitPlane(abc, control));
    }
    return x;
}

// The bytes of component k come from src through the spread controls with
// the other bytes' controls set to -128 (giving 0); a blend keeps the other
// components' bytes of dst.
std::int64_t InsertRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    std::int64_t x = HeadToBoundary(dst, 3, n);
    InsertRgb8Plain(dst, src, x, k);
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(k));
    __m256i mask[3], control[3];
    for (int j = 0; j < 3; ++j) {
        mask[j] = _mm256_cmpeq_epi8(Load(kSpread.component[j]), wanted);
        control[j] = _mm256_blendv_epi8(_mm256_set1_epi8(-128), Load(kSpread.pixel[j]), mask[j]);
    }
    for (; x + 32 <= n; x += 32) {
        unsigned char* d = dst + 3 * x;
        const SpreadSources s(src + x);
        for (int j = 0; j < 3; ++j)
            Store32(d + 32 * j,
                    _mm256_blendv_epi8(Load32(d + 32 * j), _mm256_shuffle_epi8(s.v[j], control[j]), mask[j]));
    }
    return x;
}

// ---- Grey and colour bytes ----

std::int64_t AverageRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n)
{
    std::int64_t x = HeadToBoundary(dst, 1, n);
    AverageRgb8Plain(dst, src, x);
    __m256i control[3][3];
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            control[c][j] = Load(kSplit.split[c][j]);
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 32 <= n; x += 32) {
        PrefetchAhead(src, 3 * x, 3 * n);
        __m256i abc[3];
        LoadPixels(src + 3 * x, abc);
        const __m256i b = SplitPlane(abc, control[0]), g = SplitPlane(abc, control[1]), r = SplitPlane(abc, control[2]);
        // The unpacks and the pack work within each lane, so the pixels keep
        // their order.
        const __m256i lo =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(g, zero)),
                             _mm256_unpacklo_epi8(r, zero));
        const __m256i hi =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(g, zero)),
                             _mm256_unpackhi_epi8(r, zero));
        Store32(dst + x, _mm256_packus_epi16(DivideBy3(lo), DivideBy3(hi)));
    }
    return x;
}

std::int64_t RepeatGray8(unsigned char* dst, const unsigned char* src, std::int64_t n)
{
    std::int64_t x = HeadToBoundary(dst, 3, n);
    RepeatGray8ToRgb8Plain(dst, src, x);
    const __m256i control[3] = {Load(kSpread.pixel[0]), Load(kSpread.pixel[1]), Load(kSpread.pixel[2])};
    for (; x + 32 <= n; x += 32) {
        unsigned char* d = dst + 3 * x;
        const SpreadSources s(src + x);
        for (int j = 0; j < 3; ++j)
            Store32(d + 32 * j, _mm256_shuffle_epi8(s.v[j], control[j]));
    }
    return x;
}

// ---- Depth ----

std::int64_t BytesToWords(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift)
{
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    std::int64_t i = HeadToBoundary(out, 2, n);
    BytesToWordsPlain(out, in, i, shift);
    for (; i + 32 <= n; i += 32) {
        const __m256i lo = _mm256_sll_epi16(_mm256_cvtepu8_epi16(Load16(in + i)), count);
        const __m256i hi = _mm256_sll_epi16(_mm256_cvtepu8_epi16(Load16(in + i + 16)), count);
        Store32(out + 2 * i, lo);
        Store32(out + 2 * i + 32, hi);
    }
    for (; i + 16 <= n; i += 16)
        Store32(out + 2 * i, _mm256_sll_epi16(_mm256_cvtepu8_epi16(Load16(in + i)), count));
    return i;
}

}  // namespace avx2
}  // namespace bxpicbuf
