/*
 * Turns a picture's component count, bit depth and size into short text.
 */
#include "Picture.h"

namespace bxpic {

std::string FormatName(const SBxPicBuf& pic)
{
    const char* kind = pic.nComp == 1 ? "Gray" : pic.nComp == 3 ? "Rgb" : nullptr;
    if (kind == nullptr)
        return std::to_string(pic.nComp) + "-component " + std::to_string(pic.nBpc) + "-bit";
    if (pic.nBpc == 8 || pic.nBpc == 32 || pic.nBpc == 64)
        return kind + std::to_string(pic.nBpc);
    // Depths from 9 to 16 share the name of the 16-bit format, with the real depth added when it
    // is smaller: 12-bit grey gives "Gray16 (12 bits)".
    if (pic.nBpc >= 9 && pic.nBpc <= 16)
        return std::string(kind) + "16" + (pic.nBpc == 16 ? "" : " (" + std::to_string(pic.nBpc) + " bits)");
    return std::string(kind) + " " + std::to_string(pic.nBpc) + "-bit";
}

std::string SizeText(int nWidth, int nHeight) { return std::to_string(nWidth) + "x" + std::to_string(nHeight); }

}  // namespace bxpic
