// The double-precision bilinear rows for AVX2 along one pair of source rows
// (dSin exactly 0, as in a pure zoom or shift; the file gets -mavx2, never
// FMA): the positions of a chunk of columns are stepped first, the source
// bytes that the chunk reads are turned into doubles once, and the columns
// then read their taps from those doubles. Each lane computes what the
// plain loop computes for its column, in the same order.
#include "resample/simd/BilinearLanesAvx2.h"
#include "resample/simd/DoubleLanesAvx2.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {

// Columns per chunk of a run along one row pair, and the source pixels
// whose taps one chunk may read (a chunk that spans more, a strong
// reduction, goes to the general loop).
constexpr int kChunkColumns = 64;
constexpr int kChunkPixels = 160;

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

// One chunk of n columns (a multiple of 8) of a run along one row pair:
// the columns' first taps ixs (less first) and fractions fxs, gxs, the tap
// rows as doubles from pixel `first` on, and the rows' weights fy, gy.
struct PairChunk
{
    const std::int32_t* ixs;
    const double *fxs, *gxs;
    const double *topTaps, *bottomTaps;
    int first, n;
    __m256d fy, gy;
};

// Gray8: four columns a step.
void PairChunkGray8(const PairChunk& c, unsigned char* out)
{
    const std::int32_t* ixs = c.ixs;
    const double *fxs = c.fxs, *gxs = c.gxs, *topTaps = c.topTaps, *bottomTaps = c.bottomTaps;
    const int first = c.first, n = c.n;
    const __m256d fy = c.fy, gy = c.gy;
    for (int k = 0; k < n; k += 4) {
        const int i0 = ixs[k] - first, i1 = ixs[k + 1] - first;
        const int i2 = ixs[k + 2] - first, i3 = ixs[k + 3] - first;
        // (p00, p01) of columns 0 and 2 beside those of columns 1 and 3.
        const __m256d t02 = _mm256_loadu2_m128d(topTaps + i2, topTaps + i0);
        const __m256d t13 = _mm256_loadu2_m128d(topTaps + i3, topTaps + i1);
        const __m256d b02 = _mm256_loadu2_m128d(bottomTaps + i2, bottomTaps + i0);
        const __m256d b13 = _mm256_loadu2_m128d(bottomTaps + i3, bottomTaps + i1);
        const __m256d value =
            Blend(_mm256_unpacklo_pd(t02, t13), _mm256_unpackhi_pd(t02, t13), _mm256_unpacklo_pd(b02, b13),
                  _mm256_unpackhi_pd(b02, b13), _mm256_load_pd(fxs + k), _mm256_load_pd(gxs + k), fy, gy);
        StoreFourBytes(out + k, Rounded(value));
    }
}

// Rgb8: the components of one pixel in the lanes, two pixels a step.
void PairChunkRgb8(const PairChunk& c, unsigned char* out)
{
    const std::int32_t* ixs = c.ixs;
    const double *fxs = c.fxs, *gxs = c.gxs, *topTaps = c.topTaps, *bottomTaps = c.bottomTaps;
    const int first = c.first, n = c.n;
    const __m256d fy = c.fy, gy = c.gy;
    const auto pixel = [&](int k) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(ixs[k] - first) * 3;
        return Rounded(Blend(_mm256_loadu_pd(topTaps + at), _mm256_loadu_pd(topTaps + at + 3),
                             _mm256_loadu_pd(bottomTaps + at), _mm256_loadu_pd(bottomTaps + at + 3),
                             _mm256_broadcast_sd(fxs + k), _mm256_broadcast_sd(gxs + k), fy, gy));
    };
    const __m128i six = _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int k = 0; k < n; k += 2) {
        const __m128i w = _mm_packs_epi32(pixel(k), pixel(k + 1));
        const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(w, w), six);
        if (k + 2 < n) {
            // Eight bytes, the last two the next pixel's, which the
            // next step rewrites.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * k), bytes);
        } else {
            const std::int32_t head = _mm_cvtsi128_si32(bytes);
            const std::uint16_t tail = static_cast<std::uint16_t>(_mm_extract_epi16(bytes, 2));
            std::memcpy(out + 3 * k, &head, 4);
            std::memcpy(out + 3 * k + 4, &tail, 2);
        }
    }
}

