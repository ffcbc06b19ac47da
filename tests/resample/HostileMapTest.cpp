// Resampling with maps a host may build by mistake or on purpose: NaN,
// infinite, huge, tiny and degenerate values, over sources and destinations of
// every small size. Every picture lives on a block of exactly its size, so any
// read or write outside it is reported by AddressSanitizer; the row padding of
// the destination must keep its bytes.
#include "BxPicBufAPI.h"
#include "ResampleReference.h"
#include "ResampleTestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace bxpicbuf::resampletest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Entry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
const Entry kEntries[] = {&CBxPicBufAPI::TransformConstant, &CBxPicBufAPI::TransformBilinear,
                          &CBxPicBufAPI::TransformBicubic};
const Method kMethods[] = {Method::kNearest, Method::kBilinear, Method::kBicubic};
const Format kFormats[] = {Format::kGray8, Format::kRgb8, Format::kGray64};

class HostileMaps
{
public:
    explicit HostileMaps(unsigned seed) : rng_(seed) {}

    double Value()
    {
        static const double pool[] = {0.0,          -0.0,          1.0,     -1.0,    0.5,     0.01, 0.51,  1.51,
                                      2.49,         1e-300,        -1e-300, 1e300,   -1e300,  kInf, -kInf, kNaN,
                                      2147483648.0, -2147483649.0, 1e17,    -4.5e15, 6.1e-17, 3.0,  -0.5,  1e-17};
        switch (rng_() % 4) {
        case 0:
            return pool[rng_() % (sizeof pool / sizeof pool[0])];
        case 1:
            return std::uniform_real_distribution<double>(-50.0, 50.0)(rng_);
        case 2: {
            const double e = std::uniform_real_distribution<double>(-20.0, 20.0)(rng_);
            return (rng_() % 2 ? 1.0 : -1.0) * std::pow(10.0, e);
        }
        default:
            return std::uniform_real_distribution<double>(-2.0, 2.0)(rng_);
        }
    }

    // Rows whose position at column c, near an edge of the valid range, comes
    // from the cancellation of two huge terms: the clipping's rounded
    // quotients can then accept a column whose own position lies outside.
    CBxPicMap Cancelling(int w, int h, int wd, int hd)
    {
        const double big =
            (rng_() % 2 ? 1.0 : -1.0) *
            std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(rng_), 36 + static_cast<int>(rng_() % 22));
        const double c = static_cast<double>(rng_() % static_cast<unsigned>(wd > 0 ? wd : 1));
        const double edges[] = {0.01, 0.51, 1.51, w - 0.01, w - 0.51, w - 1.51};
        const double target = edges[rng_() % 6] + std::uniform_real_distribution<double>(-3.0, 3.0)(rng_);
        const double across = std::uniform_real_distribution<double>(1.6, h > 4 ? h - 1.6 : 2.4)(rng_);
        CBxPicMap m = MakeMap(target - c * big, across, big, 0.0);
        switch (rng_() % 4) {
        case 0:  // a slight slope across the row
            m.dSin = std::uniform_real_distribution<double>(-0.05, 0.05)(rng_);
            break;
        case 1: {  // both coordinates cancel, at row r
            const double r = static_cast<double>(rng_() % static_cast<unsigned>(hd > 0 ? hd : 1));
            m.dSin = big * std::uniform_real_distribution<double>(0.5, 2.0)(rng_);
            m.dY0 = edges[rng_() % 6] - c * m.dSin - r * m.dCos;
            m.dX0 = target - c * big + r * m.dSin;
            break;
        }
        default:
            break;
        }
        if (rng_() % 2) {  // the same along y
            std::swap(m.dCos, m.dSin);
            std::swap(m.dX0, m.dY0);
        }
        return m;
    }

    CBxPicMap Next(int w, int h, int wd, int hd)
    {
        switch (rng_() % 6) {
        case 0:
            return MakeMap(Value(), Value(), Value(), Value());
        case 1:
        case 5:
            return Cancelling(w, h, wd, hd);
        case 2:  // Compute with extreme arguments, scale 0 among them
            return CBxPicMap(Value(), Value(), Value(), Value(), Value() * 90.0, rng_() % 3 ? Value() : 0.0);
        case 3: {  // ordinary map with one field spoilt
            CBxPicMap m(wd / 2.0, hd / 2.0, 3.0, 3.0, std::uniform_real_distribution<double>(0, 360)(rng_), 1.3);
            double* fields[] = {&m.dX0, &m.dY0, &m.dCos, &m.dSin};
            *fields[rng_() % 4] = Value();
            return m;
        }
        default:  // both steps zero
            return MakeMap(Value(), Value(), 0.0, rng_() % 2 ? 0.0 : -0.0);
        }
    }

    int Size()
    {
        const unsigned r = rng_() % 10;
        return r < 7 ? static_cast<int>(r) : 7 + static_cast<int>(rng_() % 30);
    }

    std::mt19937& Rng() { return rng_; }

private:
    std::mt19937 rng_;
};

