// Rectangles and lines on a 4096 x 4096 picture. The rectangle calls paint
// Rgb8 only: a filled rectangle, a frame and square marks, each held against
// cv::rectangle (filled, or with a thickness for the frame) and the fills
// also against memset of the same rows in the same picture, their limit
// (and, for comparison, memset of as many bytes end to end). The
// lines: 10000 thin lines into Gray8 and 2000 lines of width 5 and of width 1
// into Rgb8, end points drawn from the seed inside the picture, held against
// cv::line (8-connected) with the same end points; the thin line also on
// flat and steep lines alone, where its runs are longest. And spline segments
// whose far control points swing the curve out through up to 10^9 pixels
// around a small picture (no reference: what counts is that the time stays
// that of the few pixels painted).
#include "BenchSupport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#ifdef BXBENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace bxbench {

namespace {

[[maybe_unused]] const char* const kFamily = "draw";
[[maybe_unused]] const CBxColor kColor(200, 120, 40);
[[maybe_unused]] const CBxColor kBorder(10, 220, 90);

constexpr int kSide = 4096;

// memset of n bytes from the start of the Rgb8 picture's block that our side
// paints into (RandomPic hands both sides the same picture): the bytes of a
// rectangle laid end to end.
Reference MemsetOf(std::size_t n)
{
    return {"memset contiguous", [n] {
                auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
                return Job{nullptr, [p, n] { std::memset(p->pic.pData, 0x5A, n); }};
            }};
}

// memset of the very bytes that our side paints: each row of each rectangle,
// in the order of the call, in the same picture. The limit of a fill.
Reference MemsetOfRows(std::vector<CBxRect<int>> rects)
{
    return {"memset of the same rows", [rects] {
                auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
                return Job{nullptr, [p, rects] {
                               for (const CBxRect<int>& r : rects)
                                   for (int y = r.top; y < r.bottom; ++y)
                                       std::memset(p->pic.pData + static_cast<std::size_t>(y) * p->pic.nStride +
                                                       static_cast<std::size_t>(r.left) * 3,
                                                   0x5A, static_cast<std::size_t>(r.Width()) * 3);
                           }};
            }};
}

// The four bands of a frame of width w around r, in the order they are painted.
std::vector<CBxRect<int>> FrameBands(const CBxRect<int>& r, int w)
{
    return {CBxRect<int>(r.left - w, r.top - w, r.right + w, r.top),
            CBxRect<int>(r.left - w, r.bottom, r.right + w, r.bottom + w),
            CBxRect<int>(r.left - w, r.top, r.left, r.bottom), CBxRect<int>(r.right, r.top, r.right + w, r.bottom)};
}

// A job on the Rgb8 picture that both sides share.
template <class Paint> MakeJob OnRgb8(Paint paint)
{
    return [paint] {
        auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
        return Job{nullptr, [p, paint] { paint(p->pic); }};
    };
}

#ifdef BXBENCH_OPENCV
template <class Paint> Reference CvRgb8(const char* name, Paint paint)
{
    return {name, [paint] {
                auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
                return Job{nullptr, [p, paint] {
                               cv::Mat m = AsMat(p->pic);
                               paint(m);
                           }};
            }};
}
// The rectangle [l, r) x [t, b) filled in OpenCV (whose corners are inclusive).
[[maybe_unused]] void CvFill(cv::Mat& m, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                             const CBxColor& c)
{
    if (l < r && t < b)
        cv::rectangle(m, cv::Point(static_cast<int>(l), static_cast<int>(t)),
                      cv::Point(static_cast<int>(r - 1), static_cast<int>(b - 1)), cv::Scalar(c.b, c.g, c.r),
                      cv::FILLED, cv::LINE_8);
}
#define BXBENCH_CV_RGB8(name, body) CvRgb8(name, [](cv::Mat & m) { body; })
#else
#define BXBENCH_CV_RGB8(name, body) Reference{name, nullptr}
#endif

// Square marks on a grid over the picture, in the order of their rows.
struct Mark
{
    int x, y;
};

std::shared_ptr<std::vector<Mark>> MarkGrid(int spacing)
{
    auto marks = std::make_shared<std::vector<Mark>>();
    for (int y = spacing / 2; y < kSide; y += spacing)
        for (int x = spacing / 2; x < kSide; x += spacing)
            marks->push_back({x, y});
    return marks;
}

void AddRectangles()
{
    // A 3000 x 3000 rectangle: 27 MB of rows, 12 KB apart.
    const CBxRect<int> big(548, 548, 3548, 3548);
    AddWorkload(kFamily, "FillRect 3000x3000, Rgb8", 0.80,
                OnRgb8([big](SBxPicBuf& p) { CBxPicBufAPI::FillRect(p, big, kColor); }),
                BXBENCH_CV_RGB8("cv::rectangle filled", CvFill(m, 548, 548, 3548, 3548, kColor)));
    AddWorkload(kFamily, "FillRect 3000x3000, Rgb8 (rows)", 1.05,
                OnRgb8([big](SBxPicBuf& p) { CBxPicBufAPI::FillRect(p, big, kColor); }), MemsetOfRows({big}));
    // The same bytes laid end to end: no gaps between the rows, nor their ends to start.
    AddWorkload(kFamily, "FillRect 3000x3000, Rgb8 (bytes)", 1.05,
                OnRgb8([big](SBxPicBuf& p) { CBxPicBufAPI::FillRect(p, big, kColor); }),
                MemsetOf(std::size_t{3000} * 3000 * 3));
    // A 1000 x 1000 rectangle (3 MB).
    const CBxRect<int> mid(1548, 1548, 2548, 2548);
    AddWorkload(kFamily, "FillRect 1000x1000, Rgb8 (rows)", 1.05,
                OnRgb8([mid](SBxPicBuf& p) { CBxPicBufAPI::FillRect(p, mid, kColor); }), MemsetOfRows({mid}));

    // A frame 100 pixels wide around (648, 648, 3448, 3448): 3000 x 3000 outside, 2800 x 2800 inside
    // (3.5 MB). OpenCV draws the rectangle through the middle of the frame with a thickness of 100.
    const CBxRect<int> inner(648, 648, 3448, 3448);
    AddWorkload(kFamily, "DrawRectBorder width 100, Rgb8", 0.80,
                OnRgb8([inner](SBxPicBuf& p) { CBxPicBufAPI::DrawRectBorder(p, inner, 100, kBorder); }),
                BXBENCH_CV_RGB8("cv::rectangle thickness 100",
                                cv::rectangle(m, cv::Point(598, 598), cv::Point(3497, 3497),
                                              cv::Scalar(kBorder.b, kBorder.g, kBorder.r), 100, cv::LINE_8)));
    AddWorkload(kFamily, "DrawRectBorder width 100, Rgb8 (rows)", 1.05,
                OnRgb8([inner](SBxPicBuf& p) { CBxPicBufAPI::DrawRectBorder(p, inner, 100, kBorder); }),
                MemsetOfRows(FrameBands(inner, 100)));

    // One large mark: a 2799 x 2799 square in a frame 100 wide (27 MB).
    const CBxRect<int> square(2048 - 1399, 2048 - 1399, 2048 + 1400, 2048 + 1400);
    std::vector<CBxRect<int>> markRows = FrameBands(square, 100);
    markRows.insert(markRows.begin(), square);
    AddWorkload(kFamily, "DrawRectPoint half-size 1400 border 100, Rgb8 (rows)", 1.05,
                OnRgb8([](SBxPicBuf& p) { CBxPicBufAPI::DrawRectPoint(p, 2048, 2048, 1400, 100, kColor, kBorder); }),
                MemsetOfRows(markRows));
    // 16384 small marks: 11 x 11 squares framed 2 wide, every 32 pixels. OpenCV fills the
    // same square and the same four bands of the frame, in the same order.
    AddWorkload(kFamily, "16384 DrawRectPoint half-size 6 border 2, Rgb8", 0.80, [] {
        auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto marks = MarkGrid(32);
        return Job{nullptr, [p, marks] {
                       for (const Mark& k : *marks)
                           CBxPicBufAPI::DrawRectPoint(p->pic, k.x, k.y, 6, 2, kColor, kBorder);
                   }};
    },
#ifdef BXBENCH_OPENCV
                Reference{"cv::rectangle filled x 5", [] {
                              auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
                              auto marks = MarkGrid(32);
                              return Job{nullptr, [p, marks] {
                                             cv::Mat m = AsMat(p->pic);
                                             for (const Mark& k : *marks) {
                                                 const int l = k.x - 5, t = k.y - 5, r = k.x + 6, b = k.y + 6;
                                                 CvFill(m, l, t, r, b, kColor);
                                                 CvFill(m, l - 2, t - 2, r + 2, t, kBorder);
                                                 CvFill(m, l - 2, b, r + 2, b + 2, kBorder);
                                                 CvFill(m, l - 2, t, l, b, kBorder);
                                                 CvFill(m, r, t, r + 2, b, kBorder);
                                             }
                                         }};
                          }}
#else
                Reference{"cv::rectangle filled x 5", nullptr}
#endif
    );
}

#if BXBENCH_HAS_DrawLine

struct Segment
{
    int x0, y0, x1, y1;
};

// Which lines: any slope, or only lines whose minor difference is at most
// 1/8 of the major one (flat and steep lines alike).
enum class Slopes
{
    kAny,
    kShallow,
};

std::shared_ptr<std::vector<Segment>> Segments(int count, Slopes slopes = Slopes::kAny)
{
    std::mt19937 rng(static_cast<std::uint32_t>(kSeed));
    std::uniform_int_distribution<int> coord(0, kSide - 1);
    auto s = std::make_shared<std::vector<Segment>>();
    while (static_cast<int>(s->size()) < count) {
        Segment g;
        g.x0 = coord(rng), g.y0 = coord(rng), g.x1 = coord(rng), g.y1 = coord(rng);
        const int dx = g.x1 > g.x0 ? g.x1 - g.x0 : g.x0 - g.x1, dy = g.y1 > g.y0 ? g.y1 - g.y0 : g.y0 - g.y1;
        if (slopes == Slopes::kShallow && 8 * std::min(dx, dy) > std::max(dx, dy))
            continue;
        s->push_back(g);
    }
    return s;
}

Reference CvLines(int comp, int count, int width, Slopes slopes = Slopes::kAny)
{
#ifdef BXBENCH_OPENCV
    return {"cv::line", [comp, count, width, slopes] {
                auto p = RandomPic(kSide, kSide, comp, 8, kSeed);
                auto segs = Segments(count, slopes);
                // Gray8 gets the largest of the three bytes, as the thin line paints it.
                const cv::Scalar colour = comp == 1 ? cv::Scalar(200) : cv::Scalar(kColor.b, kColor.g, kColor.r);
                return Job{nullptr, [p, segs, colour, width] {
                               cv::Mat m = AsMat(p->pic);
                               for (const Segment& g : *segs)
                                   cv::line(m, cv::Point(g.x0, g.y0), cv::Point(g.x1, g.y1), colour, width,
                                            cv::LINE_8);
                           }};
            }};
#else
    (void)comp, (void)count, (void)width, (void)slopes;
    return {"cv::line", nullptr};
#endif
}

// count lines into a picture of comp bytes per pixel: thin ones (width 0) or
// of a width, against cv::line of that thickness (1 for the thin line).
void AddLines(const char* name, int comp, int count, int width, Slopes slopes)
{
    AddWorkload(kFamily, name, 0.80, [comp, count, width, slopes] {
        auto p = RandomPic(kSide, kSide, comp, 8, kSeed);
        auto segs = Segments(count, slopes);
        return Job{nullptr, [p, segs, width] {
                       for (const Segment& g : *segs) {
                           if (width == 0)
                               CBxPicBufAPI::DrawLine(p->pic, g.x0, g.y0, g.x1, g.y1, kColor);
                           else
                               CBxPicBufAPI::DrawLine(p->pic, g.x0, g.y0, g.x1, g.y1, width, kColor);
                       }
                   }};
    }, CvLines(comp, count, width == 0 ? 1 : width, slopes));
}

#endif  // BXBENCH_HAS_DrawLine

}  // namespace

