// One Catmull-Rom spline segment as a chain of grey pixels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "draw/SplineWalk.h"

#include <algorithm>
#include <cstdint>

using namespace bxpicbuf;

// Draws the curve from p1 to p2 by giving WalkSplineSegment a lambda that writes one byte per
// pixel; the walk calls it only for pixels inside the picture, so it needs no bounds check.
void CBxPicBufAPI::DrawSplineSegment(SBxPicBuf& pic, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                                     const CBxPoint<int>& p2, const CBxPoint<int>& p3, const CBxColor& color)
{
    if (!IsGray8(pic))
        return;
    // The brightest channel becomes the grey level: (200, 40, 90) draws as 200.
    const unsigned char grey = std::max(color.r, std::max(color.g, color.b));
    WalkSplineSegment(pic.nWidth, pic.nHeight, p0, p1, p2, p3,
                      [&](int x, int y) { *PixelPtr(pic, x, y, 1, 1) = grey; });
}
