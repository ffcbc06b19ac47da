// Drawing with coordinates, widths and half-sizes anywhere in the 32-bit
// range, into Rgb8 and Gray8 pictures (owned or windows) and pictures of
// other formats, which must stay unchanged. Short paths are compared pixel
// for pixel with a plain model walked in 64-bit arithmetic; long ones, which
// the library clips before walking, must paint only pixels next to the ideal
// line and one per column (or row) where the line crosses the picture.
// Spline segments, with control points near the picture or anywhere, are
// compared pixel for pixel with a model of the subdivision that passes over
// the stretches outside the picture by a bound of its own.
#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzsupport;

namespace {

using i64 = long long;

struct Canvas
{
    TestPic& pic;
    std::vector<unsigned char>& img;
    int bpp;  // 3 for the rectangle operations and the wide line, 1 for the thin line and the spline
    bool paints;  // false for a picture of another format, which stays unchanged

    void Paint(i64 x, i64 y, const CBxColor& c)
    {
        if (!paints || x < 0 || y < 0 || x >= pic.rec.nWidth || y >= pic.rec.nHeight)
            return;
        unsigned char* p = img.data() + pic.Offset(x, y);
        if (bpp == 3) {
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        } else {
            p[0] = std::max(c.r, std::max(c.g, c.b));
        }
    }
    void Fill(i64 l, i64 t, i64 r, i64 b, const CBxColor& c)
    {
        if (l >= r || t >= b)
            return;
        l = std::max<i64>(l, 0);
        t = std::max<i64>(t, 0);
        r = std::min<i64>(r, pic.rec.nWidth);
        b = std::min<i64>(b, pic.rec.nHeight);
        for (i64 y = t; y < b; ++y)
            for (i64 x = l; x < r; ++x)
                Paint(x, y, c);
    }
    void Border(i64 l, i64 t, i64 r, i64 b, i64 w, const CBxColor& c)
    {
        const i64 ol = std::max<i64>(l - w, 0), ot = std::max<i64>(t - w, 0);
        const i64 orr = std::min<i64>(r + w, pic.rec.nWidth), ob = std::min<i64>(b + w, pic.rec.nHeight);
        if (ol >= orr || ot >= ob)
            return;
        Fill(l - w, t - w, r + w, t, c);
        Fill(l - w, b, r + w, b + w, c);
        Fill(l - w, t, l, b, c);
        Fill(r, t, r + w, b, c);
    }
};

// The pixel path from (x0, y0) to (x1, y1); calls f(x, y, xMajor) per point.
template <class F>
void Walk(i64 x0, i64 y0, i64 x1, i64 y1, F f)
{
    const i64 dx = x1 >= x0 ? x1 - x0 : x0 - x1, dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const i64 sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    i64 x = x0, y = y0;
    if (dx >= dy) {
        i64 e = 2 * dy - dx;
        for (i64 i = 0; i <= dx; ++i) {
            f(x, y, true);
            if (e < 0) {
                e += 2 * dy;
            } else {
                e += 2 * (dy - dx);
                y += sy;
            }
            x += sx;
        }
    } else {
        i64 e = 2 * dx - dy;
        for (i64 i = 0; i <= dy; ++i) {
            f(x, y, false);
            if (e < 0) {
                e += 2 * dx;
            } else {
                e += 2 * (dx - dy);
                x += sx;
            }
            y += sy;
        }
    }
}

constexpr i64 kModelSteps = 4096;  // longest path walked by the model

// For a path too long to walk: every changed pixel lies within `reach` of the
// ideal line (measured along the minor axis), and where the ideal line crosses
// a column (row) well inside the picture, that column (row) holds a painted pixel.
void CheckLongLine(const TestPic& p, const std::vector<unsigned char>& before, int bpp, i64 x0, i64 y0, i64 x1,
                   i64 y1, long double reach)
{
    const i64 dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    const bool xMajor = dx >= dy;
    const int w = p.rec.nWidth, h = p.rec.nHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t o = p.Offset(x, y);
            if (std::memcmp(p.block + o, before.data() + o, static_cast<std::size_t>(bpp)) == 0)
                continue;
            // Distance along the minor axis from the ideal line at this major coordinate.
            long double off;
            if (xMajor)
                off = y - (y0 + static_cast<long double>(x - x0) * (y1 - y0) / (x1 - x0));
            else
                off = x - (x0 + static_cast<long double>(y - y0) * (x1 - x0) / (y1 - y0));
            const i64 major = xMajor ? x : y, a = xMajor ? x0 : y0, b = xMajor ? x1 : y1;
            FUZZ_CHECK(major >= std::min(a, b) && major <= std::max(a, b));
            FUZZ_CHECK(std::fabs(off) <= reach + 1e-6L);
        }
    // Completeness: each column (row) of the major axis that the line crosses
    // well inside the picture holds a painted pixel, exactly one for a thin line.
    const i64 a = xMajor ? x0 : y0, b = xMajor ? x1 : y1;
    const int majorSize = xMajor ? w : h, minorSize = xMajor ? h : w;
    for (i64 m = std::max<i64>(std::min(a, b), 0); m <= std::min<i64>(std::max(a, b), majorSize - 1); ++m) {
        const long double ideal = xMajor ? y0 + static_cast<long double>(m - x0) * (y1 - y0) / (x1 - x0)
                                         : x0 + static_cast<long double>(m - y0) * (x1 - x0) / (y1 - y0);
        if (!(ideal >= 1 && ideal <= minorSize - 2))
            continue;
        int painted = 0;
        for (int n = 0; n < minorSize; ++n) {
            const std::size_t o = xMajor ? p.Offset(m, n) : p.Offset(n, m);
            painted += std::memcmp(p.block + o, before.data() + o, static_cast<std::size_t>(bpp)) != 0;
        }
        FUZZ_CHECK(reach > 0.5L ? painted >= 1 : painted == 1);
    }
}

