// Vector loops of the double-precision bilinear kernels for AVX2 (the file
// gets -mavx2, never FMA): each lane computes what the plain loop computes
// for its column, in the same order.
//
// Runs that stay on one pair of source rows (dSin exactly 0, as in a pure
// zoom or shift) take a loop of their own (BilinearRowPairAvx2.cpp). Every
// other run samples eight columns per step: their positions from the chain
// of additions in vector lanes (ChainLane), their taps read two rows at a time
// and turned into doubles by their bits.
#include "resample/simd/SimdRows.h"

#include "resample/ExactSteps.h"
#include "resample/simd/BilinearLanesAvx2.h"
#include "resample/simd/ChainLanesAvx2.h"
#include "resample/simd/DoubleLanesAvx2.h"

#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace bxpicbuf {
namespace avx2 {
namespace {

// Eight columns of a run: fractions of the lanes {0, 1, 4, 5} (a) and
// {2, 3, 6, 7} (b), and the byte offsets of their first taps, those of a
// in the low half.
struct EightColumns
{
    __m256d fxa, fxb, fya, fyb;
    __m256i offsets;
};

// The general loop, eight columns a step: the positions of each step from
// the two chains, then taps = load(columns) and finish(columns, taps, out).
template <int kBytes, class Load, class Finish> void EightColumnsLoop(DoubleRun& run, Load&& load, Finish&& finish)
{
    // The fewest last columns that a whole step samples faster than the
    // plain loop, from the time per column of each (docs/performance.md,
    // "Measurements behind the code"; for Gray64 the plain loop is about as
    // fast as the step).
    constexpr int kLeastTail = kBytes == 1 ? 5 : kBytes == 3 ? 3 : 8;
    const __m256d uHi = _mm256_set1_pd(run.uHi), vHi = _mm256_set1_pd(run.vHi);
    const __m256d rowStep = _mm256_set1_pd(static_cast<double>(run.srcStep));
    const __m256d origin = _mm256_set1_pd(static_cast<double>(run.origin));
    ChainLane u(run.u, run.dCos), v(run.v, run.dSin);
    const auto positions = [&]() {
        __m256d ua, ub, va, vb;
        u.Next8(ua, ub);
        v.Next8(va, vb);
        const Split xa = SplitPosition(ua, uHi), xb = SplitPosition(ub, uHi);
        const Split ya = SplitPosition(va, vHi), yb = SplitPosition(vb, vHi);
        // iy * srcStep + ix * kBytes - origin, exact in doubles: the caller
        // checked that every offset fits 31 bits.
        const auto offsets = [&](const Split& x, const Split& y) {
            const __m256d row = _mm256_mul_pd(y.whole, rowStep);
            const __m256d column = kBytes == 1 ? x.whole : _mm256_mul_pd(x.whole, _mm256_set1_pd(kBytes));
            return _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(row, column), origin));
        };
        return EightColumns{xa.fraction, xb.fraction, ya.fraction, yb.fraction,
                            _mm256_inserti128_si256(_mm256_castsi128_si256(offsets(xa, ya)), offsets(xb, yb), 1)};
    };
    unsigned char* out = run.out;
    std::int64_t count = run.count;
    // The taps of each step are read before the positions of the next one
    // are worked out, so that the reads have the time of that work to
    // arrive.
    EightColumns next{};
    if (count >= 8)
        next = positions();
    // The next tile's source lines: asked for by the Gray8 rows, which gain
    // from it on large sources; the Rgb8 rows measured slower with them.
    AheadLines<kBytes> ahead(run, kBytes == 1 ? run.ahead : 0);
    for (; count >= 8; count -= 8) {
        ahead.template Ask<8>();
        const EightColumns c = next;
        const auto taps = load(c);
        if (count >= 16)
            next = positions();
        finish(c, taps, out);
        out += 8 * kBytes;
    }
    ahead.Rest();
    double nextU = u.Value(), nextV = v.Value();
    if (count >= kLeastTail && count < 8 && !run.window) {
        // The last columns as a whole step into a buffer, of which the run's
        // columns are copied out: the columns past the run are sampled at
        // limited positions, inside the source. The run ends at the position
        // its additions reach.
        const EightColumns c = positions();
        unsigned char buffer[8 * kBytes];
        finish(c, load(c), buffer);
        std::memcpy(out, buffer, static_cast<std::size_t>(count) * kBytes);
        out += count * kBytes;
        for (; count > 0; --count) {
            nextU += run.dCos;
            nextV += run.dSin;
        }
    }
    run.u = nextU;
    run.v = nextV;
    run.out = out;
    run.count = count;
}