// The run along one row pair, as long as its chunks stay narrow enough.
// The positions are the plain loop's chain of additions (by ChainLane); v does
// not move (adding a zero dSin leaves it, or turns -0 into +0, which limits
// alike), so the tap rows and fy hold for the whole run.
template <int kBytes> void RowPairRun(DoubleRun& run)
{
    // LimitPosition, written out here: this file's code must not stand in
    // for the header's inline function in the baseline files.
    const double vLow = run.v > 0.0 ? run.v : 0.0;
    const double vl = vLow < run.vHi ? vLow : run.vHi;
    const int iy = static_cast<int>(vl);
    const __m256d fy = _mm256_set1_pd(vl - iy);
    const __m256d gy = _mm256_set1_pd(1.0 - (vl - iy));
    const unsigned char* const topRow = run.src + (static_cast<std::ptrdiff_t>(iy) * run.srcStep - run.origin);
    const unsigned char* const bottomRow = topRow + run.srcStep;
    const __m256d uHi = _mm256_set1_pd(run.uHi);

    alignas(32) double fxs[kChunkColumns];
    alignas(32) double gxs[kChunkColumns];
    alignas(16) std::int32_t ixs[kChunkColumns];
    // One more double than a chunk's taps: the fourth lane of an Rgb8
    // pixel's right tap reads it, and nothing is stored from that lane.
    double topTaps[kChunkPixels * kBytes + 1];
    double bottomTaps[kChunkPixels * kBytes + 1];

    unsigned char* out = run.out;
    std::int64_t count = run.count;
    ChainLane chain(run.u, run.dCos);
    double u = run.u;  // position of the first column not yet written
    while (count >= 8) {
        const int n = count >= kChunkColumns ? kChunkColumns : static_cast<int>(count & ~std::int64_t{7});
        // The positions in order, limited and split into index and fraction.
        __m128i lo = _mm_set1_epi32(INT_MAX), hi = _mm_set1_epi32(INT_MIN);
        const auto split = [&](int k, __m256d p) {
            const Split x = SplitPosition(p, uHi);
            const __m128i ix = _mm256_cvttpd_epi32(x.whole);
            _mm256_store_pd(fxs + k, x.fraction);
            _mm256_store_pd(gxs + k, _mm256_sub_pd(_mm256_set1_pd(1.0), x.fraction));
            _mm_store_si128(reinterpret_cast<__m128i*>(ixs + k), ix);
            lo = _mm_min_epi32(lo, ix);
            hi = _mm_max_epi32(hi, ix);
        };
        for (int k = 0; k < n; k += 8) {
            __m256d a, b;
            chain.Next8(a, b);
            split(k, _mm256_permute2f128_pd(a, b, 0x20));
            split(k + 4, _mm256_permute2f128_pd(a, b, 0x31));
        }
        lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0x4e));
        lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0xb1));
        hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0x4e));
        hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0xb1));
        const int first = _mm_cvtsi128_si32(lo);
        const int pixels = _mm_cvtsi128_si32(hi) - first + 2;  // both taps of the rightmost column
        if (pixels > kChunkPixels)
            break;
        const int taps = pixels * kBytes;
        BytesToDoubles(topRow + static_cast<std::ptrdiff_t>(first) * kBytes, taps, topTaps);
        BytesToDoubles(bottomRow + static_cast<std::ptrdiff_t>(first) * kBytes, taps, bottomTaps);
        topTaps[taps] = 0.0;
        bottomTaps[taps] = 0.0;
        const PairChunk c{ixs, fxs, gxs, topTaps, bottomTaps, first, n, fy, gy};
        if (kBytes == 1)
            PairChunkGray8(c, out);
        else
            PairChunkRgb8(c, out);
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

void RowPairRunGray8(DoubleRun& run) { RowPairRun<1>(run); }
void RowPairRunRgb8(DoubleRun& run) { RowPairRun<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf
