// Bytes per pixel and per component of the formats that the fills and copies
// handle, and the addressing of one pixel.
#ifndef BXPICBUF_PIXELLAYOUT_H
#define BXPICBUF_PIXELLAYOUT_H

#include "PicFormat.h"

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

struct PixelLayout
{
    std::int64_t bytesPerPixel;
    std::int64_t bytesPerComponent;

    unsigned char* At(const SBxPicBuf& p, std::int64_t x, std::int64_t y) const
    {
        return PixelPtr(p, x, y, bytesPerPixel, bytesPerComponent);
    }
};

// Formats of the rectangle fills, in their test order: Gray8, Gray64, Rgb8.
inline bool FillLayout(const SBxPicBuf& p, PixelLayout& out)
{
    if (IsGray8(p))
        out = {1, 1};
    else if (IsGray64(p))
        out = {8, 8};
    else if (IsRgb8(p))
        out = {3, 1};
    else
        return false;
    return true;
}

// Formats of the rectangle copies: every format with 1 or 3 components of
// 8, 16 or 32 bits, and Gray64. The formats are disjoint, so the order in
// which they are tested does not change which one matches.
inline bool CopyLayout(const SBxPicBuf& p, PixelLayout& out)
{
    if (IsGray8(p))
        out = {1, 1};
    else if (IsGray64(p))
        out = {8, 8};
    else if (IsGray32(p))
        out = {4, 4};
    else if (IsRgb8(p))
        out = {3, 1};
    else if (IsRgb16(p))
        out = {6, 2};
    else if (IsGray16(p))
        out = {2, 2};
    else if (IsRgb32(p))
        out = {12, 4};
    else
        return false;
    return true;
}

// Moves a w x h block of pixels from (sx, sy) of src to (dx, dy) of dst, rows
// from the first to the last, each row one overlap-safe move.
void MoveRowsDown(SBxPicBuf& dst, const SBxPicBuf& src, const PixelLayout& px, std::int64_t dx, std::int64_t dy,
                  std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h);

struct RowMoveRows;

// Writes the rows of one operation of totalBytes bytes: operations large
// enough stream their stores (and order them when the writer goes).
class RowWriter
{
public:
    explicit RowWriter(std::int64_t totalBytes) noexcept;
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // n bytes of value from d on.
    void Fill(unsigned char* d, unsigned char value, std::size_t n) const;
    // One row of n bytes, safe against overlap.
    void Move(unsigned char* d, const unsigned char* s, std::size_t n) const;

private:
    const RowMoveRows& level_;
    bool streaming_;
};

}  // namespace bxpicbuf

#endif
