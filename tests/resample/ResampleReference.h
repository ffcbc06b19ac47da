// A plain reading of the three double-precision methods for the tests: the
// same clipping, row starts and stepping, with the source indices used as
// computed (no limiting). It reports whether any index would have left the
// source, so that tests can show where limiting does and does not matter.
#ifndef BXPICBUF_RESAMPLEREFERENCE_H
#define BXPICBUF_RESAMPLEREFERENCE_H

#include "ResampleTestPictures.h"
#include "resample/RowSpan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace bxpicbuf::resampletest {

enum class Method
{
    kNearest,
    kBilinear,
    kBicubic
};

inline const char* NameOf(Method m)
{
    return m == Method::kNearest ? "nearest" : (m == Method::kBilinear ? "bilinear" : "bicubic");
}

// Resamples src into dst (pictures of format f; sources of at least 4 x 4).
// Pixels whose position lies below 0 or whose taps would leave the source are
// skipped; the result is false when there was any.
inline bool ReferenceResample(Method method, Format f, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    const double margin = method == Method::kNearest    ? kMarginNearest
                          : method == Method::kBilinear ? kMarginBilinear
                                                        : kMarginBicubic;
    const double shift = method == Method::kNearest ? 0.0 : (method == Method::kBilinear ? 0.5 : 1.5);
    const int taps = method == Method::kNearest ? 1 : (method == Method::kBilinear ? 2 : 4);
    const int comp = CompOf(f);
    const int bpp = BytesPerPixel(f);
    const bool doubles = f == Format::kGray64;
    const int w = src.nWidth, h = src.nHeight, wd = dst.nWidth;
    const RowSpanClipper clipper(margin, w, h, map.dCos, map.dSin, wd);
    const auto load = [&](int k, int l, int c) {
        const unsigned char* p = src.pData + static_cast<long>(l) * src.nStride + static_cast<long>(k) * bpp;
        if (doubles) {
            double v;
            std::memcpy(&v, p, 8);
            return v;
        }
        return static_cast<double>(p[c]);
    };
    bool inside = true;
    double xr = map.dX0, yr = map.dY0;
    for (int j = 0; j < dst.nHeight; ++j) {
        const RowSpan s = clipper.Clip(xr, yr);
        int first = 0, end = 0;
        double u = 0, v = 0;
        if (s.kind == RowSpan::kWholeRow) {
            first = 0;
            end = wd;
            u = xr - shift;
            v = yr - shift;
        } else if (s.kind == RowSpan::kSpan) {
            first = s.first;
            end = s.end;
            u = (first * map.dCos + xr) - shift;
            v = (first * map.dSin + yr) - shift;
        }
        for (int i = first; i < end; ++i, u += map.dCos, v += map.dSin) {
            unsigned char* out = dst.pData + static_cast<long>(j) * dst.nStride + static_cast<long>(i) * bpp;
            // Below 0 the truncation is no longer the floor.
            if (!(u >= 0.0 && u < w && v >= 0.0 && v < h)) {
                inside = false;
                continue;
            }
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            if (ix < 0 || iy < 0 || ix + taps > w || iy + taps > h) {
                inside = false;
                continue;
            }
            const double fx = u - ix, fy = v - iy;
            for (int c = 0; c < comp; ++c) {
                double value = 0;
                if (method == Method::kNearest) {
                    std::memcpy(out, src.pData + static_cast<long>(iy) * src.nStride + static_cast<long>(ix) * bpp,
                                bpp);
                    break;
                }
                if (method == Method::kBilinear) {
                    const double top = load(ix + 1, iy, c) * fx + load(ix, iy, c) * (1.0 - fx);
                    const double bottom = load(ix + 1, iy + 1, c) * fx + load(ix, iy + 1, c) * (1.0 - fx);
                    value = top * (1.0 - fy) + bottom * fy;
                    if (!doubles)
                        value = static_cast<int>(value + 0.5);
                } else {
                    const auto weights = [](double t, double wt[4]) {
                        const double t2 = t * t, t3 = t2 * t;
                        wt[0] = (2.0 * t2 - t3) - t;
                        wt[1] = (3.0 * t3 - 5.0 * t2) + 2.0;
                        wt[2] = (4.0 * t2 - 3.0 * t3) + t;
                        wt[3] = t3 - t2;
                    };
                    double wx[4], wy[4], r[4];
                    weights(fx, wx);
                    weights(fy, wy);
                    for (int k = 0; k < 4; ++k)
                        r[k] = ((load(ix + 1, iy + k, c) * wx[1] + load(ix, iy + k, c) * wx[0]) +
                                load(ix + 2, iy + k, c) * wx[2]) +
                               load(ix + 3, iy + k, c) * wx[3];
                    const double sum = ((r[1] * wy[1] + r[0] * wy[0]) + r[2] * wy[2]) + r[3] * wy[3];
                    value = sum * 0.25;
                    if (!doubles) {
                        const int n = static_cast<int>(value + 0.5);
                        value = n > 255 ? 255 : (n < 0 ? 0 : n);
                    }
                }
                if (doubles)
                    std::memcpy(out, &value, 8);
                else
                    out[c] = static_cast<unsigned char>(value);
            }
        }
        xr = xr + (0.0 - map.dSin);
        yr = yr + map.dCos;
    }
    return inside;
}

// Runs entry (a TransformConstant, TransformBilinear or TransformBicubic) and
// the plain reading on random turned and scaled maps of sources of at least
// 4 x 4 pixels, and expects the same bytes everywhere in the destination. On
// such maps no position leaves the margin, so the plain reading never leaves
// the source either.
inline void ExpectSameBytesAsPlainReading(Method method, void (*entry)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&),
                                          unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> angle(-360.0, 360.0), scale(0.3, 4.0), jitter(-6.0, 6.0);
    const Format formats[] = {Format::kGray8, Format::kRgb8, Format::kGray64};
    for (int n = 0; n < count; ++n) {
        const Format f = formats[n % 3];
        const int w = 4 + static_cast<int>(rng() % 37), h = 4 + static_cast<int>(rng() % 37);
        const int wd = 1 + static_cast<int>(rng() % 50), hd = 1 + static_cast<int>(rng() % 50);
        // Every fifth map is axis-aligned, where positions fall on exact values.
        const double a = n % 5 == 0 ? 90.0 * static_cast<int>(rng() % 4) : angle(rng);
        const double sc = n % 5 == 0 ? 1.0 : scale(rng);
        const CBxPicMap map((wd - 1) / 2.0 + jitter(rng), (hd - 1) / 2.0 + jitter(rng), w / 2.0, h / 2.0, a, sc);
        TestPicture src(w, h, f, f == Format::kGray64 ? 8 : static_cast<int>(rng() % 3));
        src.FillRandom(rng);
        TestPicture got(wd, hd, f, 8), want(wd, hd, f, 8);
        got.FillRandom(rng);
        std::memcpy(want.pic.pData, got.pic.pData, static_cast<std::size_t>(got.pic.nSize));
        entry(got.pic, src.pic, map);
        ASSERT_TRUE(ReferenceResample(method, f, want.pic, src.pic, map)) << NameOf(method) << " map " << n;
        ASSERT_EQ(got.Bytes(), want.Bytes()) << NameOf(method) << " " << NameOf(f) << " map " << n << ": " << w << "x"
                                             << h << " -> " << wd << "x" << hd << " angle " << a << " scale " << sc;
    }
}

}  // namespace bxpicbuf::resampletest

#endif
