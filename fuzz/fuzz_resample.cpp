// Resampling through any map a host can build: NaN, infinite, huge, tiny and
// degenerate fields, into destinations and from sources of every small size
// (and sources beyond the 16.16 range), through the six entry points and
// both Transform forms with any rectangles, kind and speed flag.
//
// Each call runs twice, on destinations prefilled with two different
// patterns: a pixel is written exactly when both runs agree on it. The
// written set must stay inside the rectangle or frame; it must be the same
// for the fast and the double kernel of a method (the clipping is shared);
// the Gray8 and Rgb8 kernels must give what the Gray64 kernel gives on the
// same samples, rounded as each format stores them; and on a linear ramp the
// Gray64 results must agree with the map's positions.
#include "FuzzSupport.h"
#include "ResampleInputs.h"

#include <algorithm>

using namespace fuzzsupport;

namespace {

constexpr double kMargins[3] = {0.01, 0.51, 1.51};
constexpr double kRamp = 65536.0;  // a Gray64 ramp holds k + kRamp * l at source pixel (k, l)

enum class Mode { kEntry, kRect, kFrame };

struct Call
{
    int method;  // 0 nearest, 1 bilinear, 2 bicubic
    bool fast;
    Mode mode;
    int interp;  // Transform's kind (any int)
    CBxRect<int> rect, inner;
    CBxPicMap map;
};

void Run(const Call& c, SBxPicBuf& dst, const SBxPicBuf& src, bool fast)
{
    switch (c.mode) {
    case Mode::kEntry:
        kResampleEntries[c.method][fast ? 1 : 0](dst, src, c.map);
        break;
    case Mode::kRect:
        CBxPicBufAPI::Transform(dst, c.rect, src, c.map, static_cast<EBxInterpolation>(c.interp), fast);
        break;
    case Mode::kFrame:
        CBxPicBufAPI::Transform(dst, c.rect, c.inner, src, c.map, static_cast<EBxInterpolation>(c.interp), fast);
        break;
    }
}

// The destination pixels a call may write.
bool MayWrite(const Call& c, int i, int j)
{
    const auto inRect = [&](const CBxRect<int>& r) { return i >= r.left && i < r.right && j >= r.top && j < r.bottom; };
    switch (c.mode) {
    case Mode::kEntry:
        return true;
    case Mode::kRect:
        return inRect(c.rect);
    case Mode::kFrame: {
        const CBxRect<int>& o = c.rect;
        const CBxRect<int>& n = c.inner;
        return inRect({o.left, o.top, o.right, n.top}) || inRect({o.left, n.bottom, o.right, o.bottom}) ||
               inRect({o.left, n.top, n.left, n.bottom}) || inRect({n.right, n.top, o.right, n.bottom});
    }
    }
    return false;
}

// The method a kernel really runs for this source (the small-source chain).
int EffectiveMethod(const Call& c, int w, int h)
{
    int m = c.mode == Mode::kEntry ? c.method : c.interp;
    if (m == 2 && (w < 4 || h < 4))
        m = 1;
    if (m == 1 && (w < 2 || h < 2))
        m = 0;
    return m;
}

struct Result
{
    std::vector<unsigned char> a, b;  // the destination block after each run
    std::vector<char> written;        // per destination pixel
};

// Runs the call on two prefills of dst and finds the written pixels; every
// byte outside the pixels the call may write must keep its prefill.
Result RunTwice(const Call& c, TestPic& dst, const TestPic& src, bool fast)
{
    Result r;
    const int bpp = dst.Bpp();
    for (int pass = 0; pass < 2; ++pass) {
        std::fill(dst.block, dst.block + dst.blockSize, pass == 0 ? 0x00 : 0xFF);
        Run(c, dst.rec, src.rec, fast);
        (pass == 0 ? r.a : r.b) = dst.Snap();
    }
    const int w = dst.rec.nWidth, h = dst.rec.nHeight;
    r.written.assign(static_cast<std::size_t>(w) * h, 0);
    std::vector<char> pixelByte(dst.blockSize, 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::size_t o = dst.Offset(i, j);
            int same = 0;
            for (int k = 0; k < bpp; ++k) {
                same += r.a[o + k] == r.b[o + k];
                pixelByte[o + k] = 1;
            }
            FUZZ_CHECK(same == 0 || same == bpp);  // a pixel is written whole or not at all
            r.written[static_cast<std::size_t>(j) * w + i] = same == bpp;
            if (same == bpp)
                FUZZ_CHECK(MayWrite(c, i, j));
        }
    for (std::size_t k = 0; k < dst.blockSize; ++k)
        if (!pixelByte[k])
            FUZZ_CHECK(r.a[k] == 0x00 && r.b[k] == 0xFF);  // window gaps
    return r;
}

double LoadD(const unsigned char* p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// On a Gray64 ramp (sample k + 65536 l) the written values follow the positions.
void CheckRamp(const Call& c, const TestPic& dst, const Result& r, int w, int h)
{
    const CBxPicMap& m = c.map;
    if (!Moderate(m))
        return;
    const int wd = dst.rec.nWidth, hd = dst.rec.nHeight;
    const int method = EffectiveMethod(c, w, h);
    const long double mag = 1 + std::fabs(m.dX0) + std::fabs(m.dY0) + (std::fabs(m.dCos) + std::fabs(m.dSin)) * (wd + hd);
    const long double tol = 4e-16L * (wd + hd + 8) * mag;
    const long double margin = kMargins[method];
    for (int j = 0; j < hd; ++j)
        for (int i = 0; i < wd; ++i) {
            const long double x = m.dX0 + static_cast<long double>(i) * m.dCos - static_cast<long double>(j) * m.dSin;
            const long double y = m.dY0 + static_cast<long double>(j) * m.dCos + static_cast<long double>(i) * m.dSin;
            const bool written = r.written[static_cast<std::size_t>(j) * wd + i];
            const bool inside = x >= margin + tol && x < w - margin - tol && y >= margin + tol && y < h - margin - tol;
            const bool near = x >= margin - tol && x < w - margin + tol && y >= margin - tol && y < h - margin + tol;
            if (c.mode == Mode::kEntry || MayWrite(c, i, j))
                FUZZ_CHECK(!inside || written);
            if (!written)
                continue;
            FUZZ_CHECK(near);
            const double v = LoadD(r.a.data() + dst.Offset(i, j));
            if (std::getenv("BXPICBUF_FUZZ_VERBOSE"))
                std::fprintf(stderr, "(%d, %d) at (%.17Lg, %.17Lg) holds %.17g\n", i, j, x, y, v);
            if (method == 0) {
                const long long k = static_cast<long long>(v) % 65536, l = static_cast<long long>(v) / 65536;
                FUZZ_CHECK(v == static_cast<double>(k + 65536 * l));
                FUZZ_CHECK(k >= static_cast<long long>(std::floor(x - tol)) && k <= static_cast<long long>(std::floor(x + tol)));
                FUZZ_CHECK(l >= static_cast<long long>(std::floor(y - tol)) && l <= static_cast<long long>(std::floor(y + tol)));
            } else {
                const long double expect = (x - 0.5L) + kRamp * (y - 0.5L);
                FUZZ_CHECK(std::fabs(v - expect) <= (kRamp + 1) * tol + 1e-9L * (1 + std::fabs(expect)));
            }
        }
}

// Point mapping through the same map, at any point: MapPointDstToSrc gives
// the written expressions; MapPointSrcToDst rounds by adding 0.5 and
// truncating, gives 0 for NaN and saturates beyond the int range.
void CheckMapPoints(FuzzInput& in, const CBxPicMap& m)
{
    const int i = in.AnyInt(-5, 50), j = in.AnyInt(-5, 50);
    double x = 1, y = 2;
    m.MapPointDstToSrc(&x, &y, i, j);
    const double ex = (static_cast<double>(i) * m.dCos + m.dX0) - static_cast<double>(j) * m.dSin;
    const double ey = (static_cast<double>(j) * m.dCos + m.dY0) + static_cast<double>(i) * m.dSin;
    FUZZ_CHECK((x == ex || (std::isnan(x) && std::isnan(ex))) && (y == ey || (std::isnan(y) && std::isnan(ey))));
    m.MapPointDstToSrc(nullptr, &y, i, j);
    m.MapPointDstToSrc(&x, nullptr, i, j);

    const double sx = in.AnyDouble(-10, 60), sy = in.AnyDouble(-10, 60);
    const double d = m.dCos * m.dCos + m.dSin * m.dSin, u = sx - m.dX0, v = sy - m.dY0;
    int di = 7, dj = 8;
    m.MapPointSrcToDst(&di, &dj, sx, sy);
    FUZZ_CHECK(di == SaturatedTrunc((v * m.dSin + u * m.dCos) / d + 0.5));
    FUZZ_CHECK(dj == SaturatedTrunc((v * m.dCos - u * m.dSin) / d + 0.5));
    m.MapPointSrcToDst(nullptr, &dj, sx, sy);
    m.MapPointSrcToDst(&di, nullptr, sx, sy);
}

// The fast kernels step 16.16 positions whose error grows along a span; on
// a moderate map their results stay within what that error and their integer
// roundings allow of the double kernel's: the nearest pixel is one of the
// source pixels within the error of the position, and interpolated values
// differ by at most a few units plus the value's slope times the error.
void CheckFastNearDouble(const Call& c, const TestPic& dst, const TestPic& src, const Result& fast,
                         const Result& plain, int w, int h)
{
    const CBxPicMap& m = c.map;
    if (!Moderate(m))
        return;
    const int wd = dst.rec.nWidth, hd = dst.rec.nHeight, bpp = dst.Bpp();
    const int method = EffectiveMethod(c, w, h);
    // Start of a span within half a unit, then up to 1.5 units per column, and the 15-bit fraction.
    const long double err = (2 + 1.5L * wd) / 65536 + 1.0L / 32768 +
                            4e-16L * (wd + hd + 8) * (1 + std::fabs(m.dX0) + std::fabs(m.dY0) +
                                                      (std::fabs(m.dCos) + std::fabs(m.dSin)) * (wd + hd));
    const long double slack = method == 1 ? 2 + 510 * err : 3 + 1280 * err;
    for (int j = 0; j < hd; ++j)
        for (int i = 0; i < wd; ++i) {
            if (!fast.written[static_cast<std::size_t>(j) * wd + i])
                continue;
            const std::size_t o = dst.Offset(i, j);
            if (method != 0) {
                for (int k = 0; k < bpp; ++k)
                    FUZZ_CHECK(std::abs(fast.a[o + k] - plain.a[o + k]) <= slack);
                continue;
            }
            const long double x = m.dX0 + static_cast<long double>(i) * m.dCos - static_cast<long double>(j) * m.dSin;
            const long double y = m.dY0 + static_cast<long double>(j) * m.dCos + static_cast<long double>(i) * m.dSin;
            bool found = false;
            for (long long l = static_cast<long long>(std::floor(y - err)); l <= static_cast<long long>(std::floor(y + err)) && !found; ++l)
                for (long long k = static_cast<long long>(std::floor(x - err)); k <= static_cast<long long>(std::floor(x + err)) && !found; ++k)
                    if (k >= 0 && k < w && l >= 0 && l < h)
                        found = std::memcmp(fast.a.data() + o, src.block + src.Offset(k, l), static_cast<std::size_t>(bpp)) == 0;
            FUZZ_CHECK(found);
        }
}

void Fuzz(FuzzInput& in)
{
    Call c;
    c.method = static_cast<int>(in.Range(0, 2));
    c.fast = in.Bool();
    c.mode = static_cast<Mode>(in.Range(0, 2));
    c.interp = in.U8() % 8 == 0 ? in.AnyInt(-1, 4) : c.method;
    // Sources: small, or beyond the 16.16 range in one direction.
    int w = static_cast<int>(in.Range(0, 20)), h = static_cast<int>(in.Range(0, 20));
    const unsigned shape = in.U8() % 64;
    if (shape == 0)
        w = static_cast<int>(in.Range(32760, 33000)), h = static_cast<int>(in.Range(1, 2));
    else if (shape == 1)
        h = static_cast<int>(in.Range(32760, 33000)), w = static_cast<int>(in.Range(1, 2));
    int wd = static_cast<int>(in.Range(0, 20)), hd = static_cast<int>(in.Range(0, 20));
    if (shape == 2)
        wd = static_cast<int>(in.Range(1200, 3000)), hd = static_cast<int>(in.Range(1, 3));  // long spans
    c.map = PickMap(in, w, h, wd, hd);
    c.rect = CBxRect<int>(in.AnyInt(-3, wd + 3), in.AnyInt(-3, hd + 3), in.AnyInt(-3, wd + 3), in.AnyInt(-3, hd + 3));
    c.inner = CBxRect<int>(in.AnyInt(-3, wd + 3), in.AnyInt(-3, hd + 3), in.AnyInt(-3, wd + 3), in.AnyInt(-3, hd + 3));
    const unsigned kind = in.U8() % 8;  // 0-2 Gray8, 3-5 Rgb8, 6 Gray64, 7 another format
    const bool ramp = in.Bool();
    const bool dstWindow = in.U8() % 3 == 0;
    const std::uint32_t seed = in.U32();
    CheckMapPoints(in, c.map);

    // Three planes of samples shared by every format.
    std::vector<unsigned char> planes(static_cast<std::size_t>(w) * h * 3);
    Rng(seed).Fill(planes.data(), planes.size());
    const auto makeSrc = [&](TestPic& s, Format f, int plane) {
        if (!MakeOwned(s, w, h, f))
            return false;
        if (f.nComp == 3 && !planes.empty()) {  // rows back to back: the planes' layout
            std::memcpy(s.block, planes.data(), planes.size());
            return true;
        }
        for (int l = 0; l < h; ++l)
            for (int k = 0; k < w; ++k) {
                unsigned char* p = s.block + s.Offset(k, l);
                const std::size_t at = (static_cast<std::size_t>(l) * w + k) * 3;
                if (f.nBpc == 64) {
                    const double v = ramp ? k + kRamp * l : planes[at + plane];
                    std::memcpy(p, &v, sizeof v);
                } else if (f.nComp == 3) {
                    std::memcpy(p, &planes[at], 3);
                } else if (f.nBpc == 8) {
                    p[0] = planes[at + plane];
                }
            }
        return true;
    };
    const auto makeDst = [&](TestPic& d, Format f) {
        return dstWindow ? MakeWindow(d, wd, hd, f, 1, 2) : MakeOwned(d, wd, hd, f);
    };

    if (kind == 7) {
        // A destination of a format no kernel takes, or a source of another
        // layout than the destination's (chosen on its own): nothing changes,
        // and nothing outside the source's exact block is read.
        const Format f = kFormats[in.U8() % kFormatCount];
        const Format fs = in.Bool() ? f : kFormats[in.U8() % kFormatCount];
        const bool kernelFormat = (f.nBpc == 8 && (f.nComp == 1 || f.nComp == 3)) || (f.nBpc == 64 && f.nComp == 1);
        if (kernelFormat && LayoutOf(f) == LayoutOf(fs))
            return;
        TestPic d, s;
        if (makeDst(d, f) && MakeOwned(s, w, h, fs)) {
            Rng(seed).Fill(d.block, d.blockSize);
            Rng(seed + 1).Fill(s.block, s.blockSize);
            const std::vector<unsigned char> before = d.Snap();
            Run(c, d.rec, s.rec, c.fast);
            FUZZ_CHECK(d.Same(before));
        }
        if (d.block)
            Release(d);
        if (s.block)
            Release(s);
        return;
    }

    const Format f = kind <= 2 ? Format{1, 8} : kind <= 5 ? Format{3, 8} : Format{1, 64};
    TestPic d, s;
    if (!makeDst(d, f) || !makeSrc(s, f, 0)) {
        if (d.block)
            Release(d);
        if (s.block)
            Release(s);
        return;
    }
    if (std::getenv("BXPICBUF_FUZZ_VERBOSE"))
        std::fprintf(stderr,
                     "method %d fast %d mode %d interp %d src %dx%d dst %dx%d kind %u ramp %d window %d\n"
                     "map %.17g %.17g %.17g %.17g rect %d %d %d %d inner %d %d %d %d\n",
                     c.method, c.fast, static_cast<int>(c.mode), c.interp, w, h, wd, hd, kind, ramp, dstWindow,
                     c.map.dX0, c.map.dY0, c.map.dCos, c.map.dSin, c.rect.left, c.rect.top, c.rect.right,
                     c.rect.bottom, c.inner.left, c.inner.top, c.inner.right, c.inner.bottom);
    const Result r = RunTwice(c, d, s, c.fast);
    if (c.mode != Mode::kEntry && (c.interp < 0 || c.interp > 2)) {
        // A kind outside the table runs nothing.
        FUZZ_CHECK(std::find(r.written.begin(), r.written.end(), 1) == r.written.end());
        Release(d);
        Release(s);
        return;
    }
    if (f.nBpc == 64) {
        // The speed flag changes nothing for Gray64 in Transform; the fast
        // entry points leave Gray64 alone.
        const bool untouched = c.fast && c.mode == Mode::kEntry;
        if (untouched)
            FUZZ_CHECK(std::find(r.written.begin(), r.written.end(), 1) == r.written.end());
        else if (ramp)
            CheckRamp(c, d, r, w, h);
        if (c.mode != Mode::kEntry && c.fast) {
            const Result plain = RunTwice(c, d, s, false);
            FUZZ_CHECK(plain.a == r.a);
        }
    } else {
        // The double kernel writes the same pixels; beyond the 16.16 range the
        // fast kernel is the double one.
        if (c.fast) {
            const Result plain = RunTwice(c, d, s, false);
            FUZZ_CHECK(plain.written == r.written);
            if (w > 32768 || h > 32768)
                FUZZ_CHECK(plain.a == r.a);
            else
                CheckFastNearDouble(c, d, s, r, plain, w, h);
        }
        // Each byte of an Rgb8 pixel is the Gray8 result on that byte's plane.
        // A Gray8 double-kernel result is the Gray64 result, rounded.
        const int planesToCheck = f.nComp == 3 ? 3 : 1;
        for (int plane = 0; plane < planesToCheck; ++plane) {
            const bool viaGray8 = f.nComp == 3;
            if (!viaGray8 && c.fast)
                break;  // fixed point: no Gray64 counterpart
            const Format g = viaGray8 ? Format{1, 8} : Format{1, 64};
            TestPic gd, gs;
            const bool rampSaved = ramp;
            if (!viaGray8 && rampSaved)
                break;  // the ramp's doubles are not the Gray8 bytes
            if (!(dstWindow ? MakeWindow(gd, wd, hd, g, 1, 2) : MakeOwned(gd, wd, hd, g)) || !makeSrc(gs, g, plane)) {
                if (gd.block)
                    Release(gd);
                if (gs.block)
                    Release(gs);
                break;
            }
            const Result gr = RunTwice(c, gd, gs, viaGray8 ? c.fast : false);
            FUZZ_CHECK(gr.written == r.written);
            const int method = EffectiveMethod(c, w, h);
            for (int j = 0; j < hd; ++j)
                for (int i = 0; i < wd; ++i) {
                    if (!r.written[static_cast<std::size_t>(j) * wd + i])
                        continue;
                    const unsigned char got = r.a[d.Offset(i, j) + (viaGray8 ? plane : 0)];
                    if (viaGray8) {
                        FUZZ_CHECK(got == gr.a[gd.Offset(i, j)]);
                    } else {
                        const double v = LoadD(gr.a.data() + gd.Offset(i, j));
                        const double n = method == 0 ? v : v + 0.5;
                        const int e = n >= 255 ? 255 : n <= 0 ? 0 : static_cast<int>(n);
                        FUZZ_CHECK(got == (method == 0 ? static_cast<int>(v) : e));
                    }
                }
            Release(gd);
            Release(gs);
        }
    }
    Release(d);
    Release(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    Fuzz(in);
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}