TEST(HostileMap, NoKernelLeavesItsPictures)
{
    HostileMaps maps(20261222);
    long plainReadingLeftSource = 0;
    for (int n = 0; n < 20000; ++n) {
        const Format f = kFormats[n % 3];
        const int w = maps.Size(), h = maps.Size();
        int wd = maps.Size(), hd = maps.Size();
        if (n % 200 == 0) {  // long rows
            wd = 3000 + static_cast<int>(maps.Rng()() % 3000);
            hd = 1 + static_cast<int>(maps.Rng()() % 2);
        }
        const CBxPicMap map = maps.Next(w, h, wd, hd);
        TestPicture src(w, h, f);
        src.FillRandom(maps.Rng());
        for (int k = 0; k < 3; ++k) {
            TestPicture dst(wd, hd, f, 8);
            dst.FillRandom(maps.Rng());
            const auto before = dst.Bytes();
            kEntries[k](dst.pic, src.pic, map);
            const auto after = dst.Bytes();
            const std::size_t stride = static_cast<std::size_t>(dst.pic.nStride);
            for (int j = 0; j < hd; ++j)
                for (std::size_t b = stride - 8; b < stride; ++b)
                    ASSERT_EQ(after[j * stride + b], before[j * stride + b]) << "padding, map " << n;
            if (w >= 4 && h >= 4) {
                TestPicture plain(wd, hd, f, 8);
                plainReadingLeftSource += !ReferenceResample(kMethods[k], f, plain.pic, src.pic, map);
            }
        }
    }
    // The draw includes maps on which reading the computed indices unlimited
    // would have left the source.
    EXPECT_GT(plainReadingLeftSource, 10);
}

TEST(HostileMap, RoundedQuotientAcceptsAColumnOutsideTheSource)
{
    // Steps of about 1e16 put a row's position at column c through the
    // cancellation of two huge terms. The clipping's quotients, rounded like
    // every double, then accept a column whose own position lies at or
    // beyond the edge of the source. The position is limited to the source:
    // the sample is the one at the nearest edge.
    struct Case
    {
        Method method;
        int w, h, wd;
        double x0, y0, dCos;
        int column;       // the accepted column
        double position;  // its position, outside the source
        int sx, sy;       // the source pixel it shows
    };
    const Case cases[] = {
        {Method::kNearest, 4, 3, 6, -19279910004773092.0, 1.5, 6426636668257698.0, 3, 4.0, 3, 1},
        {Method::kBilinear, 4, 3, 6, -19279910004773092.0, 1.5, 6426636668257698.0, 3, 4.0, 3, 1},
        {Method::kBicubic, 6, 6, 3, -39199331156632800.0, 2.5, 39199331156632800.0, 1, 0.0, 1, 2},
    };
    for (const Case& c : cases) {
        const CBxPicMap map = MakeMap(c.x0, c.y0, c.dCos, 0.0);
        const int k = static_cast<int>(c.method);
        EXPECT_EQ(c.column * c.dCos + c.x0, c.position) << NameOf(c.method);
        for (Format f : kFormats) {
            TestPicture src(c.w, c.h, f);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    if (f == Format::kGray64)
                        src.SetDouble(x, y, 10.0 * y + x);
                    else
                        for (int b = 0; b < CompOf(f); ++b)
                            src.At(x, y)[b] = static_cast<unsigned char>(10 * y + x + 100 * b);
            TestPicture dst(c.wd, 1, f), plain(c.wd, 1, f);
            dst.FillByte(0xEE);
            plain.FillByte(0xEE);
            EXPECT_FALSE(ReferenceResample(c.method, f, plain.pic, src.pic, map)) << NameOf(c.method);
            kEntries[k](dst.pic, src.pic, map);
            for (int i = 0; i < c.wd; ++i) {
                if (i != c.column) {
                    EXPECT_EQ(dst.At(i, 0)[0], 0xEE) << NameOf(c.method) << " " << NameOf(f) << " column " << i;
                } else if (f == Format::kGray64) {
                    EXPECT_NEAR(dst.Double(i, 0), src.Double(c.sx, c.sy), 1e-12) << NameOf(c.method);
                } else {
                    for (int b = 0; b < CompOf(f); ++b)
                        EXPECT_EQ(dst.At(i, 0)[b], src.At(c.sx, c.sy)[b]) << NameOf(c.method) << " " << NameOf(f);
                }
            }
        }
    }
}

TEST(HostileMap, InfiniteAndNaNStepsDoNotFault)
{
    // Compute with scale 0 gives infinite or NaN steps and NaN origins; maps
    // with one infinite step and a finite origin give rows whose span starts
    // at a NaN position (0 * inf).
    const CBxPicMap maps[] = {
        CBxPicMap(0, 0, 2, 2, 0, 0),   CBxPicMap(3, 1, 2, 2, 30, 0),   CBxPicMap(3, 1, 2, 2, 30, -0.0),
        MakeMap(2.5, 2.5, kInf, 0.0),  MakeMap(2.5, 2.5, kInf, -0.25), MakeMap(2.5, 2.5, -kInf, 0.25),
        MakeMap(2.5, 2.5, 0.25, kInf), MakeMap(2.5, 2.5, kNaN, 0.25),
    };
    for (const CBxPicMap& map : maps)
        for (Format f : kFormats)
            for (int k = 0; k < 3; ++k) {
                TestPicture src(6, 6, f), dst(7, 7, f, 8);
                std::mt19937 rng(29);
                src.FillRandom(rng);
                dst.FillRandom(rng);
                kEntries[k](dst.pic, src.pic, map);
            }
}

}  // namespace
