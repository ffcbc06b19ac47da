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

// The layout of a format from its descriptor (PicFormat.h).
inline PixelLayout LayoutOf(const PicFormat& f) { return {f.bytesPerPixel, f.bytesPerComponent}; }

// Formats of the rectangle fills: Gray8, Gray64 and Rgb8 (the formats are
// disjoint, so the order in which they are tested does not matter).
inline bool FillLayout(const SBxPicBuf& p, PixelLayout& out)
{
    const PicFormat f = DescribeFormat(p);
    if (f.id != kGray8 && f.id != kGray64 && f.id != kRgb8)
        return false;
    out = LayoutOf(f);
    return true;
}

// Formats of the rectangle copies: every one of the seven.
inline bool CopyLayout(const SBxPicBuf& p, PixelLayout& out)
{
    const PicFormat f = DescribeFormat(p);
    if (f.id == kNoFormat)
        return false;
    out = LayoutOf(f);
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
