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

#include "Memory.h"
#include "Picture.h"
#include "Pool.h"
#include "Regions.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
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

// How TIFF outputs store their pixels (--compression).
enum class TiffCompression
{
    kNone,
    kDeflate,
    kLzw,
    kZstd,
    kJpeg
};

struct WriteSettings
{
    int jpegQuality = 90;  // 1 to 100
    TiffCompression compression = TiffCompression::kDeflate;
    int tileWidth = 256;   // TIFF tiles, multiples of 16
    int tileHeight = 256;
    int bandRows = 64;     // rows made at once for PNG and JPEG outputs
    // The threads that make and compress; none: the caller's, as with a pool
    // of one (a TIFF output then has a writer thread beside it).
    Pool* pool = nullptr;
    // What a TIFF output made on one thread may hold in tiles that wait for
    // the thread that compresses and writes them (one tile at least, eight
    // at most).
    std::int64_t waitingBytes = 2 << 20;
    // Called once a tile or band is written, with the count done and the
    // count in all; may be empty.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// A picture made a rectangle at a time, for the writers that stream: make
// fills into (rect's size, shape's format) with the pixels of rect, and may
// be called on several threads at once. order, when given, ranks rectangles:
// a writer free to choose makes them in that order (the row of the input
// each starts reading at, so that what is read next is close to what was).
struct PictureMaker
{
    Shape shape;
    std::function<void(const CBxRect<int>& rect, SBxPicBuf& into)> make;
    std::function<long long(const CBxRect<int>& rect)> order;
};

// How a reader that streams keeps within the budget.
struct RegionSettings
{
    std::int64_t cacheBytes = 0;  // decoded pieces held at most
    std::string tempFolder;       // where pictures read in order are copied raw
    int threads = 1;              // that read at once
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

    // Opens path (of this kind) to be read by rectangles within settings'
    // budget: at random where the file allows, else decoded once in order
    // into a temporary file of raw rows. Header checks as Read makes them,
    // but for the size of one block; notes as Read gives them.
    virtual std::unique_ptr<RegionSource> OpenRegions(const std::string& path, const RegionSettings& settings,
                                                      std::vector<std::string>* notes) const = 0;
    // Writes the picture that maker makes into file, for path, a part at a
    // time on settings' pool: TIFF tile by tile, PNG and JPEG row by row as
    // each band of rows is made.
    virtual void WriteMade(std::FILE* file, const std::string& path, const PictureMaker& maker,
                           const WriteSettings& settings) const = 0;
    // Refuses, before any of it is made, a picture of this shape that the
    // kind cannot hold with these settings: the checks Write makes.
    virtual void RequireWritable(const std::string& path, const Shape& shape, const WriteSettings& settings) const = 0;
};

// What a reader written against a C library keeps while it decodes rows in
// order into a temporary file: a plain record, as the frames that the
// library's error jumps cross may hold only such. A failure of the file is
// told in error (the reader's own failures are its library's).
struct RowCopy
{
    const RegionSettings* settings;  // null: the reader decodes into memory
    const char* path;
    RawRows* raw;                    // made once the rows' shape is known
    char error[400];
    bool copying;                    // rows are being copied: a failure names the row
};

// Writes maker's picture band by band: makes bands of settings.bandRows rows,
// each cut into pieces made on the pool, and gives each band's rows in order
// to write (rows of the library's format). Used by the kinds written in
// order.
void WriteInBands(const PictureMaker& maker, const WriteSettings& settings,
                  const std::function<void(const SBxPicBuf& band)>& write);

const PictureFormat& PngFormat();
const PictureFormat& JpegFormat();
const PictureFormat& TiffFormat();

// The largest side the readers take: beyond it a picture cannot be held.
constexpr long long kMaxSide = 1000000;

// Why the readers refuse a picture of this size (no pixels, or more than one
// block can hold), or "" when they take it: the one check that reading and
// describing share, so that info says what reading will do.
std::string PictureSizeProblem(long long width, long long height, int comp, int bytesPerSample);
// The same for a picture read by rectangles, which may be larger than one
// block: no pixels, or more than kMaxSide a side.
std::string StreamSizeProblem(long long width, long long height);

}  // namespace bxpic

#endif  // BXPIC_FORMATS_PICTUREFORMAT_H