// The weights of the columns a and b: fx, gx = 1 - fx, fy, gy = 1 - fy.
struct Weights
{
    __m256d fxa, gxa, fya, gya, fxb, gxb, fyb, gyb;
};
inline Weights WeightsOf(const EightColumns& c)
{
    const __m256d one = _mm256_set1_pd(1.0);
    return Weights{c.fxa, _mm256_sub_pd(one, c.fxa), c.fya, _mm256_sub_pd(one, c.fya),
                   c.fxb, _mm256_sub_pd(one, c.fxb), c.fyb, _mm256_sub_pd(one, c.fyb)};
}

// Bytes to doubles by their bits: a 64-bit lane holding the byte p in its
// low byte and 0x4330 in its top bytes is the double 2^52 + p, and
// subtracting 2^52 leaves p exactly. The vectors of taps keep the bytes
// 0x30 0x43 beside the taps, so that one byte shuffle forms the bits of
// four such doubles.
constexpr double kTwo52 = 0x1p52;

// The doubles of the bytes at lo (of the low 64-bit lane of each half) and
// hi (of the high lane) of w, whose bytes m and m + 1 hold 0x30 and 0x43.
template <int lo, int hi, int m> inline __m256d TapsAsDoubles(__m256i w)
{
    const __m256i bits =
        _mm256_shuffle_epi8(w, _mm256_setr_epi8(lo, -1, -1, -1, -1, -1, m, m + 1, hi, -1, -1, -1, -1, -1, m, m + 1, lo,
                                                -1, -1, -1, -1, -1, m, m + 1, hi, -1, -1, -1, -1, -1, m, m + 1));
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), _mm256_set1_pd(kTwo52));
}

