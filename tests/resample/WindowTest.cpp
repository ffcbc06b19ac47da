// Resampling a rectangle at a time from a window of the source: the pieces
// put together are the whole call, byte for byte, for every method, speed,
// format and level; a window that misses part of what a piece reads is
// refused with nothing written; and a whole source too large for one record
// is resampled from windows as the plain chain of additions says.
#include "BxPicBufAPI.h"
#include "ResampleTestPictures.h"
#include "SimdTestLevels.h"
#include "resample/RowSpan.h"
#include "resample/TileCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace bxpicbuf;
using namespace bxpicbuf::resampletest;

namespace {

// Fills a destination before each call. Pixels that a call leaves alone keep this value, so the
// whole picture and the assembled pieces still agree there, and a refused call can be shown to
// have written nothing.
constexpr unsigned char kBackground = 0x5a;

// One combination of format, method and speed. The grid test and the short-window test run their
// trials for each one.
struct Call
{
    Format format;
    EBxInterpolation interp;
    bool fast;
};

// Three formats by three methods by two speeds give 18 calls. Gray64 with fast set is among them,
// so that pairing must work too.
std::vector<Call> EveryCall()
{
    std::vector<Call> calls;
    for (Format f : {Format::kGray8, Format::kRgb8, Format::kGray64})
        for (EBxInterpolation m : {eBxConstant, eBxBilinear, eBxBicubic})
            for (bool fast : {false, true})
                calls.push_back({f, m, fast});
    return calls;
}

// Prints the map as its stored start and steps, not the angle and scale it was made from.
// std::to_string keeps six decimals, so the text identifies a failing map but may not rebuild it
// bit for bit.
std::string Describe(const Call& c, const CBxPicMap& map)
{
    return std::string(NameOf(c.format)) + " method " + std::to_string(c.interp) + (c.fast ? " fast" : "") + " map " +
           std::to_string(map.dX0) + " " + std::to_string(map.dY0) + " " + std::to_string(map.dCos) + " " +
           std::to_string(map.dSin);
}

// Turns, shrinks and enlargements about points in and around the source, so
// that footprints reach every edge of it.
CBxPicMap RandomMap(std::mt19937& rng, int sw, int sh, int dw, int dh)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The quarter turns put rows exactly along source rows or columns, and the last entry is a
    // random angle. That entry is drawn even when another is picked.
    const double angles[] = {0.0, 90.0, 180.0, -90.0, 30.0, -150.0, 360.0 * unit(rng)};
    const double angle = angles[rng() % 7];
    // The factor is spread evenly on a log scale from 1/4 to 4: a draw of 0 gives 1/4, 0.5 gives 1
    // and values near 1 approach 4. Shrinking and enlarging are thus equally likely.
    const double scale = std::exp(std::log(4.0) * (2.0 * unit(rng) - 1.0));
    // The source point may lie up to a fifth of the side outside the source: for sw = 50 it falls
    // between -10 and 60.
    return CBxPicMap(dw * unit(rng), dh * unit(rng), sw * (1.4 * unit(rng) - 0.2), sh * (1.4 * unit(rng) - 0.2), angle,
                     scale);
}

// A picture of the pixels of rect of src, with pad bytes after each row.
TestPicture WindowOf(const TestPicture& src, Format f, const CBxRect<int>& rect, int pad)
{
    // The rectangle must lie inside src, because the copy below does no clipping. Source pixel
    // (rect.left, rect.top) becomes pixel (0, 0) of the result.
    TestPicture w(rect.Width(), rect.Height(), f, pad);
    const int bpp = BytesPerPixel(f);
    // Rows are copied one at a time because the two pictures have different strides. The
    // const_cast serves only to call At; src is read, not written.
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memcpy(w.At(0, y - rect.top), const_cast<TestPicture&>(src).At(rect.left, y),
                    static_cast<std::size_t>(rect.Width()) * bpp);
    return w;
}

