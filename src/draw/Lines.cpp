// Thin and wide straight lines on one integer Bresenham pixel path
// (draw/LineWalk.h), cut to the picture before it is walked.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "draw/ClipFill.h"
#include "draw/LineWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace {

// n bytes of value from d on, n >= 1: the short runs of a flat line as two
// stores of the largest size that fits twice (one for a single byte).
inline void FillRun(unsigned char* d, unsigned char value, std::int64_t n)
{
    if (n > 32) {
        std::memset(d, value, static_cast<std::size_t>(n));
        return;
    }
    unsigned char block[16];
    std::memset(block, value, sizeof block);
    if (n >= 16) {
        std::memcpy(d, block, 16);
        std::memcpy(d + n - 16, block, 16);
    } else if (n >= 8) {
        std::memcpy(d, block, 8);
        std::memcpy(d + n - 8, block, 8);
    } else if (n >= 4) {
        std::memcpy(d, block, 4);
        std::memcpy(d + n - 4, block, 4);
    } else if (n >= 2) {
        std::memcpy(d, block, 2);
        std::memcpy(d + n - 2, block, 2);
    } else {
        *d = value;
    }
}

// Paints the points of a run of the path that lie inside the picture, with
// pixels of B bytes (px). Every point takes the same bytes and no point comes
// twice, so the order of the points changes no byte.
//
// A path that moves to another row at least every second point (steep
// lines, and flat ones steeper than 1/2) goes in kPieces pieces side by side
// (WalkPieces): consecutive stores then go to points a piece apart along the
// path, in other columns and mostly in other sets of the first-level cache
// (a piece takes 2.6 ns per point of steep lines where the walk in order took
// 4.9, docs/performance.md). Walked in order,
// the points of a steep stretch on rows a multiple of 4096 bytes apart all
// fall in one set, and the stores that the processor starts ahead evict each
// other's lines before they are written (docs/performance.md, "Measurements
// behind the code").
//
// The other paths go as runs of equal steps along a row: every run is
// `least` points or one more (the first and the last may be shorter): the
// first `least` points in a loop whose length the processor learns, then the
// one more either on its point or, with the same bytes again, on the run's
// last point, chosen without a branch. The runs of one-byte pixels are byte
// fills.
constexpr int kPieces = 4;

template <int B>
void PaintPath(const SBxPicBuf& pic, const LinePath& p, const PathRun& run, const unsigned char (&px)[B])
{
    const std::int64_t stride = pic.nStride;
    const std::int64_t majorStep = p.xMajor ? B * p.sa : p.sa * stride;
    const std::int64_t minorStep = p.xMajor ? p.sb * stride : B * p.sb;
    unsigned char* const data = pic.pData;
    auto offset = [&](std::int64_t a, std::int64_t b) {
        return static_cast<std::ptrdiff_t>(p.xMajor ? b * stride + B * a : a * stride + B * b);
    };
    auto put = [&](std::ptrdiff_t o) {
        for (int c = 0; c < B; ++c)
            data[o + c] = px[c];
    };
    if (!p.xMajor || !StraightRuns(p)) {
        WalkPieces<kPieces>(p, run, offset(run.a, run.b), majorStep, minorStep,
                            [&](int, std::int64_t o) { put(static_cast<std::ptrdiff_t>(o)); });
        return;
    }
    const std::int64_t least = LeastRunLength(p);
    if (B == 1) {
        // On rows a multiple of 4096 bytes apart, a store to a local after
        // each run, which changes no byte of the picture, keeps fewer stores
        // to one cache set waiting.
        volatile unsigned char spare = 0;
        const bool spaced = stride % 4096 == 0;
        WalkRunsOfEqualSteps(p, run, [&](std::int64_t a, std::int64_t b, std::int64_t n) {
            const std::int64_t fixed = std::min(n, least);
            const std::ptrdiff_t o = offset(a, b);
            FillRun(data + (p.sa > 0 ? o : o - static_cast<std::ptrdiff_t>(fixed) + 1), px[0], fixed);
            const std::ptrdiff_t more = o + static_cast<std::ptrdiff_t>(p.sa * fixed);
            data[n > fixed ? more : more - p.sa] = px[0];
            if (spaced)
                spare = px[0];
        });
        return;
    }
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(majorStep);
    WalkRunsOfEqualSteps(p, run, [&](std::int64_t a, std::int64_t b, std::int64_t n) {
        const std::int64_t fixed = std::min(n, least);
        std::ptrdiff_t o = offset(a, b);
        for (std::int64_t k = 0; k < fixed; ++k, o += step)
            put(o);
        put(n > fixed ? o : o - step);
    });
}

}  // namespace
}  // namespace bxpicbuf

using namespace bxpicbuf;

void CBxPicBufAPI::DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, const CBxColor& color)
{
    if (!IsGray8(pic))
        return;
    const LinePath p = MakeLinePath(nX0, nY0, nX1, nY1);
    const std::int64_t w = pic.nWidth, h = pic.nHeight;
    const PathRun run = p.xMajor ? ClipPath(p, 0, w, 0, h) : ClipPath(p, 0, h, 0, w);
    if (run.count == 0)
        return;
    // Every point of the run is inside: the write position moves directly.
    const unsigned char grey[1] = {std::max(color.r, std::max(color.g, color.b))};
    PaintPath(pic, p, run, grey);
}

void CBxPicBufAPI::DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, int nWidth, const CBxColor& color)
{
    if (!IsRgb8(pic) || nWidth <= 0)
        return;
    // Width 1 takes the same rule as every width: a one-pixel cross strip of
    // three-byte pixels, here the points of the path themselves.
    const LinePath p = MakeLinePath(nX0, nY0, nX1, nY1);
    const std::int64_t w = pic.nWidth, h = pic.nHeight, half = nWidth;
    if (nWidth == 1) {
        const PathRun path = p.xMajor ? ClipPath(p, 0, w, 0, h) : ClipPath(p, 0, h, 0, w);
        const unsigned char bgr[3] = {color.b, color.g, color.r};
        if (path.count > 0)
            PaintPath(pic, p, path, bgr);
        return;
    }
    // A strip across the major axis reaches half - 1 pixels to either side, so
    // only points within that distance of the picture along the minor axis
    // can paint anything.
    const PathRun run =
        p.xMajor ? ClipPath(p, 0, w, 1 - half, h + half - 1) : ClipPath(p, 0, h, 1 - half, w + half - 1);
    if (run.count == 0)
        return;
    // The strips of consecutive points with one minor coordinate lie side by
    // side and are painted together as one rectangle, majors first to last;
    // every pixel receives the same bytes as strip by strip.
    std::int64_t a = run.a, b = run.b, first = run.a;
    auto paintRun = [&] {
        const std::int64_t lo = std::min(first, a), hi = std::max(first, a) + 1;
        if (p.xMajor)
            ClipFill(pic, lo, b - half + 1, hi, b + half, color);
        else
            ClipFill(pic, b - half + 1, lo, b + half, hi, color);
    };
    WalkRun(
        p, run, [] {}, [&] { a += p.sa; },
        [&] {
            paintRun();
            b += p.sb;
            first = a + p.sa;
        });
    paintRun();
}