int Coord(FuzzInput& in, int size) { return in.AnyInt(-8, size + 8); }
int Width(FuzzInput& in) { return in.U8() % 4 == 0 ? in.AnyInt(-3, 6) : static_cast<int>(in.Range(-1, 4)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    const unsigned op = in.U8() % 6;
    // Rectangles, marks and the wide line paint Rgb8; the thin line and the spline Gray8.
    const bool gray = op >= 4;
    const Format own = gray ? Format{1, 8} : Format{3, 8};
    const Format f = in.U8() % 6 == 0 ? kFormats[in.U8() % kFormatCount] : own;
    const int w = static_cast<int>(in.Range(0, 40)), h = static_cast<int>(in.Range(0, 40));
    TestPic p;
    const bool ok = in.U8() % 3 == 0 ? MakeWindow(p, w, h, f, static_cast<int>(in.Range(0, 3)),
                                                  static_cast<int>(in.Range(0, 3)))
                                     : MakeOwned(p, w, h, f);
    if (!ok)
        return 0;
    std::fill(p.block, p.block + p.blockSize, 0x11);
    const std::vector<unsigned char> before = p.Snap();
    std::vector<unsigned char> exp = before;
    const bool paints = f.nBpc == own.nBpc && f.nComp == own.nComp;
    Canvas cv{p, exp, gray ? 1 : 3, paints};
    CBxColor c(in.U8(), in.U8(), in.U8());
    if ((c.r == 0x11 && c.g == 0x11 && c.b == 0x11) || std::max(c.r, std::max(c.g, c.b)) == 0x11)
        c.r = 0x12;  // keep painted pixels visible against the background
    bool modelled = true;
    i64 lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
    long double reach = 0.5L;
    switch (op) {
    case 0: {
        const CBxRect<int> r(Coord(in, w), Coord(in, h), Coord(in, w), Coord(in, h));
        CBxPicBufAPI::FillRect(p.rec, r, c);
        cv.Fill(r.left, r.top, r.right, r.bottom, c);
        break;
    }
    case 1: {
        const CBxRect<int> r(Coord(in, w), Coord(in, h), Coord(in, w), Coord(in, h));
        const int bw = Width(in);
        CBxPicBufAPI::DrawRectBorder(p.rec, r, bw, c);
        cv.Border(r.left, r.top, r.right, r.bottom, bw, c);
        break;
    }
    case 2: {
        const int x = Coord(in, w), y = Coord(in, h), half = Width(in), bw = Width(in);
        const CBxColor frame(in.U8(), in.U8(), in.U8());
        CBxPicBufAPI::DrawRectPoint(p.rec, x, y, half, bw, c, frame);
        const i64 l = i64{x} - half + 1, t = i64{y} - half + 1, r = i64{x} + half, b = i64{y} + half;
        cv.Fill(l, t, r, b, c);
        cv.Border(l, t, r, b, bw, frame);
        break;
    }
    case 3:
    case 4: {
        const int x0 = Coord(in, w), y0 = Coord(in, h), x1 = Coord(in, w), y1 = Coord(in, h);
        const bool wide = op == 3;
        const int lw = wide ? Width(in) : 1;
        if (wide)
            CBxPicBufAPI::DrawLine(p.rec, x0, y0, x1, y1, lw, c);
        else
            CBxPicBufAPI::DrawLine(p.rec, x0, y0, x1, y1, c);
        lx0 = x0, ly0 = y0, lx1 = x1, ly1 = y1;
        if (std::getenv("BXPICBUF_FUZZ_VERBOSE"))
            std::fprintf(stderr, "DrawLine(%dx%d, %d, %d, %d, %d, width %d%s)\n", w, h, x0, y0, x1, y1, lw,
                         wide ? "" : " thin");
        const i64 steps = std::max(std::llabs(lx1 - lx0), std::llabs(ly1 - ly0));
        if (steps > kModelSteps) {
            modelled = false;
            reach = wide ? std::max(lw, 1) - 1 + 0.5L : 0.5L;
            if (wide && lw <= 0)
                reach = -1;  // nothing may be painted
        } else if (!wide) {
            Walk(lx0, ly0, lx1, ly1, [&](i64 x, i64 y, bool) { cv.Paint(x, y, c); });
        } else if (lw > 0) {
            Walk(lx0, ly0, lx1, ly1, [&](i64 x, i64 y, bool xMajor) {
                if (xMajor)
                    cv.Fill(x, y - lw + 1, x + 1, y + lw, c);
                else
                    cv.Fill(x - lw + 1, y, x + lw, y + 1, c);
            });
        }
        break;
    }
    default: {
        // Control points within a small window placed anywhere in the 32-bit
        // range (a short curve), or, as often, each one anywhere at all, so
        // that the curve swings out far beyond the picture and back.
        const bool far = in.Bool();
        const int bx = in.AnyInt(-20, w + 20), by = in.AnyInt(-20, h + 20);
        CBxPoint<int> pts[4];
        for (CBxPoint<int>& pt : pts) {
            const i64 x = i64{bx} + in.Range(-40, 40), y = i64{by} + in.Range(-40, 40);
            pt = CBxPoint<int>(static_cast<int>(std::clamp<i64>(x, INT_MIN, INT_MAX)),
                               static_cast<int>(std::clamp<i64>(y, INT_MIN, INT_MAX)));
            if (far && in.Bool())
                pt = CBxPoint<int>(in.AnyInt(-40, w + 40), in.AnyInt(-40, h + 40));
        }
        CBxPicBufAPI::DrawSplineSegment(p.rec, pts[0], pts[1], pts[2], pts[3], c);
        // The model: adaptive subdivision with a last-in-first-out stack, in
        // 64-bit pixels. A pending stretch with both ends outside the picture
        // is passed over when a Taylor bound in long double puts the whole
        // curve over it beyond one edge: |X(t) - X(c)| <= |X'(c)| h + max|X''| h^2 / 2.
        struct Pt { i64 x, y; double t; };
        const auto at = [&](double t) {
            const double t2 = t * t, t3 = t2 * t;
            const double a = (t2 * 2 - t3 - t) * 0.5, b = (t3 * 3 - t2 * 5 + 2) * 0.5;
            const double cc = (t2 * 4 - t3 * 3 + t) * 0.5, d = (t3 - t2) * 0.5;
            const double x = static_cast<double>(pts[0].x) * a + static_cast<double>(pts[1].x) * b +
                             static_cast<double>(pts[2].x) * cc + static_cast<double>(pts[3].x) * d + 0.5;
            const double y = static_cast<double>(pts[0].y) * a + static_cast<double>(pts[1].y) * b +
                             static_cast<double>(pts[2].y) * cc + static_cast<double>(pts[3].y) * d + 0.5;
            return Pt{SaturatedTrunc(x), SaturatedTrunc(y), t};
        };
        using ld = long double;
        const auto beyond = [&](i64 c0, i64 c1, i64 c2, i64 c3, double t0, double t1, int size) {
            // X(t) = c1 + (k1 t + k2 t^2 + k3 t^3) / 2
            const ld k1 = c2 - c0, k2 = 2 * c0 - 5 * c1 + 4 * c2 - c3, k3 = -c0 + 3 * c1 - 3 * c2 + c3;
            const ld t = t0, h = static_cast<ld>(t1) - t0;
            const ld x = c1 + (k1 * t + k2 * t * t + k3 * t * t * t) / 2;
            const ld slope = (k1 + 2 * k2 * t + 3 * k3 * t * t) / 2;
            const ld reach = std::fabs(slope) * h + (std::fabs(k2) + 3 * std::fabs(k3)) * h * h / 2 + 1e-3L;
            return x + reach <= -1.5L || x - reach >= size - 0.5L;
        };
        const auto outside = [&](const Pt& q) { return q.x < 0 || q.y < 0 || q.x >= w || q.y >= h; };
        Pt cur{pts[1].x, pts[1].y, 0.0};
        cv.Paint(cur.x, cur.y, c);
        std::vector<Pt> stack{Pt{pts[2].x, pts[2].y, 1.0}};
        while (!stack.empty()) {
            const Pt top = stack.back();
            if (outside(cur) && outside(top) &&
                (beyond(pts[0].x, pts[1].x, pts[2].x, pts[3].x, cur.t, top.t, w) ||
                 beyond(pts[0].y, pts[1].y, pts[2].y, pts[3].y, cur.t, top.t, h))) {
                cur = top;
                stack.pop_back();
                continue;
            }
            const Pt m = at((top.t - cur.t) * 0.5 + cur.t);
            if ((m.x == cur.x && m.y == cur.y) || (m.x == top.x && m.y == top.y)) {
                cur = top;
                cv.Paint(cur.x, cur.y, c);
                stack.pop_back();
            } else if (std::llabs(m.x - cur.x) <= 1 && std::llabs(m.y - cur.y) <= 1) {
                cur = m;
                cv.Paint(cur.x, cur.y, c);
            } else {
                stack.push_back(m);
            }
        }
        break;
    }
    }
    if (!paints) {
        FUZZ_CHECK(p.Same(before));
    } else if (modelled) {
        FUZZ_CHECK(p.Same(exp));
    } else {
        // Window gaps and the bytes outside the picture stay as they were.
        std::vector<unsigned char> outside = p.Snap();
        for (int y = 0; y < p.rec.nHeight && p.rec.nWidth > 0; ++y)
            std::memcpy(outside.data() + p.Offset(0, y), before.data() + p.Offset(0, y),
                        static_cast<std::size_t>(p.rec.nWidth) * cv.bpp);
        FUZZ_CHECK(outside == before);
        if (reach < 0)
            FUZZ_CHECK(p.Same(before));
        else
            CheckLongLine(p, before, cv.bpp, lx0, ly0, lx1, ly1, reach);
    }
    Release(p);
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}
