// Resampling on many cores while the library stays single-threaded: the
// destination is cut into bands of kBandRows rows, counted from row 0 of the
// destination, and each band is taken by the next free thread of the pool.
// Each piece is one TransformWindow call, which writes exactly the bytes that
// one Transform over the whole destination writes there: so the output does
// not depend on the bands, on the number of threads, or on whether the
// picture streams in tiles instead.
#ifndef BXPIC_BANDS_H
#define BXPIC_BANDS_H

#include "Pool.h"

#include <BxPicBufAPI.h>

#include <vector>

namespace bxpic {

constexpr int kBandRows = 16;

struct TransformJob
{
    SBxPicBuf* dst;
    const SBxPicBuf* src;
    CBxPicMap map;
    EBxInterpolation interp;
    bool fast;
    CBxRect<int> outer;  // the rectangle, or the outer edge of the frame
    bool frame;          // resample only between outer and inner
    CBxRect<int> inner;
};

// The parts of clip to resample: its overlap with outer, or, for a frame,
// with the (up to four) strips between outer and inner. Empty parts are left
// out.
std::vector<CBxRect<int>> ResampledParts(const CBxRect<int>& clip, const CBxRect<int>& outer, bool frame,
                                         const CBxRect<int>& inner);

// Runs the job band by band on the pool. The rectangles lie inside the
// destination, and inner inside outer; the caller checks them.
void TransformInBands(const TransformJob& job, Pool& pool);

}  // namespace bxpic

#endif  // BXPIC_BANDS_H
