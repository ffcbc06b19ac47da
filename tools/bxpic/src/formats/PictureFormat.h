// One interface for every kind of picture file. A format recognises its files
// by their first bytes, describes a file without decoding its pixels, reads a
// file into a picture of one of the library's formats and writes a picture.
//
// Readers and writers work on an open stream: the caller opens the input (and
// has already read its signature, then rewound it) and gives writers the
// temporary file of an OutputFile, so that a failed write leaves no file.
// Every failure is an Error naming the file and the problem in one line.
// A format keeps no state between calls, so files may be read and written on
// several threads at once.
#ifndef BXPIC_FORMATS_PICTUREFORMAT_H
#define BXPIC_FORMATS_PICTUREFORMAT_H

#include "Picture.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bxpic {

// What a file holds, as its header says.
struct PictureInfo
{
    int width = 0;
    int height = 0;
    int components = 0;  // samples per pixel as stored (a palette counts 1)
    int bits = 0;        // bits per sample as stored
    std::string layout;  // "grey", "RGB", "palette", "CMYK", "grey + alpha", ...
    // Empty when the library takes the pixels as they are; otherwise what
    // reading changes (an expansion or a dropped channel), or why the file
    // cannot be read at all (then readable is false).
    std::string change;
    bool readable = true;
    std::string readAs;  // the library's format the pixels become ("Rgb8")
};

// "Gray8", "Rgb16" and so on for a picture of comp samples of bits each.
inline std::string LibraryFormatName(int comp, int bits)
{
    return std::string(comp == 1 ? "Gray" : "Rgb") + (bits == 8 ? "8" : "16");
}

struct WriteSettings
{
    int jpegQuality = 90;  // 1 to 100
};

class PictureFormat
{
public:
    virtual ~PictureFormat() = default;
    // "PNG", "JPEG", "TIFF".
    virtual const char* Name() const = 0;
    // The output extensions, lower case with the dot, the usual one first.
    virtual std::vector<std::string> Extensions() const = 0;
    // Whether a file starting with these bytes is of this kind; n >= 8
    // unless the file is shorter.
    virtual bool Matches(const unsigned char* head, std::size_t n) const = 0;
    virtual PictureInfo Describe(std::FILE* file, const std::string& path) const = 0;
    // Reads the whole picture; notes say what was changed to fit the library.
    virtual Picture Read(std::FILE* file, const std::string& path, std::vector<std::string>* notes) const = 0;
    // Writes pic (which the format has not checked yet) into file, for path.
    virtual void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic,
                       const WriteSettings& settings) const = 0;
};

const PictureFormat& PngFormat();
const PictureFormat& JpegFormat();
const PictureFormat& TiffFormat();

// The largest side the readers take: beyond it a picture cannot be held.
constexpr long long kMaxSide = 1000000;

// Why the readers refuse a picture of this size (no pixels, or more than one
// block can hold), or "" when they take it: the one check that reading and
// describing share, so that info says what reading will do.
std::string PictureSizeProblem(long long width, long long height, int comp, int bytesPerSample);

}  // namespace bxpic

#endif  // BXPIC_FORMATS_PICTUREFORMAT_H
