// The Transform dispatch: kernel choice, rectangles and frames of the
// destination, the map that always describes the whole destination.
#include "FastTestPictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using fasttest::Map;
using fasttest::Picture;

namespace {

using EntryPoint = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);

struct Format
{
    const char* name;
    int comp, bpc;
};
const Format kFormats[] = {{"Gray8", 1, 8}, {"Rgb8", 3, 8}, {"Gray64", 1, 64}};

// The entry point that resamples the whole destination as Transform should
// for this kind, speed and format: Gray64 has no fast kernel.
EntryPoint Expected(int kind, bool fast, const Format& f)
{
    const bool useFast = fast && f.bpc == 8;
    switch (kind) {
    case eBxConstant:
        return useFast ? CBxPicBufAPI::TransformConstantFast : CBxPicBufAPI::TransformConstant;
    case eBxBilinear:
        return useFast ? CBxPicBufAPI::TransformBilinearFast : CBxPicBufAPI::TransformBilinear;
    default:
        return useFast ? CBxPicBufAPI::TransformBicubicFast : CBxPicBufAPI::TransformBicubic;
    }
}

std::string Label(int kind, bool fast, const Format& f)
{
    return std::string(f.name) + " kind " + std::to_string(kind) + (fast ? " fast" : " plain");
}

// A map whose positions and steps are exact in double and in 16.16, so that
// a rectangle's samples do not depend on where its rows start.
const CBxPicMap kExactMap = Map(2.125, 1.375, 0.75, 0.25);

struct Case
{
    int kind;
    bool fast;
    Format format;
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (int kind = 0; kind < 3; ++kind)
        for (bool fast : {false, true})
            for (const Format& f : kFormats)
                cases.push_back({kind, fast, f});
    return cases;
}

// A random source and destination, and the destination as the table's
// kernel leaves it over the whole picture with kExactMap.
struct Scene
{
    Scene(const Case& c, int srcW, int srcH, int dstW, int dstH, std::mt19937& rng)
        : label(Label(c.kind, c.fast, c.format)), kind(static_cast<EBxInterpolation>(c.kind)), fast(c.fast),
          src(srcW, srcH, c.format.comp, c.format.bpc), whole(dstW, dstH, c.format.comp, c.format.bpc),
          dst(dstW, dstH, c.format.comp, c.format.bpc)
    {
        src.FillRandom(rng);
        whole.FillRandom(rng);
        before = whole.Bytes();
        Expected(c.kind, c.fast, c.format)(whole.pic, src.pic, kExactMap);
        dst.SetBytes(before);
    }

    // dst holds the whole-picture result where written(x, y) and its
    // starting bytes elsewhere.
    template <class Written> void ExpectWritten(Written written) const
    {
        const int bpp = dst.BytesPerPixel();
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x) {
                const unsigned char* expected =
                    written(x, y) ? whole.At(x, y) : &before[(static_cast<std::size_t>(y) * dst.Width() + x) * bpp];
                ASSERT_EQ(std::memcmp(dst.At(x, y), expected, bpp), 0) << label << " at " << x << "," << y;
            }
    }

    std::string label;
    EBxInterpolation kind;
    bool fast;
    Picture src, whole, dst;
    std::vector<unsigned char> before;
};

bool Inside(const CBxRect<int>& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TEST(Transform, WholeDestinationEqualsTheTablesKernel)
{
    std::mt19937 rng(31);
    for (const Case& c : AllCases()) {
        Picture src(17, 13, c.format.comp, c.format.bpc), a(19, 15, c.format.comp, c.format.bpc),
            b(19, 15, c.format.comp, c.format.bpc);
        src.FillRandom(rng);
        a.FillRandom(rng);
        b.SetBytes(a.Bytes());
        for (const CBxPicMap& map : {fasttest::TurnMap(23.0, 1.3, 17, 13, 19, 15), CBxPicMap()}) {
            CBxPicBufAPI::Transform(a.pic, CBxRect<int>(0, 0, 19, 15), src.pic, map,
                                    static_cast<EBxInterpolation>(c.kind), c.fast);
            Expected(c.kind, c.fast, c.format)(b.pic, src.pic, map);
            EXPECT_EQ(a.Bytes(), b.Bytes()) << Label(c.kind, c.fast, c.format);
        }
    }
}

// Inside the rectangle each pixel gets the sample of the whole-destination
// map for its own place; outside it nothing changes.
TEST(Transform, RectangleSamplesTheWholeDestinationMap)
{
    std::mt19937 rng(32);
    const CBxRect<int> rects[] = {{3, 2, 11, 9}, {0, 0, 1, 1}, {15, 10, 16, 12}, {0, 5, 16, 6}, {7, 0, 8, 12}};
    for (const Case& c : AllCases()) {
        Scene sc(c, 12, 10, 16, 12, rng);
        for (const CBxRect<int>& rc : rects) {
            sc.dst.SetBytes(sc.before);
            CBxPicBufAPI::Transform(sc.dst.pic, rc, sc.src.pic, kExactMap, sc.kind, sc.fast);
            sc.ExpectWritten([&](int x, int y) { return Inside(rc, x, y); });
        }
    }
}

TEST(Transform, EmptyRectanglesUnknownKindsAndOtherFormatsChangeNothing)
{
    std::mt19937 rng(33);
    const CBxRect<int> empty[] = {{4, 2, 4, 8}, {1, 3, 9, 3}, {8, 2, 3, 7}, {2, 7, 9, 1}};
    const Format others[] = {{"Rgb16", 3, 16}, {"Gray16", 1, 12}, {"Gray32", 1, 32}, {"Gray8x2", 2, 8}};
    for (const Case& c : AllCases()) {
        Picture src(8, 8, c.format.comp, c.format.bpc), dst(10, 9, c.format.comp, c.format.bpc);
        src.FillRandom(rng);
        dst.FillRandom(rng);
        const std::vector<unsigned char> before = dst.Bytes();
        for (const CBxRect<int>& rc : empty)
            CBxPicBufAPI::Transform(dst.pic, rc, src.pic, CBxPicMap(), static_cast<EBxInterpolation>(c.kind), c.fast);
        for (int kind : {3, -1, 1000, INT_MIN})
            CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(0, 0, 10, 9), src.pic, CBxPicMap(),
                                    static_cast<EBxInterpolation>(kind), c.fast);
        EXPECT_EQ(dst.Bytes(), before) << Label(c.kind, c.fast, c.format);
    }
    for (const Format& f : others) {
        Picture src(8, 8, f.comp, f.bpc), dst(8, 8, f.comp, f.bpc);
        src.FillRandom(rng);
        dst.FillRandom(rng);
        const std::vector<unsigned char> before = dst.Bytes();
        for (int kind = 0; kind < 3; ++kind)
            for (bool fast : {false, true})
                CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(0, 0, 8, 8), src.pic, CBxPicMap(),
                                        static_cast<EBxInterpolation>(kind), fast);
        EXPECT_EQ(dst.Bytes(), before) << f.name;
    }
}

