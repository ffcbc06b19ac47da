// Pictures and maps for the tests of the fast kernels and the dispatch.
// Pictures are allocated to their exact size, so that AddressSanitizer
// reports any read or write beyond them.
#ifndef BXPICBUF_TESTS_FASTTESTPICTURES_H
#define BXPICBUF_TESTS_FASTTESTPICTURES_H

#include "BxPicBufAPI.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace fasttest {

// An owned picture with rows back to back.
class Picture
{
public:
    Picture(int width, int height, int comp, int bpc)
    {
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::ReinitHeap(pic, width, height, comp, bpc);
    }
    ~Picture() { CBxPicBufAPI::DoneHeap(pic); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const { return pic.nWidth; }
    int Height() const { return pic.nHeight; }
    int BytesPerPixel() const { return pic.nComp * static_cast<int>((pic.nBpc + 7) / 8); }

    unsigned char* At(int x, int y) const
    {
        return pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride +
               static_cast<std::ptrdiff_t>(x) * BytesPerPixel();
    }
    double& D(int x, int y) const { return *reinterpret_cast<double*>(At(x, y)); }

    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(pic.pData, pic.pData + pic.nSize); }
    void SetBytes(const std::vector<unsigned char>& b) const { std::memcpy(pic.pData, b.data(), b.size()); }
    void Fill(unsigned char value) const { std::memset(pic.pData, value, static_cast<std::size_t>(pic.nSize)); }

    // Random bytes in lo..hi; a Gray64 picture gets random whole values in lo..hi.
    void FillRandom(std::mt19937& rng, int lo = 0, int hi = 255) const
    {
        std::uniform_int_distribution<int> dist(lo, hi);
        if (pic.nBpc == 64) {
            for (int y = 0; y < pic.nHeight; ++y)
                for (int x = 0; x < pic.nWidth; ++x)
                    D(x, y) = dist(rng);
        } else {
            for (int i = 0; i < pic.nSize; ++i)
                pic.pData[i] = static_cast<unsigned char>(dist(rng));
        }
    }

    SBxPicBuf pic;
};

// A smooth 8-bit picture: gentle slopes, folded back at the top, plus a
// little noise, so that small position differences change values by small
// amounts.
inline void FillSmooth(const Picture& p, std::mt19937& rng)
{
    std::uniform_int_distribution<int> noise(0, 3);
    const int bpp = p.BytesPerPixel();
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            for (int c = 0; c < bpp; ++c) {
                const int t = (3 * x + 2 * y + 17 * c) % 360;
                p.At(x, y)[c] = static_cast<unsigned char>(40 + (t < 180 ? t : 360 - t) + noise(rng));
            }
}

// A similarity map turning by angle degrees and scaling by scale about the
// centres of the two pictures, with an extra shift.
inline CBxPicMap TurnMap(double angle, double scale, int srcW, int srcH, int dstW, int dstH, double sx = 0.0,
                         double sy = 0.0)
{
    const double r = angle / 180.0 * 3.141592653589793;
    CBxPicMap m;
    m.dCos = std::cos(r) / scale;
    m.dSin = std::sin(r) / scale;
    const double dx = (dstW - 1) / 2.0, dy = (dstH - 1) / 2.0;
    m.dX0 = (srcW / 2.0 + sx) - (m.dCos * dx - m.dSin * dy);
    m.dY0 = (srcH / 2.0 + sy) - (m.dSin * dx + m.dCos * dy);
    return m;
}

inline CBxPicMap RandomMap(std::mt19937& rng, int srcW, int srcH, int dstW, int dstH)
{
    std::uniform_real_distribution<double> angle(-180.0, 180.0), scale(0.4, 3.0), shift(-3.0, 3.0);
    return TurnMap(angle(rng), scale(rng), srcW, srcH, dstW, dstH, shift(rng), shift(rng));
}

inline CBxPicMap Map(double x0, double y0, double c, double s)
{
    CBxPicMap m;
    m.dX0 = x0;
    m.dY0 = y0;
    m.dCos = c;
    m.dSin = s;
    return m;
}

// Maps no caller should pass, which every kernel must nevertheless survive.
inline std::vector<CBxPicMap> HostileMaps()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        Map(nan, nan, nan, nan),
        Map(2.5, 2.5, nan, 0.0),
        Map(2.5, 2.5, 0.0, nan),
        Map(2.5, 2.5, inf, 0.0),
        Map(2.5, 2.5, -inf, 0.0),
        Map(2.5, 2.5, inf, inf),
        Map(2.5, 2.5, 0.0, -inf),
        Map(nan, 2.5, inf, nan),
        Map(2.5, 2.5, 1e300, -1e300),
        Map(1e300, -1e300, 1.0, 0.0),
        Map(-1e300, 2.5, 1e-300, 0.0),
        Map(inf, -inf, 0.5, 0.5),
        Map(2.5, 2.5, 0.0, 0.0),
        Map(1.6, 1.6, 0.0, 0.0),
        Map(-5.0, 2.5, 0.0, 0.0),
        Map(2.5, 2.5, 40000.0, 0.3),
        Map(2.5, 2.5, -40000.0, 5e4),
        Map(2.5, 2.5, 32768.0, -32768.0),
        Map(2.5, 2.5, 4e-324, -4e-324),
        Map(0.01, 0.01, 1.0 - 1e-16, 1e-16),
        // Scale 0 about the origin and about another anchor.
        TurnMap(0.0, 0.0, 6, 6, 9, 7),
        TurnMap(30.0, 0.0, 6, 6, 9, 7),
        TurnMap(90.0, 0.0, 6, 6, 1, 1),
    };
}

}  // namespace fasttest

#endif