// Random cuts of 0..n into parts (some of one pixel).
std::vector<int> Cuts(std::mt19937& rng, int n)
{
    // n must be at least 2, since n - 1 is used as a modulus below; the callers pass 20 to 90. The
    // random cuts fall in 1..n-1, so 0 and n stay the outermost.
    std::vector<int> cuts{0, n};
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int i = 1; i < parts; ++i)
        cuts.push_back(1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1)));
    // In about a third of the cases the last part is forced to be a single pixel.
    if (rng() % 3 == 0)
        cuts.push_back(n - 1);
    // unique drops only neighbouring equals, so the sort must come first. Without duplicates no
    // part is empty. For n = 20 with draws 7 and 7 and the extra cut 19, the list becomes 0, 7,
    // 19, 20: parts of 7, 12 and 1.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

}  // namespace

// Every level, and every Gray8 tile read through a copy (windows of a
// larger source are read directly, the whole call through copies).
TEST(TransformWindow, GridsOfWindowsGiveTheWholeCallsBytes)
{
    for (SimdLevel level : test::LevelsToTest()) {
        for (TileCopyUse copies : {TileCopyUse::kByStride, TileCopyUse::kAlways}) {
            // The public calls below take no level argument, so the level is set around them for
            // this scope.
            test::ActiveLevelScope scope(level);
            OverrideTileCopy(copies);
            // Seeded afresh for each level and copy setting, so each combination starts from the
            // same sequence of pictures, maps and cuts.
            std::mt19937 rng(2701);
            for (const Call& c : EveryCall()) {
                for (int trial = 0; trial < 8; ++trial) {
                    // Sides run from 20 to 90, which also keeps them large enough for Cuts.
                    const int sw = 20 + static_cast<int>(rng() % 71), sh = 20 + static_cast<int>(rng() % 71);
                    const int dw = 20 + static_cast<int>(rng() % 71), dh = 20 + static_cast<int>(rng() % 71);
                    TestPicture src(sw, sh, c.format);
                    src.FillRandom(rng);
                    const CBxPicMap map = RandomMap(rng, sw, sh, dw, dh);
                    TestPicture whole(dw, dh, c.format);
                    whole.FillByte(kBackground);
                    // The reference is made at the same level and copy setting as the pieces, so
                    // the comparison isolates the effect of cutting the work up.
                    CBxPicBufAPI::Transform(whole.pic, CBxRect<int>(0, 0, dw, dh), src.pic, map, c.interp, c.fast);

                    TestPicture assembled(dw, dh, c.format);
                    assembled.FillByte(kBackground);
                    const std::vector<int> xs = Cuts(rng, dw), ys = Cuts(rng, dh);
                    const int bpp = BytesPerPixel(c.format);
                    // Neighbouring cuts bound each cell, so the cells cover the destination
                    // without gaps or overlaps and each assembled pixel is written once.
                    for (std::size_t b = 0; b + 1 < ys.size(); ++b) {
                        for (std::size_t a = 0; a + 1 < xs.size(); ++a) {
                            const CBxRect<int> cell(xs[a], ys[b], xs[a + 1], ys[b + 1]);
                            // The 8 pad bytes give the piece a stride of its own, unlike that of
                            // the assembled picture.
                            TestPicture piece(cell.Width(), cell.Height(), c.format, 8);
                            piece.FillByte(kBackground);
                            // The cell and the map both stay in coordinates of the whole
                            // destination. The map is not shifted to the piece's corner, which
                            // could round differently.
                            const CBxRect<int> need = CBxPicBufAPI::TransformSourceRect(
                                cell, CBxSize<int>(dw, dh), CBxSize<int>(sw, sh), map, c.interp, c.fast);
                            // The window: exactly what the piece reads, or more.
                            CBxRect<int> held(0, 0, 1, 1);
                            // An empty need keeps the one-pixel window above, as the call still
                            // takes a source picture. Otherwise the window grows by 0 to 2 pixels
                            // a side and is cut to the source: need.left = 1 with grow = 2 gives
                            // 0.
                            if (need.left < need.right) {
                                const int grow = static_cast<int>(rng() % 3);
                                held = CBxRect<int>(std::max(need.left - grow, 0), std::max(need.top - grow, 0),
                                                    std::min(need.right + grow, sw), std::min(need.bottom + grow, sh));
                            }
                            // The padding is 0 or 8 bytes, so windows come with different strides.
                            const TestPicture window = WindowOf(src, c.format, held, 8 * static_cast<int>(rng() % 2));
                            // Each SBxPicWindow gives the corner at which the picture lies in its
                            // whole, then the size of that whole. A result of 0 means done, 1
                            // means refused.
                            const char result = CBxPicBufAPI::TransformWindow(
                                piece.pic, SBxPicWindow{cell.left, cell.top, dw, dh}, window.pic,
                                SBxPicWindow{held.left, held.top, sw, sh}, map, c.interp, c.fast);
                            ASSERT_EQ(result, 0) << Describe(c, map);
                            for (int y = 0; y < cell.Height(); ++y)
                                std::memcpy(assembled.At(cell.left, cell.top + y), piece.At(0, y),
                                            static_cast<std::size_t>(cell.Width()) * bpp);
                        }
                    }
                    ASSERT_EQ(assembled.Bytes(), whole.Bytes())
                        << Describe(c, map) << " level " << static_cast<int>(level);
                }
            }
            // The override outlives the level scope, so the default rule is put back by hand for
            // whatever runs next.
            OverrideTileCopy(TileCopyUse::kByStride);
        }
    }
}