// The byte offsets of a step's first taps in general registers, in the
// order of the lanes, and the reads of the taps.
struct Offsets
{
    std::uint32_t o[8];
    // Two offsets per 64-bit move out of the vector, split in general
    // registers.
    explicit Offsets(const EightColumns& c)
    {
        const __m128i lo = _mm256_castsi256_si128(c.offsets), hi = _mm256_extracti128_si256(c.offsets, 1);
        const std::uint64_t q[4] = {
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<std::uint64_t>(_mm_extract_epi64(lo, 1)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<std::uint64_t>(_mm_extract_epi64(hi, 1))};
        for (int k = 0; k < 4; ++k) {
            o[2 * k] = static_cast<std::uint32_t>(q[k]);
            o[2 * k + 1] = static_cast<std::uint32_t>(q[k] >> 32);
        }
    }
    // Lane of column k.
    static constexpr int Lane(int k) { return k < 2 ? k : k < 4 ? k + 2 : k < 6 ? k - 2 : k; }
    // The 4 bytes at row + offset of columns 0-3, and of 4-7 in the high
    // half.
    __m256i Words(const unsigned char* row) const
    {
        const auto half = [&](int k) {
            __m128i w = _mm_cvtsi32_si128(Load32(row + o[Lane(k)]));
            w = _mm_insert_epi32(w, Load32(row + o[Lane(k + 1)]), 1);
            w = _mm_insert_epi32(w, Load32(row + o[Lane(k + 2)]), 2);
            return _mm_insert_epi32(w, Load32(row + o[Lane(k + 3)]), 3);
        };
        return _mm256_inserti128_si256(_mm256_castsi128_si256(half(0)), half(4), 1);
    }
    // The 8 bytes at row + offset of columns k (low 64 bits) and k + 1, and
    // the same of k + 4 and k + 5 in the high half.
    __m256i Quads(const unsigned char* row, int k) const
    {
        const auto half = [&](int j) {
            const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + o[Lane(j)]));
            return _mm_insert_epi64(w, Load64(row + o[Lane(j + 1)]), 1);
        };
        return _mm256_inserti128_si256(_mm256_castsi128_si256(half(k)), half(k + 4), 1);
    }
    static int Load32(const unsigned char* p)
    {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static long long Load64(const unsigned char* p)
    {
        std::int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
};

template <int kBytes> void Row(DoubleRun& run)
{
    if (run.dSin == 0.0) {
        if (kBytes == 1)
            RowPairRunGray8(run);
        else
            RowPairRunRgb8(run);
    }
    // Each sample reads the taps of its top row and the bytes after them
    // (the top row is never the last), and the taps of its bottom row and
    // the two bytes before them (the bottom row is never the first).
    const unsigned char* const top = run.src;
    const unsigned char* const bottom = run.src + run.srcStep - 2;
    const __m256i magic = _mm256_set1_epi16(0x4330);
    if (kBytes == 1) {
        // Per half, the dwords of columns k, k + 1 (of a) then k + 2, k + 3
        // (of b), k = 0 (low) or 4: each the bytes p00 p01 p10 p11; then the
        // same with the bytes 0x30 0x43 in place of b's (ta) or a's (tb).
        struct Taps
        {
            __m256i ta, tb;
        };
        const auto load = [top, bottom, magic](const EightColumns& c) {
            const Offsets o(c);
            const __m256i t = _mm256_blend_epi16(o.Words(top), o.Words(bottom), 0xaa);
            return Taps{_mm256_blend_epi32(t, magic, 0xcc), _mm256_blend_epi32(t, magic, 0x33)};
        };
        EightColumnsLoop<1>(run, load, [](const EightColumns& c, const Taps& t, unsigned char* out) {
            const Weights w = WeightsOf(c);
            const __m128i a =
                Rounded(Blend(TapsAsDoubles<0, 4, 8>(t.ta), TapsAsDoubles<1, 5, 8>(t.ta), TapsAsDoubles<2, 6, 8>(t.ta),
                              TapsAsDoubles<3, 7, 8>(t.ta), w.fxa, w.gxa, w.fya, w.gya));
            const __m128i b = Rounded(Blend(TapsAsDoubles<8, 12, 0>(t.tb), TapsAsDoubles<9, 13, 0>(t.tb),
                                            TapsAsDoubles<10, 14, 0>(t.tb), TapsAsDoubles<11, 15, 0>(t.tb), w.fxb,
                                            w.gxb, w.fyb, w.gyb));
            // Columns 0, 1, 4, 5, 2, 3, 6, 7 as words, then as bytes in order.
            const __m128i words = _mm_packs_epi32(a, b);
            const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(words, words),
                                                   _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        });
    } else {
        // Per half, the six taps of one row of the columns k (bytes 0-5)
        // and k + 1 (8-13), k = 0 or 2 (low half) or 4 or 6, for the top
        // row (bytes 6 and 7 0x30 0x43) and the bottom row (the taps at
        // 2-7 and 10-15, bytes 0 and 1 0x30 0x43).
        struct Taps
        {
            __m256i topA, bottomA, topB, bottomB;
        };
        const auto load = [top, bottom, magic](const EightColumns& c) {
            const Offsets o(c);
            return Taps{
                _mm256_blend_epi16(o.Quads(top, 0), magic, 0x08), _mm256_blend_epi16(o.Quads(bottom, 0), magic, 0x01),
                _mm256_blend_epi16(o.Quads(top, 2), magic, 0x08), _mm256_blend_epi16(o.Quads(bottom, 2), magic, 0x01)};
        };
        EightColumnsLoop<3>(run, load, [](const EightColumns& c, const Taps& t, unsigned char* out) {
            // The three components of the columns a, then of b, each pixel's
            // in one lane (one half's weights live at a time).
            const __m256d one = _mm256_set1_pd(1.0);
            const auto pixels = [one](__m256i top, __m256i bottom, __m256d fx, __m256d fy) {
                const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
                const auto component = [&](auto k) {
                    constexpr int n = decltype(k)::value;
                    return Rounded(Blend(TapsAsDoubles<n, 8 + n, 6>(top), TapsAsDoubles<3 + n, 11 + n, 6>(top),
                                         TapsAsDoubles<2 + n, 10 + n, 0>(bottom),
                                         TapsAsDoubles<5 + n, 13 + n, 0>(bottom), fx, gx, fy, gy));
                };
                const __m128i r = component(std::integral_constant<int, 0>());
                const __m128i g = component(std::integral_constant<int, 1>());
                const __m128i b = component(std::integral_constant<int, 2>());
                return _mm_or_si128(r, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(b, 16)));
            };
            // Columns 0, 1, 4, 5 (pa) and 2, 3, 6, 7 (pb), then 24 bytes in order.
            const __m128i pa = pixels(t.topA, t.bottomA, c.fxa, c.fya);
            const __m128i pb = pixels(t.topB, t.bottomB, c.fxb, c.fyb);
            const __m128i three = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
            const __m128i first = _mm_shuffle_epi8(_mm_unpacklo_epi64(pa, pb), three);   // columns 0-3
            const __m128i second = _mm_shuffle_epi8(_mm_unpackhi_epi64(pa, pb), three);  // columns 4-7
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(first, _mm_slli_si128(second, 12)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(second, 4));
        });
    }
}

