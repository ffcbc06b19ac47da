// Pictures for the drawing tests: a picture described as a sub-picture in the
// middle of a block of exactly the needed size, so that the bytes around it
// can be checked untouched and any stray write past the block is caught by
// AddressSanitizer; plus plain reference forms of the line's pixel path.
#ifndef BXPICBUF_TESTS_DRAWCANVAS_H
#define BXPICBUF_TESTS_DRAWCANVAS_H

#include "BxPicBufAPI.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace drawtest {

constexpr unsigned char kBackground = 0x11;

using Pixel = std::pair<std::int64_t, std::int64_t>;  // (x, y)
using PixelSet = std::set<Pixel>;

// The pixels of [x0, x1) x [y0, y1).
inline PixelSet Box(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    PixelSet s;
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x)
            s.insert({x, y});
    return s;
}

class Canvas
{
public:
    // A width x height picture of comp bytes per pixel with `margin` pixels of
    // block on every side of it. All bytes start as kBackground.
    Canvas(int width, int height, int comp, int margin = 2)
        : width_(width), height_(height), comp_(comp), margin_(margin),
          stride_((width + 2 * margin) * comp),
          block_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height + 2 * margin), kBackground)
    {
        pic.pData = block_.data() + margin * stride_ + margin * comp;
        pic.nSize = static_cast<int>(block_.size());
        pic.nStride = stride_;
        pic.nWidth = width;
        pic.nHeight = height;
        pic.nComp = comp;
        pic.nBpc = 8;
    }

    unsigned char* At(std::int64_t x, std::int64_t y) { return pic.pData + y * stride_ + x * comp_; }

    // Pixels of the picture that are not background any more.
    PixelSet Painted() const
    {
        PixelSet out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                for (int c = 0; c < comp_; ++c)
                    if (pic.pData[y * stride_ + x * comp_ + c] != kBackground) {
                        out.insert({x, y});
                        break;
                    }
        return out;
    }

    // True when no byte of the block outside the picture was written.
    bool MarginUntouched() const
    {
        const int outerWidth = width_ + 2 * margin_;
        for (int y = 0; y < height_ + 2 * margin_; ++y)
            for (int x = 0; x < outerWidth; ++x) {
                const bool inside = x >= margin_ && x < margin_ + width_ && y >= margin_ && y < margin_ + height_;
                if (inside)
                    continue;
                for (int c = 0; c < comp_; ++c)
                    if (block_[static_cast<std::size_t>(y * stride_ + x * comp_ + c)] != kBackground)
                        return false;
            }
        return true;
    }

    const std::vector<unsigned char>& Block() const { return block_; }

    SBxPicBuf pic;

private:
    int width_, height_, comp_, margin_, stride_;
    std::vector<unsigned char> block_;
};

// The line's pixel path written plainly: the walk from (x0, y0), every point
// passed to visit(x, y), with wide arithmetic. Returns true for an x-major walk.
template <class Visit>
bool ReferenceWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Visit visit)
{
    const std::int64_t dx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const std::int64_t dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const std::int64_t sx = x1 >= x0 ? 1 : -1;
    const std::int64_t sy = y1 >= y0 ? 1 : -1;
    std::int64_t x = x0, y = y0;
    if (dx >= dy) {
        std::int64_t e = 2 * dy - dx;
        for (std::int64_t i = 0; i <= dx; ++i) {
            visit(x, y);
            if (e < 0) {
                e += 2 * dy;
            } else {
                e += 2 * (dy - dx);
                y += sy;
            }
            x += sx;
        }
        return true;
    }
    std::int64_t e = 2 * dx - dy;
    for (std::int64_t i = 0; i <= dy; ++i) {
        visit(x, y);
        if (e < 0) {
            e += 2 * dx;
        } else {
            e += 2 * (dx - dy);
            x += sx;
        }
        y += sy;
    }
    return false;
}

// Adds the pixels inside a width x height picture of the cross strip that a
// wide line of width w paints at path point (x, y): a column for an x-major
// path, a row for a y-major one. Only the part that can be inside is visited.
inline void PutStrip(PixelSet& out, int width, int height, std::int64_t x, std::int64_t y, std::int64_t w,
                     bool xMajor)
{
    auto put = [&](std::int64_t u, std::int64_t v) {
        if (u >= 0 && u < width && v >= 0 && v < height)
            out.insert({u, v});
    };
    if (xMajor) {
        for (std::int64_t v = std::max<std::int64_t>(y - w + 1, -1); v < std::min<std::int64_t>(y + w, height); ++v)
            put(x, v);
    } else {
        for (std::int64_t u = std::max<std::int64_t>(x - w + 1, -1); u < std::min<std::int64_t>(x + w, width); ++u)
            put(u, y);
    }
}

// Pixels inside a width x height picture that the line paints, from the plain
// walk: the path itself for the thin line (no width), else its cross strips.
inline PixelSet ReferenceLinePixels(int width, int height, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                    std::int64_t y1, std::optional<int> lineWidth)
{
    PixelSet out;
    const bool xMajor = (x1 >= x0 ? x1 - x0 : x0 - x1) >= (y1 >= y0 ? y1 - y0 : y0 - y1);
    ReferenceWalk(x0, y0, x1, y1, [&](std::int64_t x, std::int64_t y) {
        if (lineWidth)
            PutStrip(out, width, height, x, y, *lineWidth, xMajor);
        else if (x >= 0 && x < width && y >= 0 && y < height)
            out.insert({x, y});
    });
    return out;
}

}  // namespace drawtest

#endif
