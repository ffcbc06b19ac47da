// The double-precision bilinear rows for AVX2 (the file gets -mavx2, never
// FMA) along runs that stay on one pair of source rows (dSin exactly 0, as
// in a pure zoom or shift): the positions of a chunk of columns are stepped
// first, the source bytes that the chunk reads are turned into doubles once,
// and the columns then read their taps from those doubles, one loop per
// format.
#include "resample/simd/BilinearPairsAvx2.h"

#include "resample/simd/ChainLanesAvx2.h"
#include "resample/simd/DoubleLanesAvx2.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {

// Columns per chunk, and the source pixels whose taps one chunk may read (a
// chunk that spans more, a strong reduction, goes to the general loop).
constexpr int kChunkColumns = 64;
constexpr int kChunkPixels = 160;

// The two tap rows of a run and their weights. v does not move along the
// run (adding a zero dSin leaves it, or turns -0 into +0, which limits
// alike), so they hold for the whole run.
struct RowPair
{
    const unsigned char* top;
    const unsigned char* bottom;
    __m256d fy, gy;
};

RowPair RowPairOf(const DoubleRun& run)
{
    // LimitPosition, written out here: this file's code must not stand in
    // for the header's inline function in the baseline files.
    const double vLow = run.v > 0.0 ? run.v : 0.0;
    const double vl = vLow < run.vHi ? vLow : run.vHi;
    const int iy = static_cast<int>(vl);
    const unsigned char* const top = run.src + (static_cast<std::ptrdiff_t>(iy) * run.srcStep - run.origin);
    return RowPair{top, top + run.srcStep, _mm256_set1_pd(vl - iy), _mm256_set1_pd(1.0 - (vl - iy))};
}

// One chunk: the fractions and pixel indices of its columns, then the taps
// of the pixels from `first` on, as doubles.
template <int kBytes> struct Chunk
{
    alignas(32) double fx[kChunkColumns];
    alignas(32) double gx[kChunkColumns];
    alignas(16) std::int32_t ix[kChunkColumns];
    // One more double than a chunk's taps: the fourth lane of an Rgb8
    // pixel's right tap reads it, and nothing is stored from that lane.
    double top[kChunkPixels * kBytes + 1];
    double bottom[kChunkPixels * kBytes + 1];
    int first;
};

// The positions of the next n columns (a multiple of 4) of a run that has
// `columns` columns from the first of them, in order, limited and split
// into c's fractions and indices; returns the source pixels whose taps
// they read, from c.first on.
template <int kBytes> int StepPositions(ChainLane& u, std::int64_t columns, int n, __m256d uHi, Chunk<kBytes>& c)
{
    __m128i lo = _mm_set1_epi32(INT_MAX), hi = _mm_set1_epi32(INT_MIN);
    for (int k = 0; k < n; k += 4) {
        const Split x = SplitPosition(u.Next(columns - k), uHi);
        const __m128i ix = _mm256_cvttpd_epi32(x.whole);
        _mm256_store_pd(c.fx + k, x.fraction);
        _mm256_store_pd(c.gx + k, _mm256_sub_pd(_mm256_set1_pd(1.0), x.fraction));
        _mm_store_si128(reinterpret_cast<__m128i*>(c.ix + k), ix);
        lo = _mm_min_epi32(lo, ix);
        hi = _mm_max_epi32(hi, ix);
    }
    lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0x4e));
    lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0xb1));
    hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0x4e));
    hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0xb1));
    c.first = _mm_cvtsi128_si32(lo);
    return _mm_cvtsi128_si32(hi) - c.first + 2;  // both taps of the rightmost column
}

// n source bytes from in, as doubles.
void BytesToDoubles(const unsigned char* in, int n, double* out)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
        _mm256_storeu_pd(out + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(w)));
        _mm256_storeu_pd(out + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1)));
    }
    for (; i < n; ++i)
        out[i] = in[i];
}

// The taps of `pixels` pixels from c.first on, of both rows, into c.
template <int kBytes> void LoadTaps(const RowPair& rows, int pixels, Chunk<kBytes>& c)
{
    const int taps = pixels * kBytes;
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(c.first) * kBytes;
    BytesToDoubles(rows.top + from, taps, c.top);
    BytesToDoubles(rows.bottom + from, taps, c.bottom);
    c.top[taps] = 0.0;
    c.bottom[taps] = 0.0;
}

