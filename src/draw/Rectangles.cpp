// Filled rectangles, rectangle frames and square marks in three-byte pixels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "draw/ClipFill.h"
#include "draw/PatternRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace {

// Rows shorter than this are painted without the rows of PatternRows.h
// (measured: the block and the call of a row cost more than they save there).
constexpr std::int64_t kLeastPatternPixels = 16;

// Bytes of the next row asked for ahead of its fill, in fills of at least
// kAskingRows rows (not in the short strips of the wide line).
constexpr std::int64_t kAskedBytes = 1024;
constexpr std::int64_t kAskingRows = 16;

}  // namespace

void ClipFill(const SBxPicBuf& pic, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
              const CBxColor& color)
{
    if (left >= right || top >= bottom)
        return;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(right, pic.nWidth);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(bottom, pic.nHeight);
    if (x0 >= x1 || y0 >= y1)
        return;

    // Every row receives the same bytes. Rows of a few pixels (the cross
    // strips of the wide line, the bands of small marks) pixel by pixel ...
    const std::int64_t n = x1 - x0;
    if (n < kLeastPatternPixels) {
        for (std::int64_t y = y0; y < y1; ++y) {
            unsigned char* row = PixelPtr(pic, x0, y, 3, 1);
            for (std::int64_t i = 0; i < n; ++i) {
                row[3 * i] = color.b;
                row[3 * i + 1] = color.g;
                row[3 * i + 2] = color.r;
            }
        }
        return;
    }
    // ... longer ones from a block of the repeated colour; fills larger than
    // the caches stream their stores.
    alignas(32) unsigned char pattern[kPatternBytes];
    pattern[0] = color.b;
    pattern[1] = color.g;
    pattern[2] = color.r;
    for (std::size_t have = 3; have < kPatternBytes; have *= 2)
        std::memcpy(pattern + have, pattern, have);
    const PatternFillRows& rows = PatternFillRowsActive();
    const std::int64_t rowBytes = 3 * n;
    const bool streaming = y1 - y0 >= (kPatternStreamingBytes + rowBytes - 1) / rowBytes;  // rows x rowBytes, unwrapped
    const auto fill = streaming ? rows.fill3Streaming : rows.fill3;
    const std::uintptr_t nextRow = static_cast<std::uintptr_t>(pic.nStride);
    const std::int64_t asked = y1 - y0 >= kAskingRows ? std::min<std::int64_t>(rowBytes, kAskedBytes) : 0;
    for (std::int64_t y = y0; y < y1; ++y) {
        unsigned char* row = PixelPtr(pic, x0, y, 3, 1);
        // The start of the next row is asked for while this one is filled:
        // the processor's own prefetching starts again on every row. A
        // prefetch never faults; its address is formed as an integer.
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(row) + nextRow;
        for (std::int64_t k = 0; k < asked; k += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(next + static_cast<std::uintptr_t>(k)), 1);
        const std::size_t done = fill(row, pattern, static_cast<std::size_t>(n));
        for (std::int64_t i = static_cast<std::int64_t>(done); i < n; ++i)
            std::memcpy(row + 3 * i, pattern, 3);
    }
    if (streaming)
        rows.endStreaming();
}

void ClipFillFrame(const SBxPicBuf& pic, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t width, const CBxColor& color)
{
    // A width of zero or less makes all four strips below empty, so nothing is painted.
    const std::int64_t outerLeft = left - width;
    const std::int64_t outerTop = top - width;
    const std::int64_t outerRight = right + width;
    const std::int64_t outerBottom = bottom + width;
    if (std::max<std::int64_t>(outerLeft, 0) >= std::min<std::int64_t>(outerRight, pic.nWidth) ||
        std::max<std::int64_t>(outerTop, 0) >= std::min<std::int64_t>(outerBottom, pic.nHeight))
        return;

    // The top and bottom strips take the corners and the side strips run only from top to bottom,
    // so an upright rectangle gets no pixel twice. For 10 to 20 both ways and width 2, the top
    // strip is x 8 to 22, y 8 to 10, and the left one x 8 to 10, y 10 to 20.
    ClipFill(pic, outerLeft, outerTop, outerRight, top, color);
    ClipFill(pic, outerLeft, bottom, outerRight, outerBottom, color);
    ClipFill(pic, outerLeft, top, left, bottom, color);
    ClipFill(pic, right, top, outerRight, bottom, color);
}

}  // namespace bxpicbuf

using namespace bxpicbuf;

void CBxPicBufAPI::FillRect(SBxPicBuf& pic, const CBxRect<int>& rect, const CBxColor& color)
{
    if (!IsRgb8(pic))
        return;
    ClipFill(pic, rect.left, rect.top, rect.right, rect.bottom, color);
}

// The border grows outward from rect; the pixels inside rect keep their values.
void CBxPicBufAPI::DrawRectBorder(SBxPicBuf& pic, const CBxRect<int>& rect, int nWidth, const CBxColor& color)
{
    if (!IsRgb8(pic))
        return;
    ClipFillFrame(pic, rect.left, rect.top, rect.right, rect.bottom, nWidth, color);
}

void CBxPicBufAPI::DrawRectPoint(SBxPicBuf& pic, int nX, int nY, int nHalfSize, int nBorder, const CBxColor& fill,
                                 const CBxColor& border)
{
    if (!IsRgb8(pic))
        return;
    // A square of 2 * half-size - 1 pixels a side centred on (nX, nY).
    const std::int64_t left = std::int64_t{nX} - nHalfSize + 1;
    const std::int64_t top = std::int64_t{nY} - nHalfSize + 1;
    // The exclusive right and bottom edges need no + 1. With nX = 10 and nHalfSize = 3 the square
    // runs from 8 up to 13, so it covers columns 8 to 12. A half-size of zero or less leaves the
    // fill empty.
    const std::int64_t right = std::int64_t{nX} + nHalfSize;
    const std::int64_t bottom = std::int64_t{nY} + nHalfSize;
    ClipFill(pic, left, top, right, bottom, fill);
    ClipFillFrame(pic, left, top, right, bottom, nBorder, border);
}
