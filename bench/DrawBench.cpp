// Lines on a 4096 x 4096 picture: 10000 thin lines into Gray8 and 2000 lines
// of width 5 into Rgb8, end points drawn from the seed inside the picture,
// held against cv::line (8-connected) with the same end points. And spline
// segments whose far control points swing the curve out through up to 10^9
// pixels around a small picture (no reference: what counts is that the time
// stays that of the few pixels painted).
#include "BenchSupport.h"

#include <climits>
#include <random>
#include <vector>

#ifdef BXBENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace bxbench {

namespace {

[[maybe_unused]] const char* const kFamily = "draw";
[[maybe_unused]] const CBxColor kColor(200, 120, 40);

#if BXBENCH_HAS_DrawLine

constexpr int kSide = 4096;

struct Segment
{
    int x0, y0, x1, y1;
};

std::shared_ptr<std::vector<Segment>> Segments(int count)
{
    std::mt19937 rng(static_cast<std::uint32_t>(kSeed));
    std::uniform_int_distribution<int> coord(0, kSide - 1);
    auto s = std::make_shared<std::vector<Segment>>();
    for (int i = 0; i < count; ++i) {
        Segment g;
        g.x0 = coord(rng), g.y0 = coord(rng), g.x1 = coord(rng), g.y1 = coord(rng);
        s->push_back(g);
    }
    return s;
}

Reference CvLines(int comp, int count, int width)
{
#ifdef BXBENCH_OPENCV
    return {"cv::line", [comp, count, width] {
                auto p = RandomPic(kSide, kSide, comp, 8, kSeed);
                auto segs = Segments(count);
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
    (void)comp, (void)count, (void)width;
    return {"cv::line", nullptr};
#endif
}

#endif  // BXBENCH_HAS_DrawLine

}  // namespace

void RegisterDrawWorkloads()
{
#if BXBENCH_HAS_DrawLine
    AddWorkload(kFamily, "10000 thin lines, Gray8", 1.0, [] {
        auto p = RandomPic(kSide, kSide, 1, 8, kSeed);
        auto segs = Segments(10000);
        return Job{nullptr, [p, segs] {
                       for (const Segment& g : *segs)
                           CBxPicBufAPI::DrawLine(p->pic, g.x0, g.y0, g.x1, g.y1, kColor);
                   }};
    }, CvLines(1, 10000, 1));
    AddWorkload(kFamily, "2000 wide lines (width 5), Rgb8", 1.0, [] {
        auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto segs = Segments(2000);
        return Job{nullptr, [p, segs] {
                       for (const Segment& g : *segs)
                           CBxPicBufAPI::DrawLine(p->pic, g.x0, g.y0, g.x1, g.y1, 5, kColor);
                   }};
    }, CvLines(3, 2000, 5));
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