void RegisterDrawWorkloads()
{
    AddRectangles();
#if BXBENCH_HAS_DrawLine
    AddLines("10000 thin lines, Gray8", 1, 10000, 0, Slopes::kAny);
    AddLines("10000 thin flat or steep lines, Gray8", 1, 10000, 0, Slopes::kShallow);
    AddLines("2000 wide lines (width 5), Rgb8", 3, 2000, 5, Slopes::kAny);
    // Width 1 paints the one-pixel path in three-byte pixels.
    AddLines("10000 lines of width 1, Rgb8", 3, 10000, 1, Slopes::kAny);
#endif
#if BXBENCH_HAS_DrawSplineSegment
    // The four calls 1000 times over: one round takes microseconds.
    AddWorkload(kFamily, "1000 x 4 splines, far control points, 40 x 47", 1.0, [] {
        auto p = RandomPic(40, 47, 1, 8, kSeed);
        return Job{nullptr, [p] {
                       for (int i = 0; i < 1000; ++i) {
                           CBxPicBufAPI::DrawSplineSegment(p->pic, {-48, 48}, {-30, -25}, {-17, 0}, {51, -10000000},
                                                           kColor);
                           CBxPicBufAPI::DrawSplineSegment(p->pic, {-48, 48}, {-30, -25}, {-17, 0},
                                                           {51, -1000000000}, kColor);
                           CBxPicBufAPI::DrawSplineSegment(p->pic, {-48, 48}, {-30, -25}, {-17, 0}, {51, INT_MIN},
                                                           kColor);
                           CBxPicBufAPI::DrawSplineSegment(p->pic, {INT_MIN, INT_MIN}, {0, 0}, {39, 46},
                                                           {INT_MAX, INT_MAX}, kColor);
                       }
                   }};
    }, Reference{"", nullptr});
#endif
}

}  // namespace bxbench