// The n columns (a multiple of 4) of a Gray8 chunk, four a step.
void WriteColumns(const Chunk<1>& c, const RowPair& rows, int n, unsigned char* out)
{
    for (int k = 0; k < n; k += 4) {
        const int i0 = c.ix[k] - c.first, i1 = c.ix[k + 1] - c.first;
        const int i2 = c.ix[k + 2] - c.first, i3 = c.ix[k + 3] - c.first;
        // (p00, p01) of columns 0 and 2 beside those of columns 1 and 3.
        const __m256d t02 = _mm256_loadu2_m128d(c.top + i2, c.top + i0);
        const __m256d t13 = _mm256_loadu2_m128d(c.top + i3, c.top + i1);
        const __m256d b02 = _mm256_loadu2_m128d(c.bottom + i2, c.bottom + i0);
        const __m256d b13 = _mm256_loadu2_m128d(c.bottom + i3, c.bottom + i1);
        const __m256d value =
            Blend(_mm256_unpacklo_pd(t02, t13), _mm256_unpackhi_pd(t02, t13), _mm256_unpacklo_pd(b02, b13),
                  _mm256_unpackhi_pd(b02, b13), _mm256_load_pd(c.fx + k), _mm256_load_pd(c.gx + k), rows.fy, rows.gy);
        StoreFourBytes(out + k, Rounded(value));
    }
}

// The n columns (a multiple of 2) of an Rgb8 chunk: the components of one
// pixel in the lanes, two pixels a step.
void WriteColumns(const Chunk<3>& c, const RowPair& rows, int n, unsigned char* out)
{
    const auto pixel = [&](int k) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(c.ix[k] - c.first) * 3;
        return Rounded(Blend(_mm256_loadu_pd(c.top + at), _mm256_loadu_pd(c.top + at + 3),
                             _mm256_loadu_pd(c.bottom + at), _mm256_loadu_pd(c.bottom + at + 3),
                             _mm256_broadcast_sd(c.fx + k), _mm256_broadcast_sd(c.gx + k), rows.fy, rows.gy));
    };
    const __m128i six = _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int k = 0; k < n; k += 2) {
        const __m128i w = _mm_packs_epi32(pixel(k), pixel(k + 1));
        const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(w, w), six);
        if (k + 2 < n) {
            // Eight bytes, the last two the next pixel's, which the next
            // step rewrites.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * k), bytes);
        } else {
            const std::int32_t head = _mm_cvtsi128_si32(bytes);
            const std::uint16_t tail = static_cast<std::uint16_t>(_mm_extract_epi16(bytes, 2));
            std::memcpy(out + 3 * k, &head, 4);
            std::memcpy(out + 3 * k + 4, &tail, 2);
        }
    }
}

// The run in chunks of whole groups of eight columns, each written by its
// format's WriteColumns, while the chunks stay narrow enough. The positions
// are the plain loop's chain of additions (ChainLane).
template <int kBytes> void PairRun(DoubleRun& run)
{
    const RowPair rows = RowPairOf(run);
    const __m256d uHi = _mm256_set1_pd(run.uHi);
    Chunk<kBytes> c;
    unsigned char* out = run.out;
    std::int64_t count = run.count;
    ChainLane chain(run.u, run.dCos);
    double u = run.u;  // position of the first column not yet written
    while (count >= 8) {
        const int n = count >= kChunkColumns ? kChunkColumns : static_cast<int>(count & ~std::int64_t{7});
        const int pixels = StepPositions(chain, count, n, uHi, c);
        if (pixels > kChunkPixels)
            break;
        LoadTaps(rows, pixels, c);
        WriteColumns(c, rows, n, out);
        u = chain.Value();
        out += static_cast<std::ptrdiff_t>(n) * kBytes;
        count -= n;
    }
    if (count != run.count)
        run.v = run.v + run.dSin;
    run.u = u;
    run.out = out;
    run.count = count;
}

}  // namespace

void BilinearPairRunGray8(DoubleRun& run) { PairRun<1>(run); }
void BilinearPairRunRgb8(DoubleRun& run) { PairRun<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf
