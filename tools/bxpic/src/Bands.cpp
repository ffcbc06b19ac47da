/*
 * Cuts a resampling job's destination into bands of rows and runs each band as one task of the
 * pool. TransformInBands picks the bands that touch the outer rectangle, RunBand trims its band to
 * that rectangle, and ResampledParts splits the rest into the pieces to write, leaving out the
 * inside of a frame. The tasks share the job read-only and write disjoint rows, so they take no
 * lock.
 */
#include "Bands.h"

#include "Checks.h"
#include "Regions.h"

#include <algorithm>

namespace bxpic {

std::vector<CBxRect<int>> ResampledParts(const CBxRect<int>& clip, const CBxRect<int>& outer, bool frame,
                                         const CBxRect<int>& inner)
{
    std::vector<CBxRect<int>> strips;
    if (!frame) {
        strips.push_back(outer);
    } else {
        // The top and bottom strips take the full width, corners included, and the side strips
        // only the rows between them, so no pixel lies in two strips.
        strips.emplace_back(outer.left, outer.top, outer.right, inner.top);
        strips.emplace_back(outer.left, inner.bottom, outer.right, outer.bottom);
        strips.emplace_back(outer.left, inner.top, inner.left, inner.bottom);
        strips.emplace_back(inner.right, inner.top, outer.right, inner.bottom);
    }
    std::vector<CBxRect<int>> parts;
    for (const CBxRect<int>& s : strips) {
        const CBxRect<int> r(std::max(s.left, clip.left), std::max(s.top, clip.top), std::min(s.right, clip.right),
                             std::min(s.bottom, clip.bottom));
        if (r.left < r.right && r.top < r.bottom)
            parts.push_back(r);
    }
    return parts;
}

namespace {

// Band b covers destination rows [b * kBandRows, (b + 1) * kBandRows); the
// whole source is the window, at its own origin.
void RunBand(const TransformJob& job, int band)
{
    // Counted in 64 bits because the end of the last band can pass the range of int.
    const long long first = static_cast<long long>(band) * kBandRows;
    const int y0 = static_cast<int>(std::max<long long>(first, job.outer.top));
    const int y1 = static_cast<int>(std::min<long long>(first + kBandRows, job.outer.bottom));
    if (y0 >= y1)
        return;
    const CBxRect<int> rows(job.outer.left, y0, job.outer.right, y1);
    const SBxPicWindow srcAt{0, 0, job.src->nWidth, job.src->nHeight};
    for (const CBxRect<int>& part : ResampledParts(rows, job.outer, job.frame, job.inner)) {
        SBxPicBuf dst = SubRecord(*job.dst, part.left, part.top, part.Width(), part.Height());
        const SBxPicWindow dstAt{part.left, part.top, job.dst->nWidth, job.dst->nHeight};
        Check(CBxPicBufAPI::TransformWindow(dst, dstAt, *job.src, srcAt, job.map, job.interp, job.fast),
              "TransformWindow");
    }
}

}  // namespace

void TransformInBands(const TransformJob& job, Pool& pool)
{
    if (job.outer.top >= job.outer.bottom || job.outer.left >= job.outer.right)
        return;
    // Outer rows 20 to 50 give firstBand 1 and endBand 65 / 16 = 4, so bands 1, 2 and 3 run.
    const int firstBand = job.outer.top / kBandRows;
    const int endBand = static_cast<int>((static_cast<long long>(job.outer.bottom) + kBandRows - 1) / kBandRows);
    pool.ForEach(endBand - firstBand, [&job, firstBand](int i) { RunBand(job, firstBand + i); });
}

}  // namespace bxpic
