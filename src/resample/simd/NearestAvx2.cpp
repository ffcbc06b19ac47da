// The vector loop of the double-precision nearest-neighbour kernel of Gray8
// and Rgb8 for AVX2 (the file gets -mavx2, never FMA): positions four
// columns at a time from ChainLanes, limited and turned into source offsets
// in the lanes, the pixels then copied one by one. (Gray64 keeps the plain
// loop, and so do Rgb8 sources beyond the last-level cache: the vector row
// was slower for them; docs/performance.md, "Measurements behind the code".)
#include "resample/simd/SimdRows.h"

#include "resample/simd/ChainLanesAvx2.h"

#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {

// Runs shorter than this are left to the plain loop.
constexpr std::int64_t kLeastColumns = 8;
// Sources from this size on have the rows below asked for ahead.
constexpr double kLookBelowBytes = 2.0 * 1024 * 1024;
// Rgb8 rows take the vector loop only from sources below this size: beyond
// the last-level cache the plain loop, which asks for fewer lines at once,
// was as fast or faster.
constexpr double kLargestRgbSourceBytes = 8.0 * 1024 * 1024;

template <int bytesPerPixel> void Row(DoubleRun& run)
{
    if (run.count < kLeastColumns)
        return;
    if (bytesPerPixel > 1 && static_cast<double>(run.srcStep) * run.vHi > kLargestRgbSourceBytes)
        return;
    ChainLanes positions(run.u, run.v, run.dCos, run.dSin);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d uHi = _mm256_set1_pd(run.uHi), vHi = _mm256_set1_pd(run.vHi);
    const __m128i rowStep = _mm_set1_epi32(run.srcStep);
    const __m128i origin = _mm_set1_epi32(run.origin);
    const unsigned char* const src = run.src;
    unsigned char* out = run.out;
    std::int64_t count = run.count;
    AheadLines<bytesPerPixel> ahead(run, run.ahead);
    const __m256d twoRowsU = _mm256_set1_pd(-(run.dSin + run.dSin)), twoRowsV = _mm256_set1_pd(run.dCos + run.dCos);
    // Without it, the time of whole rows of a large source varied widely from
    // one process to the next, with it it did not (docs/performance.md,
    // "Sizes, cores and tiles"); from sources that stay in the second-level
    // cache it only costs.
    const bool lookBelow = bytesPerPixel == 1 && run.ahead == 0 && run.origin == 0 && !run.window &&
                           static_cast<double>(run.srcStep) * run.vHi > kLookBelowBytes;
    for (; count >= 4; count -= 4) {
        ahead.template Ask<4>();
        __m256d u, v;
        positions.Next(u, v);
        // LimitPosition per lane: (x > 0 ? x : 0), then (low < hi ? low : hi).
        const __m128i ix = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(u, zero), uHi));
        const __m128i iy = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), vHi));
        // Fits: the caller checked.
        const __m128i columns = bytesPerPixel == 1 ? ix : _mm_add_epi32(_mm_add_epi32(ix, ix), ix);
        const __m128i offsets = _mm_sub_epi32(_mm_add_epi32(_mm_mullo_epi32(iy, rowStep), columns), origin);
        if (lookBelow) {
            // Whole rows of a large source: the source lines that the row
            // two rows on reads here (its positions lie two row steps away,
            // (-dSin, dCos)), for lanes 0 and 2.
            const __m128i below =
                _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_add_pd(v, twoRowsV), zero), vHi));
            const __m128i left =
                _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_add_pd(u, twoRowsU), zero), uHi));
            const __m128i far = _mm_add_epi32(_mm_mullo_epi32(below, rowStep), left);
            _mm_prefetch(reinterpret_cast<const char*>(src + static_cast<std::uint32_t>(_mm_cvtsi128_si32(far))),
                         _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src + static_cast<std::uint32_t>(_mm_extract_epi32(far, 2))),
                         _MM_HINT_T0);
        }
        const std::uint64_t o01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(offsets));
        const std::uint64_t o23 = static_cast<std::uint64_t>(_mm_extract_epi64(offsets, 1));
        const unsigned char* const p[4] = {src + static_cast<std::uint32_t>(o01), src + (o01 >> 32),
                                           src + static_cast<std::uint32_t>(o23), src + (o23 >> 32)};
        for (int k = 0; k < 4; ++k)
            std::memcpy(out + k * bytesPerPixel, p[k], bytesPerPixel);
        out += 4 * bytesPerPixel;
    }
    ahead.Rest();
    run.u = positions.U();
    run.v = positions.V();
    run.out = out;
    run.count = count;
}

}  // namespace

void NearestDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void NearestDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf

namespace bxpicbuf {
namespace avx2 {

void ChainPositions(double u, double v, double dCos, double dSin, std::int64_t columns, double* us, double* vs)
{
    // u eight columns a step (as the bilinear rows take it), v four (as the
    // nearest-neighbour row does).
    ChainLane cu(u, dCos), cv(v, dSin);
    std::int64_t k = 0;
    for (; k + 8 <= columns; k += 8) {
        __m256d a, b;
        cu.Next8(a, b);
        alignas(32) double la[4], lb[4];
        _mm256_store_pd(la, a);
        _mm256_store_pd(lb, b);
        const double ordered[8] = {la[0], la[1], lb[0], lb[1], la[2], la[3], lb[2], lb[3]};
        for (int c = 0; c < 8; ++c)
            us[k + c] = ordered[c];
        _mm256_storeu_pd(vs + k, cv.Next4());
        _mm256_storeu_pd(vs + k + 4, cv.Next4());
    }
    // The columns after the last step: the chain from where the lanes left it.
    double x = cu.Value(), y = cv.Value();
    for (; k < columns; ++k) {
        us[k] = x;
        vs[k] = y;
        x = x + dCos;
        y = y + dSin;
    }
}

}  // namespace avx2
}  // namespace bxpicbuf
