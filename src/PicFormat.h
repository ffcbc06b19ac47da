// Internal helpers shared by every subsystem: the format descriptor of a
// record, which indexes every kernel table, and row addressing. Not
// installed.
#ifndef BXPICBUF_PICFORMAT_H
#define BXPICBUF_PICFORMAT_H

#include "BxPicBufAPI.h"
#include "core/PixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

inline bool IsGray8(const SBxPicBuf& p) { return p.nBpc == 8 && p.nComp == 1; }
inline bool IsRgb8(const SBxPicBuf& p) { return p.nBpc == 8 && p.nComp == 3; }
inline bool IsWordDepth(unsigned int nBpc) { return nBpc >= 9 && nBpc <= 16; }
inline bool IsGray16(const SBxPicBuf& p) { return IsWordDepth(p.nBpc) && p.nComp == 1; }
inline bool IsRgb16(const SBxPicBuf& p) { return IsWordDepth(p.nBpc) && p.nComp == 3; }
inline bool IsGray32(const SBxPicBuf& p) { return p.nBpc == 32 && p.nComp == 1; }
inline bool IsRgb32(const SBxPicBuf& p) { return p.nBpc == 32 && p.nComp == 3; }
inline bool IsGray64(const SBxPicBuf& p) { return p.nBpc == 64 && p.nComp == 1; }

// The format of a record: which of the seven it is (kNoFormat for none), and
// its component count and sizes.
struct PicFormat
{
    PixelFormat id;
    int comp;
    int bytesPerComponent;
    int bytesPerPixel;
};

// The seven formats exclude one another, so the order of the tests does not
// matter.
inline PixelFormat FormatOf(const SBxPicBuf& p)
{
    const bool one = p.nComp == 1, three = p.nComp == 3;
    if (p.nBpc == 8)
        return one ? kGray8 : three ? kRgb8 : kNoFormat;
    if (IsWordDepth(p.nBpc))
        return one ? kGray16 : three ? kRgb16 : kNoFormat;
    if (p.nBpc == 32)
        return one ? kGray32 : three ? kRgb32 : kNoFormat;
    if (p.nBpc == 64)
        return one ? kGray64 : kNoFormat;
    return kNoFormat;
}

// Whether the pixels of two records lie alike: the same one of the seven
// formats (9 to 16 bits share one layout). A call that reads a second picture
// through the layout of the one it writes changes nothing when they differ,
// so that a caller's mismatch cannot make it read outside the second block.
inline bool SameFormat(const SBxPicBuf& a, const SBxPicBuf& b) { return FormatOf(a) == FormatOf(b); }

inline PicFormat DescribeFormat(const SBxPicBuf& p)
{
    constexpr PicFormat kFormats[kPixelFormatCount] = {
        {kGray8, 1, 1, 1},  {kRgb8, 3, 1, 3},   {kGray16, 1, 2, 2}, {kRgb16, 3, 2, 6},
        {kGray32, 1, 4, 4}, {kRgb32, 3, 4, 12}, {kGray64, 1, 8, 8},
    };
    const PixelFormat id = FormatOf(p);
    return id == kNoFormat ? PicFormat{kNoFormat, 0, 0, 0} : kFormats[id];
}

// Bytes per component, (nBpc + 7) / 8, computed without wrapping.
inline std::int64_t BytesPerComponent(unsigned int nBpc) { return (static_cast<std::int64_t>(nBpc) + 7) / 8; }

// Byte offset of row y. Rows of 2-, 4- and 8-byte components are counted in
// whole components (y * nStride / E), as the record's layout rules say.
inline std::ptrdiff_t RowOffset(const SBxPicBuf& p, std::int64_t y, std::int64_t bytesPerComponent)
{
    const std::int64_t e = bytesPerComponent;
    if (e <= 1)
        return static_cast<std::ptrdiff_t>(y * p.nStride);
    return static_cast<std::ptrdiff_t>((y * p.nStride) / e * e);
}

// Bytes from one row to the next, for stepping along a column: nStride in
// whole components (the same steps as RowOffset for the records whose
// stride is a whole number of components, the only ones supported).
inline std::ptrdiff_t RowStep(const SBxPicBuf& p, std::int64_t bytesPerComponent)
{
    if (bytesPerComponent <= 1)
        return p.nStride;
    return static_cast<std::ptrdiff_t>(p.nStride / bytesPerComponent * bytesPerComponent);
}

// Pointer to pixel (x, y) of a picture with B bytes per pixel and E bytes per component.
inline unsigned char* PixelPtr(const SBxPicBuf& p, std::int64_t x, std::int64_t y, std::int64_t bytesPerPixel,
                               std::int64_t bytesPerComponent)
{
    return p.pData + RowOffset(p, y, bytesPerComponent) + static_cast<std::ptrdiff_t>(x * bytesPerPixel);
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_PICFORMAT_H
