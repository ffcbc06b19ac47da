// The transform command's work, shared with the demo.
#ifndef BXPIC_COMMANDS_TRANSFORM_H
#define BXPIC_COMMANDS_TRANSFORM_H

#include "Picture.h"
#include "Pool.h"

namespace bxpic {

// The destination filled with fill, then resampled through map into rect (or
// between rect and inner) band by band on the pool. An 8-bit source goes to
// the library as it is; a 16-bit one plane by plane through double samples
// (the library resamples those with the double kernels), rounded back to its
// depth. fill is a byte: a deeper picture gets the same fraction of its range.
Picture TransformPicture(const SBxPicBuf& src, int nWidth, int nHeight, const CBxPicMap& map,
                         EBxInterpolation interp, bool fast, unsigned char fill, const CBxRect<int>& rect,
                         const CBxRect<int>* inner, Pool& pool);

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_TRANSFORM_H
