// Resampling on many cores while the library stays single-threaded: the
// destination is cut into bands of kBandRows rows, counted from row 0 of the
// destination, and each band is one Transform call taken by the next free
// thread of the pool. The bands do not depend on the number of threads, so neither
// do the output bytes.
#ifndef BXPIC_BANDS_H
#define BXPIC_BANDS_H

#include "Pool.h"

#include <BxPicBufAPI.h>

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

// Runs the job's Transform calls band by band on the pool. The rectangles
// lie inside the destination, and inner inside outer; the caller checks them.
void TransformInBands(const TransformJob& job, Pool& pool);

}  // namespace bxpic

#endif  // BXPIC_BANDS_H
