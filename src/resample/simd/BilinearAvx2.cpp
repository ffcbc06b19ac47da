// Vector loops of the double-precision bilinear kernels for AVX2 (the file
// gets -mavx2, never FMA): each lane computes what the plain loop computes
// for its column, in the same order.
//
// Runs that stay on one pair of source rows (dSin exactly 0, as in a pure
// zoom or shift) take a loop of their own: the positions of a chunk of
// columns are stepped first, the source bytes that the chunk reads are
// turned into doubles once, and the columns then read their taps from
// those doubles. Every other run samples four columns per step, reading
// the taps of each column from the source bytes.
#include "resample/simd/SimdRows.h"

#include "resample/simd/DoubleLanesAvx2.h"

#include <climits>

namespace bxpicbuf {
namespace avx2 {
namespace {

inline int Load16(const unsigned char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Per lane the two bytes at top + offset in the low half and the two at
// top + stride + offset in the high half.
__m128i Pairs(const unsigned char* top, std::ptrdiff_t stride, __m128i offsets)
{
    const unsigned char* const bottom = top + stride;
    const int o0 = _mm_cvtsi128_si32(offsets), o1 = _mm_extract_epi32(offsets, 1);
    const int o2 = _mm_extract_epi32(offsets, 2), o3 = _mm_extract_epi32(offsets, 3);
    __m128i p = _mm_cvtsi32_si128(Load16(top + o0));
    p = _mm_insert_epi16(p, Load16(bottom + o0), 1);
    p = _mm_insert_epi16(p, Load16(top + o1), 2);
    p = _mm_insert_epi16(p, Load16(bottom + o1), 3);
    p = _mm_insert_epi16(p, Load16(top + o2), 4);
    p = _mm_insert_epi16(p, Load16(bottom + o2), 5);
    p = _mm_insert_epi16(p, Load16(top + o3), 6);
    return _mm_insert_epi16(p, Load16(bottom + o3), 7);
}

// value = top * gy + bottom * fy, with top = p01 * fx + p00 * gx and
// bottom = p11 * fx + p10 * gx.
inline __m256d Blend(__m256d p00, __m256d p01, __m256d p10, __m256d p11, __m256d fx, __m256d gx, __m256d fy, __m256d gy)
{
    const __m256d top = _mm256_add_pd(_mm256_mul_pd(p01, fx), _mm256_mul_pd(p00, gx));
    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(p11, fx), _mm256_mul_pd(p10, gx));
    return _mm256_add_pd(_mm256_mul_pd(top, gy), _mm256_mul_pd(bottom, fy));
}

// (int)(value + 0.5) per lane.
inline __m128i Rounded(__m256d value) { return _mm256_cvttpd_epi32(_mm256_add_pd(value, _mm256_set1_pd(0.5))); }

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

// The run along one row pair, as long as its chunks stay narrow enough.
// The positions are the plain loop's chain of additions; v does not move
// (adding a zero dSin leaves it, or turns -0 into +0, which limits alike),
// so the tap rows and fy hold for the whole run.
template <int kBytes> void RowPairRun(DoubleRun& run)
{
    // LimitPosition, written out here: this file's code must not stand in
    // for the header's inline function in the baseline files.
    const double vLow = run.v > 0.0 ? run.v : 0.0;
    const double vl = vLow < run.vHi ? vLow : run.vHi;
    const int iy = static_cast<int>(vl);
    const __m256d fy = _mm256_set1_pd(vl - iy);
    const __m256d gy = _mm256_set1_pd(1.0 - (vl - iy));
    const unsigned char* const topRow = run.src + static_cast<std::ptrdiff_t>(iy) * run.srcStep;
    const unsigned char* const bottomRow = topRow + run.srcStep;
    const double dCos = run.dCos;
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), uHi = _mm256_set1_pd(run.uHi);