// The frame form fills the outer rectangle except the inner one, each pixel
// with its whole-destination sample, and never writes inside the inner one.
TEST(Transform, FrameFillsOuterMinusInner)
{
    std::mt19937 rng(34);
    struct Frame
    {
        CBxRect<int> outer, inner;
    };
    const Frame frames[] = {
        {{1, 1, 15, 11}, {4, 3, 9, 8}}, {{0, 0, 16, 12}, {0, 0, 16, 6}},  {{2, 2, 14, 10}, {2, 2, 14, 10}},
        {{2, 1, 13, 11}, {5, 5, 5, 5}}, {{0, 0, 16, 12}, {1, 1, 15, 11}}, {{3, 3, 12, 9}, {3, 4, 12, 8}},
    };
    for (const Case& c : AllCases()) {
        Scene sc(c, 12, 10, 16, 12, rng);
        for (const Frame& fr : frames) {
            sc.dst.SetBytes(sc.before);
            CBxPicBufAPI::Transform(sc.dst.pic, fr.outer, fr.inner, sc.src.pic, kExactMap, sc.kind, sc.fast);
            sc.ExpectWritten([&](int x, int y) { return Inside(fr.outer, x, y) && !Inside(fr.inner, x, y); });
        }
    }
}

// Rectangles reaching beyond the destination are cut to it; one wholly
// outside changes nothing. The destination is allocated to its exact size.
TEST(Transform, RectanglesBeyondTheDestinationAreCutToIt)
{
    std::mt19937 rng(35);
    const auto all = [](int, int) { return true; };
    const auto none = [](int, int) { return false; };
    for (const Case& c : AllCases()) {
        Scene sc(c, 9, 8, 10, 7, rng);
        for (const CBxRect<int>& rc :
             {CBxRect<int>(-3, -2, 15, 11), CBxRect<int>(INT_MIN, INT_MIN, INT_MAX, INT_MAX)}) {
            sc.dst.SetBytes(sc.before);
            CBxPicBufAPI::Transform(sc.dst.pic, rc, sc.src.pic, kExactMap, sc.kind, sc.fast);
            sc.ExpectWritten(all);
        }

        sc.dst.SetBytes(sc.before);
        const CBxRect<int> outside[] = {{10, 0, 20, 7},
                                        {0, 7, 10, 9},
                                        {-5, 0, 0, 7},
                                        {0, INT_MIN, 10, 0},
                                        {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}};
        for (const CBxRect<int>& rc : outside)
            CBxPicBufAPI::Transform(sc.dst.pic, rc, sc.src.pic, kExactMap, sc.kind, sc.fast);
        CBxPicBufAPI::Transform(sc.dst.pic, CBxRect<int>(20, 20, 30, 30), CBxRect<int>(22, 22, 25, 25), sc.src.pic,
                                kExactMap, sc.kind, sc.fast);
        sc.ExpectWritten(none);

        // A frame whose outer rectangle is unbounded writes everything but the inner one.
        sc.dst.SetBytes(sc.before);
        const CBxRect<int> inner(2, 2, 8, 5);
        CBxPicBufAPI::Transform(sc.dst.pic, CBxRect<int>(INT_MIN, INT_MIN, INT_MAX, INT_MAX), inner, sc.src.pic,
                                kExactMap, sc.kind, sc.fast);
        sc.ExpectWritten([&](int x, int y) { return !Inside(inner, x, y); });
    }
}

TEST(Transform, HostileMapsAreSafe)
{
    std::mt19937 rng(36);
    for (const Case& c : AllCases()) {
        for (const auto& size : {std::pair<int, int>{1, 1}, {3, 2}, {6, 6}}) {
            Picture src(size.first, size.second, c.format.comp, c.format.bpc), dst(9, 7, c.format.comp, c.format.bpc);
            src.FillRandom(rng);
            dst.FillRandom(rng);
            for (const CBxPicMap& map : fasttest::HostileMaps()) {
                const auto kind = static_cast<EBxInterpolation>(c.kind);
                CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(0, 0, 9, 7), src.pic, map, kind, c.fast);
                CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(2, 1, 8, 6), src.pic, map, kind, c.fast);
                CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(-1, -1, 10, 8), CBxRect<int>(3, 3, 5, 4), src.pic, map,
                                        kind, c.fast);
            }
        }
    }
}