// The rectangle is the least that works: one pixel less on any side, and
// the call refuses, writing nothing.
TEST(TransformWindow, AWindowOnePixelShortOnAnySideIsRefused)
{
    std::mt19937 rng(2702);
    for (const Call& c : EveryCall()) {
        for (int trial = 0; trial < 6; ++trial) {
            const int sw = 30 + static_cast<int>(rng() % 40), sh = 30 + static_cast<int>(rng() % 40);
            const int dw = 40, dh = 40;
            TestPicture src(sw, sh, c.format);
            src.FillRandom(rng);
            const CBxPicMap map = RandomMap(rng, sw, sh, dw, dh);
            // Left and top are 0..19, right and bottom 21..40, so the cell is at least 2 pixels
            // wide and high and stays inside the 40 x 40 destination.
            const CBxRect<int> cell(static_cast<int>(rng() % 20), static_cast<int>(rng() % 20),
                                    21 + static_cast<int>(rng() % 20), 21 + static_cast<int>(rng() % 20));
            const CBxRect<int> need = CBxPicBufAPI::TransformSourceRect(cell, CBxSize<int>(dw, dh),
                                                                        CBxSize<int>(sw, sh), map, c.interp, c.fast);
            // A piece that reads nothing has no window to shorten.
            if (need.left >= need.right)
                continue;
            const CBxRect<int> short_[] = {
                {need.left + 1, need.top, need.right, need.bottom},
                {need.left, need.top + 1, need.right, need.bottom},
                {need.left, need.top, need.right - 1, need.bottom},
                {need.left, need.top, need.right, need.bottom - 1},
            };
            for (const CBxRect<int>& held : short_) {
                // A need one pixel wide or high becomes empty when shortened, and no window
                // picture can be made of it.
                if (held.left >= held.right || held.top >= held.bottom)
                    continue;
                TestPicture piece(cell.Width(), cell.Height(), c.format);
                piece.FillByte(kBackground);
                const std::vector<unsigned char> before = piece.Bytes();
                const TestPicture window = WindowOf(src, c.format, held, 0);
                // Position and whole sizes are truthful here, so the missing row or column is what
                // the call has to notice.
                EXPECT_EQ(CBxPicBufAPI::TransformWindow(piece.pic, SBxPicWindow{cell.left, cell.top, dw, dh},
                                                        window.pic, SBxPicWindow{held.left, held.top, sw, sh}, map,
                                                        c.interp, c.fast),
                          1)
                    << Describe(c, map);
                // The check has to come before the first write: a piece filled halfway and then
                // refused would fail here.
                EXPECT_EQ(piece.Bytes(), before) << Describe(c, map);
            }
        }
    }
}

