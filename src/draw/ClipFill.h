// The one routine that paints axis-aligned rectangles of three-byte pixels,
// shared by the rectangle operations and the wide line. Coordinates are
// 64-bit so that sums such as left - width or x + halfSize of any two 32-bit
// values are exact; everything is clipped to the picture before a byte is
// written.
#ifndef BXPICBUF_DRAW_CLIPFILL_H
#define BXPICBUF_DRAW_CLIPFILL_H

#include "BxPicBufAPI.h"

#include <cstdint>

namespace bxpicbuf {

// Paints the pixels of [left, right) x [top, bottom) that lie inside pic with
// bytes b, g, r, row by row from the top, each row left to right. An empty or
// inverted rectangle paints nothing. The caller has checked the format.
void ClipFill(const SBxPicBuf& pic, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
              const CBxColor& color);

// Paints a frame `width` pixels wide outside [left, right) x [top, bottom):
// the top band, the bottom band (both holding the corners), the left band and
// the right band, in that order. Nothing is painted when the outer rectangle
// misses the picture or the width is 0 or less.
void ClipFillFrame(const SBxPicBuf& pic, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t width, const CBxColor& color);

}  // namespace bxpicbuf

#endif  // BXPICBUF_DRAW_CLIPFILL_H
