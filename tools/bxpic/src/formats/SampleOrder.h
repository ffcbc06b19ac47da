// Sample orders shared by the formats: the library keeps RGB pixels blue
// first and 16-bit words in the machine's byte order; files keep red first.
// And the samples that PNG and TIFF files both hold.
#ifndef BXPIC_FORMATS_SAMPLEORDER_H
#define BXPIC_FORMATS_SAMPLEORDER_H

#include "Picture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bxpic {

// A record with shape's geometry and no pixels, for messages.
inline SBxPicBuf ShapeRecord(const Shape& shape)
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    pic.nWidth = shape.width;
    pic.nHeight = shape.height;
    pic.nComp = shape.comp;
    pic.nBpc = shape.bpc;
    return pic;
}

inline Shape ShapeOf(const SBxPicBuf& pic) { return Shape{pic.nWidth, pic.nHeight, pic.nComp, pic.nBpc}; }

// Refuses to write, as a file of the named format, a picture that PNG and
// TIFF cannot hold: they take grey or RGB of 8 to 16 bits.
inline void RequireGreyOrRgb8To16(const Shape& shape, const char* format)
{
    const bool supported = (shape.comp == 1 || shape.comp == 3) && shape.bpc >= 8 && shape.bpc <= 16;
    if (!supported)
        throw Error("cannot write a " + FormatName(ShapeRecord(shape)) + " picture as " + format +
                    " (8 to 16 bits, grey or RGB)");
}

inline bool MachineIsLittleEndian()
{
    const unsigned short one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Swaps the first and third sample of each of n three-sample pixels, in
// place; a sample is bytesPerSample bytes.
inline void SwapRedBlue(unsigned char* row, std::size_t n, int bytesPerSample)
{
    const std::size_t b = static_cast<std::size_t>(bytesPerSample);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* p = row + i * 3 * b;
        for (std::size_t k = 0; k < b; ++k) {
            const unsigned char t = p[k];
            p[k] = p[2 * b + k];
            p[2 * b + k] = t;
        }
    }
}

// Scales n words of bits significant bits (9 to 15) to the full 16-bit range
// by repeating their top bits below them, as a 16-bit file expects.
inline void ScaleWordsTo16(unsigned char* row, std::size_t n, unsigned int bits)
{
    const unsigned int shift = 16 - bits;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t w;
        std::memcpy(&w, row + 2 * i, 2);
        w = static_cast<std::uint16_t>((w << shift) | (w >> (bits - shift)));
        std::memcpy(row + 2 * i, &w, 2);
    }
}

}  // namespace bxpic

#endif  // BXPIC_FORMATS_SAMPLEORDER_H