// Pictures that do not lie where they say, formats that differ, and kinds
// that do not exist change nothing.
TEST(TransformWindow, MisplacedPicturesAndUnknownCallsChangeNothing)
{
    std::mt19937 rng(2703);
    TestPicture src(30, 30, Format::kGray8), rgb(30, 30, Format::kRgb8);
    src.FillRandom(rng);
    const CBxPicMap map(5.0, 5.0, 15.0, 15.0, 20.0, 1.0);
    struct Case
    {
        // The kind is an int so that a value outside the enumeration can be carried to the call
        // and cast there.
        const char* what;
        SBxPicWindow dstAt, srcAt;
        int interp;
        bool rgbSource;
    };
    // The piece is 10 x 10 and the source 30 x 30. In the first case 15 + 10 passes 20, in the
    // third 5 + 30 passes 30. The negative corners use wholes of 40, so the far edges fit and the
    // corner alone is wrong.
    const Case cases[] = {
        {"destination past its whole picture", {15, 0, 20, 20}, {0, 0, 30, 30}, eBxBilinear, false},
        {"destination at a negative corner", {-1, 0, 40, 40}, {0, 0, 30, 30}, eBxBilinear, false},
        {"window past its whole source", {0, 0, 20, 20}, {5, 0, 30, 30}, eBxBilinear, false},
        {"window at a negative corner", {0, 0, 20, 20}, {0, -2, 40, 40}, eBxBilinear, false},
        {"formats differ", {0, 0, 20, 20}, {0, 0, 30, 30}, eBxBilinear, true},
        {"no such kind", {0, 0, 20, 20}, {0, 0, 30, 30}, 7, false},
    };
    for (const Case& k : cases) {
        TestPicture piece(10, 10, Format::kGray8);
        piece.FillByte(kBackground);
        const std::vector<unsigned char> before = piece.Bytes();
        EXPECT_EQ(CBxPicBufAPI::TransformWindow(piece.pic, k.dstAt, k.rgbSource ? rgb.pic : src.pic, k.srcAt, map,
                                                static_cast<EBxInterpolation>(k.interp), false),
                  1)
            << k.what;
        EXPECT_EQ(piece.Bytes(), before) << k.what;
    }
    // Pixels that read nothing need no window.
    const CBxPicMap away(0.0, 0.0, 1e6, 1e6, 0.0, 1.0);
    // The last pixel, (9, 9), maps to about 1000009 in a source of 30 columns, far beyond the
    // reach of a bicubic footprint.
    EXPECT_EQ(CBxPicBufAPI::TransformSourceRect(CBxRect<int>(0, 0, 10, 10), CBxSize<int>(10, 10), CBxSize<int>(30, 30),
                                                away, eBxBicubic, false)
                  .Width(),
              0);
}