    // The positions of the chunk being sampled and of the one after it:
    // the chain of additions for the next chunk runs inside the sampling
    // loop of this one, so its latency hides behind the sampling.
    alignas(32) double positions[2][kChunkColumns];
    alignas(32) double fxs[kChunkColumns];
    alignas(32) double gxs[kChunkColumns];
    alignas(16) std::int32_t ixs[kChunkColumns];
    // One more double than a chunk's taps: the fourth lane of an Rgb8
    // pixel's right tap reads it, and nothing is stored from that lane.
    double topTaps[kChunkPixels * kBytes + 1];
    double bottomTaps[kChunkPixels * kBytes + 1];

    unsigned char* out = run.out;
    std::int64_t count = run.count;
    double* us = positions[0];
    double* nextUs = positions[1];
    double next = run.u;  // position of the first column after those in us
    if (count >= 4) {
        const int n = count >= kChunkColumns ? kChunkColumns : static_cast<int>(count);
        for (int k = 0; k < n; ++k) {
            us[k] = next;
            next += dCos;
        }
    }
    double u = run.u;  // position of the first column not yet written
    while (count >= 4) {
        const int n = count >= kChunkColumns ? kChunkColumns : static_cast<int>(count & ~std::int64_t{3});
        // LimitPosition and the split into index and fraction, per lane.
        __m128i lo = _mm_set1_epi32(INT_MAX), hi = _mm_set1_epi32(INT_MIN);
        for (int k = 0; k < n; k += 4) {
            const __m256d ul = _mm256_min_pd(_mm256_max_pd(_mm256_load_pd(us + k), zero), uHi);
            const __m128i ix = _mm256_cvttpd_epi32(ul);
            const __m256d fx = _mm256_sub_pd(ul, _mm256_cvtepi32_pd(ix));
            _mm256_store_pd(fxs + k, fx);
            _mm256_store_pd(gxs + k, _mm256_sub_pd(one, fx));
            _mm_store_si128(reinterpret_cast<__m128i*>(ixs + k), ix);
            lo = _mm_min_epi32(lo, ix);
            hi = _mm_max_epi32(hi, ix);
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

        // The positions after this chunk continue the chain from us[n - 1]
        // (a chunk shorter than kChunkColumns is the last one).
        if (n < kChunkColumns) {
            next = us[n - 1] + dCos;
        }
        u = next;
        if (kBytes == 1) {
            for (int k = 0; k < n; k += 4) {
                for (int s = 0; s < 4; ++s) {
                    nextUs[k + s] = next;
                    next += dCos;
                }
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
        } else {
            // The components of one pixel in the lanes, two pixels a step.
            const auto pixel = [&](int k) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(ixs[k] - first) * 3;
                return Rounded(Blend(_mm256_loadu_pd(topTaps + at), _mm256_loadu_pd(topTaps + at + 3),
                                     _mm256_loadu_pd(bottomTaps + at), _mm256_loadu_pd(bottomTaps + at + 3),
                                     _mm256_broadcast_sd(fxs + k), _mm256_broadcast_sd(gxs + k), fy, gy));
            };
            const __m128i six = _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
            for (int k = 0; k < n; k += 2) {
                nextUs[k] = next;
                next += dCos;
                nextUs[k + 1] = next;
                next += dCos;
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
        double* const done = us;
        us = nextUs;
        nextUs = done;
        out += static_cast<std::ptrdiff_t>(n) * kBytes;
        count -= n;
    }
    if (count != run.count)
        run.v = run.v + run.dSin;
    run.u = u;
    run.out = out;
    run.count = count;
}

// Four Rgb8 pixels from their components (each 0..255): 12 bytes.
inline void StorePixels3(unsigned char* d, __m128i c0, __m128i c1, __m128i c2)
{
    const __m128i packed = _mm_or_si128(c0, _mm_or_si128(_mm_slli_epi32(c1, 8), _mm_slli_epi32(c2, 16)));
    const __m128i bytes =
        _mm_shuffle_epi8(packed, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
    const std::int32_t last = _mm_extract_epi32(bytes, 2);
    std::memcpy(d + 8, &last, 4);
}

template <int kBytes> void Row(DoubleRun& run)
{
    if (run.dSin == 0.0)
        RowPairRun<kBytes>(run);
    // The run's fields in locals, which the stores cannot reach.
    const unsigned char* const top = run.src;
    const unsigned char* const bottom = run.src + run.srcStep;
    const std::ptrdiff_t stride = run.srcStep;
    const __m128i rowStep = _mm_set1_epi32(run.srcStep);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d uHi = _mm256_set1_pd(run.uHi), vHi = _mm256_set1_pd(run.vHi);
    const double dCos = run.dCos, dSin = run.dSin;
    double u = run.u, v = run.v;
    unsigned char* out = run.out;
    std::int64_t count = run.count;
    // The positions of each group of four columns are worked out one group
    // ahead of its taps, so that the chain of additions and the loads of the
    // group before overlap.
    const auto positions = [&]() {
        FourColumns c;
        const double u1 = u + dCos, u2 = u1 + dCos, u3 = u2 + dCos;
        const double v1 = v + dSin, v2 = v1 + dSin, v3 = v2 + dSin;
        // LimitPosition per lane: (v > 0 ? v : 0), then (low < hi ? low : hi).
        const __m256d ul = _mm256_min_pd(_mm256_max_pd(_mm256_set_pd(u3, u2, u1, u), zero), uHi);
        const __m256d vl = _mm256_min_pd(_mm256_max_pd(_mm256_set_pd(v3, v2, v1, v), zero), vHi);
        u = u3 + dCos;
        v = v3 + dSin;
        const __m128i ix = _mm256_cvttpd_epi32(ul);
        const __m128i iy = _mm256_cvttpd_epi32(vl);
        c.fx = _mm256_sub_pd(ul, _mm256_cvtepi32_pd(ix));
        c.fy = _mm256_sub_pd(vl, _mm256_cvtepi32_pd(iy));
        const __m128i x = kBytes == 3 ? _mm_add_epi32(ix, _mm_add_epi32(ix, ix)) : ix;
        c.offsets = _mm_add_epi32(_mm_mullo_epi32(iy, rowStep), x);  // fits: the caller checked
        return c;
    };
    FourColumns next{};
    if (count >= 4)
        next = positions();
    for (; count >= 4; count -= 4) {
        const FourColumns c = next;
        if (count >= 8)
            next = positions();
        const __m256d gx = _mm256_sub_pd(one, c.fx), gy = _mm256_sub_pd(one, c.fy);
        if (kBytes == 1) {
            const __m128i p = Pairs(top, stride, c.offsets);
            const __m256d value = Blend(ByteAsDouble<0>(p), ByteAsDouble<1>(p), ByteAsDouble<2>(p), ByteAsDouble<3>(p),
                                        c.fx, gx, c.fy, gy);
            StoreFourBytes(out, Rounded(value));
        } else {
            // Bytes 0-3 and 2-5 of each row's two pixels.
            const __m128i t0 = Words(top, c.offsets), t1 = Words(top + 2, c.offsets);
            const __m128i b0 = Words(bottom, c.offsets), b1 = Words(bottom + 2, c.offsets);
            const __m256d v0 = Blend(ByteAsDouble<0>(t0), ByteAsDouble<3>(t0), ByteAsDouble<0>(b0), ByteAsDouble<3>(b0),
                                     c.fx, gx, c.fy, gy);
            const __m256d v1 = Blend(ByteAsDouble<1>(t0), ByteAsDouble<2>(t1), ByteAsDouble<1>(b0), ByteAsDouble<2>(b1),
                                     c.fx, gx, c.fy, gy);
            const __m256d v2 = Blend(ByteAsDouble<2>(t0), ByteAsDouble<3>(t1), ByteAsDouble<2>(b0), ByteAsDouble<3>(b1),
                                     c.fx, gx, c.fy, gy);
            StorePixels3(out, Rounded(v0), Rounded(v1), Rounded(v2));
        }
        out += 4 * kBytes;
    }
    run.u = u;
    run.v = v;
    run.out = out;
    run.count = count;
}

}  // namespace

void BilinearDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void BilinearDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf
