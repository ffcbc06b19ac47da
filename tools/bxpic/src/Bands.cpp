#include "Bands.h"

#include <algorithm>

namespace bxpic {

namespace {

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Band b covers destination rows [b * kBandRows, (b + 1) * kBandRows).
void RunBand(const TransformJob& job, int band)
{
    const long long first = static_cast<long long>(band) * kBandRows;
    const int y0 = static_cast<int>(std::max<long long>(first, job.outer.top));
    const int y1 = static_cast<int>(std::min<long long>(first + kBandRows, job.outer.bottom));
    if (y0 >= y1)
        return;
    CBxRect<int> outer(job.outer.left, y0, job.outer.right, y1);
    if (!job.frame) {
        CBxPicBufAPI::Transform(*job.dst, outer, *job.src, job.map, job.interp, job.fast);
        return;
    }
    // The inner rectangle's rows are held to the band, so that the frame's
    // four strips, formed from the two rectangles, cover the band's part of
    // the whole frame and nothing else.
    const CBxRect<int> inner(job.inner.left, Clamp(job.inner.top, y0, y1), job.inner.right,
                             Clamp(job.inner.bottom, y0, y1));
    CBxPicBufAPI::Transform(*job.dst, outer, inner, *job.src, job.map, job.interp, job.fast);
}

}  // namespace

void TransformInBands(const TransformJob& job, Pool& pool)
{
    if (job.outer.top >= job.outer.bottom || job.outer.left >= job.outer.right)
        return;
    const int firstBand = job.outer.top / kBandRows;
    const int endBand = static_cast<int>((static_cast<long long>(job.outer.bottom) + kBandRows - 1) / kBandRows);
    pool.ForEach(endBand - firstBand, [&job, firstBand](int i) { RunBand(job, firstBand + i); });
}

}  // namespace bxpic
