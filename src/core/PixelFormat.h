// The seven pixel formats as indices of the kernel and row tables. Types
// only: files compiled for any instruction set may include this.
#ifndef BXPICBUF_CORE_PIXELFORMAT_H
#define BXPICBUF_CORE_PIXELFORMAT_H

namespace bxpicbuf {

enum PixelFormat : int
{
    kGray8,   // one byte
    kRgb8,    // three bytes: blue, green, red
    kGray16,  // one 16-bit word of 9 to 16 significant bits
    kRgb16,
    kGray32,  // one float
    kRgb32,
    kGray64,  // one double
    kPixelFormatCount,
    kNoFormat = -1,  // a record of none of the seven
};

}  // namespace bxpicbuf

#endif