// A whole source of 3 * 10^9 pixels, 100000 x 30000, that no record could
// hold: windows of it against the plain reading of the whole call (row
// starts and positions stepped one addition at a time from row 0 and from
// each span's first column), on rows and columns far from the start.
TEST(TransformWindow, WholeSourcesBeyondOneRecord)
{
    // Each side fits an int, but the product, 3000000000, passes the largest 32-bit int,
    // 2147483647.
    const int sw = 100000, sh = 30000, dw = 120000, dh = 40000;
    std::mt19937 rng(2704);
    for (const EBxInterpolation interp : {eBxConstant, eBxBilinear}) {
        for (int trial = 0; trial < 6; ++trial) {
            // The first trial is unturned, so its rows run along source rows; the others take
            // random angles.
            const double angle = trial == 0 ? 0.0 : 360.0 * std::uniform_real_distribution<double>(0, 1)(rng);
            const CBxPicMap map((dw - 1) / 2.0, (dh - 1) / 2.0, sw / 2.0, sh / 2.0, angle, 1.0 + 0.1 * trial);
            // A 48 x 20 piece somewhere in the middle of the destination.
            const int px = dw / 2 - 2000 + static_cast<int>(rng() % 4000),
                      py = dh / 2 - 2000 + static_cast<int>(rng() % 4000);
            const CBxRect<int> cell(px, py, px + 48, py + 20);
            const CBxRect<int> need =
                CBxPicBufAPI::TransformSourceRect(cell, CBxSize<int>(dw, dh), CBxSize<int>(sw, sh), map, interp, true);
            ASSERT_LT(need.left, need.right);
            // The window's pixels are a function of their whole-source place.
            const auto value = [](int x, int y) { return static_cast<unsigned char>((x * 7 + y * 13) ^ (x >> 3)); };
            // Only the needed rectangle is allocated; the whole source exists just as the formula
            // above. Filling by whole-source coordinates makes a misplaced window show up as wrong
            // bytes.
            TestPicture window(need.Width(), need.Height(), Format::kGray8);
            for (int y = need.top; y < need.bottom; ++y)
                for (int x = need.left; x < need.right; ++x)
                    *window.At(x - need.left, y - need.top) = value(x, y);
            TestPicture piece(cell.Width(), cell.Height(), Format::kGray8);
            piece.FillByte(kBackground);
            ASSERT_EQ(CBxPicBufAPI::TransformWindow(piece.pic, SBxPicWindow{cell.left, cell.top, dw, dh}, window.pic,
                                                    SBxPicWindow{need.left, need.top, sw, sh}, map, interp, true),
                      0);

            const bool bilinear = interp == eBxBilinear;
            // Bilinear positions are moved by half a pixel so that the whole part names the left
            // or upper neighbour: 10.5, the centre of column 10, becomes 10.0 with no weight on
            // column 11. Nearest just truncates, so 10.9 reads column 10.
            const double margin = bilinear ? kMarginBilinear : kMarginNearest, shift = bilinear ? 0.5 : 0.0;
            // Built from the whole source and destination sizes, not those of the window and the
            // piece, so spans are those of the whole call.
            const RowSpanClipper clipper(margin, sw, sh, map.dCos, map.dSin, dw);
            double xr = map.dX0, yr = map.dY0;
            // The additions must be repeated, not replaced by a product, because each one rounds:
            // 0.1 added ten times gives a double just below 1, while 10 * 0.1 gives 1. Such a
            // difference could change a pixel.
            for (int j = 0; j < cell.top; ++j) {
                xr = xr + (0.0 - map.dSin);
                yr = yr + map.dCos;
            }
            // The largest double below the limit. Truncated, it gives at most column 99999 for
            // nearest and 99998 for bilinear, so ix + 1 is still a real column; rows work alike.
            const double uHi = std::nextafter(static_cast<double>(sw - (bilinear ? 1 : 0)), 0.0);
            const double vHi = std::nextafter(static_cast<double>(sh - (bilinear ? 1 : 0)), 0.0);
            for (int j = cell.top; j < cell.bottom; ++j, xr = xr + (0.0 - map.dSin), yr = yr + map.dCos) {
                const RowSpan s = clipper.Clip(xr, yr);
                // These defaults serve a row that is neither a span nor empty: it is walked from
                // column 0 over the full width, relying on the clamping below.
                int first = 0, end = dw;
                double u = xr - shift, v = yr - shift;
                if (s.kind == RowSpan::kSpan) {
                    first = s.first;
                    end = s.end;
                    // The start of a span is one product and one sum, with the shift taken off
                    // last. Another order of operations may round differently.
                    u = (first * map.dCos + xr) - shift;
                    v = (first * map.dSin + yr) - shift;
                } else if (s.kind == RowSpan::kNothing) {
                    end = 0;
                }
                // The walk starts at the span's first column, not the cell's, because u and v
                // carry the rounding of each step. Columns left of the cell are skipped by
                // continue, which still performs the additions.
                for (int i = first; i < end && i < cell.right; ++i, u += map.dCos, v += map.dSin) {
                    if (i < cell.left)
                        continue;
                    // Clamping to 0 from below also makes the int casts round down, since
                    // truncation and floor agree for values that are not negative.
                    const double ul = std::min(std::max(u, 0.0), uHi), vl = std::min(std::max(v, 0.0), vHi);
                    const int ix = static_cast<int>(ul), iy = static_cast<int>(vl);
                    int expected = value(ix, iy);
                    if (bilinear) {
                        const double fx = ul - ix, fy = vl - iy;
                        const double top = value(ix + 1, iy) * fx + value(ix, iy) * (1.0 - fx);
                        const double bottom = value(ix + 1, iy + 1) * fx + value(ix, iy + 1) * (1.0 - fx);
                        // Adding 0.5 before truncation rounds to nearest, halves upward: top 125
                        // and bottom 128 with fy = 0.5 give 126.5, which becomes 127.
                        expected = static_cast<int>(top * (1.0 - fy) + bottom * fy + 0.5);
                    }
                    ASSERT_EQ(*piece.At(i - cell.left, j - cell.top), expected)
                        << "angle " << angle << " pixel " << i << ", " << j;
                }
            }
        }
    }
}