void RowGray64(DoubleRun& run)
{
    const unsigned char* const top = run.src;
    const unsigned char* const bottom = run.src + run.srcStep;
    // p00, p01, p10, p11 of the columns a (lanes 0-3 of the offsets) and b.
    struct Taps
    {
        __m256d a[4], b[4];
    };
    const auto load = [top, bottom](const EightColumns& c) {
        alignas(32) std::int32_t o[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(o), c.offsets);
        // (p00, p01) or (p10, p11) of the columns of lanes i and j.
        const auto pairs = [&](const unsigned char* row, int i, int j) {
            return _mm256_loadu2_m128d(reinterpret_cast<const double*>(row + o[j]),
                                       reinterpret_cast<const double*>(row + o[i]));
        };
        Taps t;
        for (int k = 0; k < 2; ++k) {
            __m256d* const p = k == 0 ? t.a : t.b;
            const __m256d t02 = pairs(top, 4 * k, 4 * k + 2), t13 = pairs(top, 4 * k + 1, 4 * k + 3);
            const __m256d b02 = pairs(bottom, 4 * k, 4 * k + 2), b13 = pairs(bottom, 4 * k + 1, 4 * k + 3);
            p[0] = _mm256_unpacklo_pd(t02, t13);
            p[1] = _mm256_unpackhi_pd(t02, t13);
            p[2] = _mm256_unpacklo_pd(b02, b13);
            p[3] = _mm256_unpackhi_pd(b02, b13);
        }
        return t;
    };
    EightColumnsLoop<8>(run, load, [](const EightColumns& c, const Taps& t, unsigned char* out) {
        const Weights w = WeightsOf(c);
        const __m256d a = Blend(t.a[0], t.a[1], t.a[2], t.a[3], w.fxa, w.gxa, w.fya, w.gya);  // columns 0, 1, 4, 5
        const __m256d b = Blend(t.b[0], t.b[1], t.b[2], t.b[3], w.fxb, w.gxb, w.fyb, w.gyb);  // columns 2, 3, 6, 7
        double* const d = reinterpret_cast<double*>(out);
        _mm256_storeu_pd(d, _mm256_permute2f128_pd(a, b, 0x20));
        _mm256_storeu_pd(d + 4, _mm256_permute2f128_pd(a, b, 0x31));
    });
}

}  // namespace

void BilinearDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void BilinearDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }
void BilinearDoubleRowGray64(DoubleRun& run) { RowGray64(run); }

}  // namespace avx2
}  // namespace bxpicbuf
