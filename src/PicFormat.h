// Internal helpers shared by every subsystem: format recognition and row
// addressing. Not installed.
#ifndef BXPICBUF_PICFORMAT_H
#define BXPICBUF_PICFORMAT_H

#include "BxPicBufAPI.h"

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

// Pointer to pixel (x, y) of a picture with B bytes per pixel and E bytes per component.
inline unsigned char* PixelPtr(const SBxPicBuf& p, std::int64_t x, std::int64_t y, std::int64_t bytesPerPixel,
                               std::int64_t bytesPerComponent)
{
    return p.pData + RowOffset(p, y, bytesPerComponent) + static_cast<std::ptrdiff_t>(x * bytesPerPixel);
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_PICFORMAT_H
