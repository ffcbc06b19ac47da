// TIFF through libtiff: the first picture of a file with 8 or 16 bits per
// sample, unsigned, grey (black as 0) or RGB with no extra channel, the
// samples of a pixel together, in strips or tiles, uncompressed, LZW or
// Deflate. Anything else is refused with what the file holds, and so is a
// header whose strips or tiles need more than the bytes the file stores for
// them can give, before anything is allocated. Written files are Deflate
// with horizontal prediction; pictures of 9 to 15 bits are written as 16-bit
// samples scaled up. A failed write names the system's cause.
#include "formats/PictureFormat.h"
#include "formats/SampleOrder.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace bxpic {

namespace {

// The first error libtiff reports for one file; warnings are passed over.
struct TiffErrors
{
    char text[256] = "";
};

extern "C" int OnTiffError(TIFF*, void* data, const char* module, const char* fmt, va_list ap)
{
    auto* errors = static_cast<TiffErrors*>(data);
    if (errors->text[0] == '\0') {
        char message[200];
        std::vsnprintf(message, sizeof message, fmt, ap);
        std::snprintf(errors->text, sizeof errors->text, "%s%s%s", module != nullptr ? module : "",
                      module != nullptr ? ": " : "", message);
    }
    return 1;
}

extern "C" int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The caller's stream as libtiff reads and writes it, with the first system
// error of a write or a seek on it: libtiff's own message for such a
// failure names a symptom (a seek that fails on a full disk gives "Maximum
// TIFF file size exceeded"), the error names the cause.
struct TiffStream
{
    std::FILE* file;
    int error = 0;

    void Failed()
    {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
    }
};

// The size of an open file; 0 when it cannot be told.
std::uint64_t FileSize(std::FILE* file)
{
    struct stat st;
    return fstat(fileno(file), &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

extern "C" tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* stream = static_cast<TiffStream*>(h);
    return static_cast<tmsize_t>(std::fread(buf, 1, static_cast<std::size_t>(n), stream->file));
}
extern "C" tmsize_t StreamWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* stream = static_cast<TiffStream*>(h);
    errno = 0;
    const std::size_t done = std::fwrite(buf, 1, static_cast<std::size_t>(n), stream->file);
    if (done != static_cast<std::size_t>(n))
        stream->Failed();
    return static_cast<tmsize_t>(done);
}
extern "C" toff_t StreamSeek(thandle_t h, toff_t off, int whence)
{
    auto* stream = static_cast<TiffStream*>(h);
    if (off > static_cast<toff_t>(0x7fffffffffffffffLL))
        return static_cast<toff_t>(-1);
    errno = 0;
    if (fseeko(stream->file, static_cast<off_t>(off), whence) != 0) {
        stream->Failed();
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(ftello(stream->file));
}
extern "C" int StreamClose(thandle_t) { return 0; }
extern "C" toff_t StreamSize(thandle_t h) { return FileSize(static_cast<TiffStream*>(h)->file); }
extern "C" int StreamMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void StreamUnmap(thandle_t, void*, toff_t) {}

struct TiffCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// stream must outlive the TIFF.
TiffPtr OpenTiff(TiffStream* stream, const std::string& path, const char* mode, TiffErrors* errors)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        throw Error(path + ": out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt(path.c_str(), mode, stream, StreamRead, StreamWrite, StreamSeek, StreamClose,
                                  StreamSize, StreamMap, StreamUnmap, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// The fields that decide whether bxpic reads a file.
struct Layout
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, extra = 0;
    bool tiled = false;
};

Layout ReadLayout(TIFF* tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
        l.photometric = 0xffff;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extra, &extraTypes);
    l.tiled = TIFFIsTiled(tif) != 0;
    return l;
}

std::string PhotometricName(std::uint16_t p)
{
    switch (p) {
    case PHOTOMETRIC_MINISWHITE: return "grey with white as 0";
    case PHOTOMETRIC_MINISBLACK: return "grey";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case 0xffff: return "no photometric interpretation";
    default: return "photometric interpretation " + std::to_string(p);
    }
}

// Empty when bxpic reads the layout, else why not.
std::string Refusal(const Layout& l)
{
    const char* supported = " (bxpic reads 8- and 16-bit grey and RGB, uncompressed, LZW or Deflate)";
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK && l.samples == 1;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.samples == 3;
    if (l.extra != 0)
        return "a TIFF with " + std::to_string(l.extra) + " extra channel" + (l.extra == 1 ? "" : "s") +
               " (alpha) is not supported" + supported;
    if (!grey && !rgb)
        return "a TIFF of " + PhotometricName(l.photometric) + " with " + std::to_string(l.samples) +
               " sample" + (l.samples == 1 ? "" : "s") + " per pixel is not supported" + supported;
    if ((l.bits != 8 && l.bits != 16) || l.format != SAMPLEFORMAT_UINT)
        return "a TIFF of " + std::to_string(l.bits) + "-bit " +
               (l.format == SAMPLEFORMAT_IEEEFP ? "floating-point" : l.format == SAMPLEFORMAT_INT ? "signed" : "") +
               " samples is not supported" + supported;
    if (l.planar != PLANARCONFIG_CONTIG)
        return std::string("a TIFF with each colour in its own plane is not supported") + supported;
    if (l.compression != COMPRESSION_NONE && l.compression != COMPRESSION_LZW &&
        l.compression != COMPRESSION_ADOBE_DEFLATE && l.compression != COMPRESSION_DEFLATE) {
        const TIFFCodec* codec = TIFFFindCODEC(l.compression);
        return "a TIFF compressed with " +
               (codec != nullptr ? std::string(codec->name) : "scheme " + std::to_string(l.compression)) +
               " is not supported" + supported;
    }
    return std::string();
}

[[noreturn]] void Damaged(const std::string& path, const TiffErrors& errors)
{
    throw Error(path + ": damaged or truncated TIFF (" + (errors.text[0] ? errors.text : "unreadable data") + ")");
}

// A file opened for reading, with the layout of its first picture; a file
// that libtiff cannot open is damaged. The errors and the stream outlive the
// TIFF, which is closed first.
struct TiffReader
{
    TiffErrors errors;
    TiffStream stream;
    TiffPtr tif;
    Layout layout;

    TiffReader(std::FILE* file, const std::string& path) : stream{file}, tif(OpenTiff(&stream, path, "rm", &errors))
    {
        if (!tif)
            Damaged(path, errors);
        layout = ReadLayout(tif.get());
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;
};

// The most bytes that one stored byte of a strip or tile decodes to:
// itself when uncompressed; under Deflate 1032 (a match of 258 bytes coded
// in two bits); under LZW at most 4096, since each code has at least 9 bits
// and gives at most as many bytes as its table has entries.
std::uint64_t MostDecodedPerByte(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_LZW: return 4096;
    default: return 1032;  // Deflate, the only other kind read
    }
}

// Why the strips or tiles of a layout that bxpic reads cannot give its
// picture, or "" when they may, from the header alone and before anything
// is allocated: each piece's sides are what its size says; a tile's buffer,
// which holds no more rows than the picture has, fits the memory budget; and
// the bytes that the file stores for each piece, within the file's size,
// can decode to what the picture needs of it. A header thus cannot make the
// reader allocate more than the file's size times its compression's reach.
std::string PieceRefusal(TIFF* tif, const Layout& l, std::uint64_t fileSize)
{
    const std::uint64_t pixel = static_cast<std::uint64_t>(l.samples) * (l.bits / 8);
    std::uint32_t pieceWidth = l.width, pieceRows = 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceRows);
        const std::string sides = std::to_string(pieceWidth) + "x" + std::to_string(pieceRows);
        if (pieceWidth == 0 || pieceRows == 0 || TIFFTileRowSize64(tif) != pieceWidth * pixel)
            return "damaged TIFF (tiles of " + sides + " pixels)";
        if (static_cast<std::uint64_t>(pieceWidth) * std::min(pieceRows, l.height) * pixel >
            static_cast<std::uint64_t>(kMaxPictureBytes))
            return "tiles of " + sides + " pixels are too large (at most 2 GiB)";
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieceRows);
        if (pieceRows == 0 || TIFFScanlineSize64(tif) != l.width * pixel)
            return "damaged TIFF (strips of " + std::to_string(pieceRows) + " rows)";
    }
    // The pieces in the file's order: left to right, then top to bottom.
    const std::uint64_t across = (static_cast<std::uint64_t>(l.width) + pieceWidth - 1) / pieceWidth;
    const std::uint64_t down = (static_cast<std::uint64_t>(l.height) + pieceRows - 1) / pieceRows;
    const std::uint64_t expansion = MostDecodedPerByte(l.compression);
    for (std::uint32_t i = 0; i < across * down; ++i) {
        const std::uint64_t top = i / across * pieceRows;
        const std::uint64_t need = std::min<std::uint64_t>(pieceRows, l.height - top) * pieceWidth * pixel;
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t stored = offset < fileSize ? std::min(TIFFGetStrileByteCount(tif, i), fileSize - offset) : 0;
        if (stored < (need + expansion - 1) / expansion)
            return "damaged or truncated TIFF (" + std::string(l.tiled ? "tile " : "strip ") + std::to_string(i) +
                   " needs " + std::to_string(need) + " bytes, more than the " + std::to_string(stored) +
                   " bytes the file holds for it can give)";
    }
    return std::string();
}

// Why bxpic cannot read the first picture of a file, or "": its layout, its
// size and its pieces, the checks that Read and Describe share.
std::string Unreadable(TIFF* tif, const Layout& l, std::uint64_t fileSize)
{
    std::string why = Refusal(l);
    if (why.empty())
        why = PictureSizeProblem(l.width, l.height, l.samples, l.bits / 8);
    if (why.empty())
        why = PieceRefusal(tif, l, fileSize);
    return why;
}

void ReadStrips(TIFF* tif, Picture& pic, const std::string& path, const TiffErrors& errors)
{
    for (int y = 0; y < pic.Height(); ++y)
        if (TIFFReadScanline(tif, pic.Row(y), static_cast<std::uint32_t>(y), 0) < 0)
            Damaged(path, errors);
}

// Tiles are decoded as far as the picture reaches into them: a tile's
// buffer holds the rows of the picture, not those below it.
void ReadTiles(TIFF* tif, Picture& pic, std::size_t pixelBytes, const std::string& path, const TiffErrors& errors)
{
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const auto width = static_cast<std::uint32_t>(pic.Width()), height = static_cast<std::uint32_t>(pic.Height());
    const std::size_t tileRow = tw * pixelBytes;
    std::vector<unsigned char> tile(std::min(th, height) * tileRow);
    for (std::uint32_t ty = 0; ty < height; ty += th) {
        const std::uint32_t rows = std::min(th, height - ty);
        for (std::uint32_t tx = 0; tx < width; tx += tw) {
            if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                    static_cast<tmsize_t>(rows * tileRow)) < 0)
                Damaged(path, errors);
            const std::uint32_t cols = std::min(tw, width - tx);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(pic.Row(static_cast<int>(ty + r)) + tx * pixelBytes, tile.data() + r * tileRow,
                            cols * pixelBytes);
        }
    }
}

class Tiff final : public PictureFormat
{
public:
    const char* Name() const override { return "TIFF"; }
    std::vector<std::string> Extensions() const override { return {".tif", ".tiff"}; }
    bool Matches(const unsigned char* head, std::size_t n) const override
    {
        // Either byte order, classic (42) or big (43) TIFF.
        if (n < 4)
            return false;
        const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
        const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
        return little || big;
    }

    PictureInfo Describe(std::FILE* file, const std::string& path) const override
    {
        TiffReader reader(file, path);
        TIFF* tif = reader.tif.get();
        const Layout& l = reader.layout;
        PictureInfo info;
        info.width = static_cast<int>(std::min<std::uint32_t>(l.width, 0x7fffffff));
        info.height = static_cast<int>(std::min<std::uint32_t>(l.height, 0x7fffffff));
        info.components = l.samples;
        info.bits = l.bits;
        info.layout = PhotometricName(l.photometric);
        if (l.extra != 0)
            info.layout += " + " + std::to_string(l.extra) + " extra";
        info.layout += l.tiled ? ", tiles" : ", strips";
        const TIFFCodec* codec = TIFFFindCODEC(l.compression);
        info.layout += ", " + (codec != nullptr ? std::string(codec->name) : "compression " + std::to_string(l.compression));
        info.change = Unreadable(tif, l, FileSize(file));
        info.readable = info.change.empty();
        if (info.readable)
            info.readAs = LibraryFormatName(l.samples, l.bits);
        return info;
    }

    Picture Read(std::FILE* file, const std::string& path, std::vector<std::string>* notes) const override
    {
        TiffReader reader(file, path);
        TIFF* tif = reader.tif.get();
        const Layout& l = reader.layout;
        const std::string why = Unreadable(tif, l, FileSize(file));
        if (!why.empty())
            throw Error(path + ": " + why);
        const int bytes = l.bits / 8;
        Picture pic(static_cast<int>(l.width), static_cast<int>(l.height), l.samples, l.bits);
        if (l.tiled)
            ReadTiles(tif, pic, static_cast<std::size_t>(l.samples * bytes), path, reader.errors);
        else
            ReadStrips(tif, pic, path, reader.errors);
        if (l.samples == 3)
            for (int y = 0; y < pic.Height(); ++y)
                SwapRedBlue(pic.Row(y), l.width, bytes);
        if (notes != nullptr && TIFFNumberOfDirectories(tif) > 1)
            notes->push_back(path + ": only the first of its " + std::to_string(TIFFNumberOfDirectories(tif)) +
                             " pictures read");
        return pic;
    }

    void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic, const WriteSettings&) const override
    {
        RequireGreyOrRgb8To16(pic, "TIFF");
        TiffErrors errors;
        TiffStream stream{file};
        TiffPtr tif = OpenTiff(&stream, path, "w", &errors);
        // A failed write or seek on the file is the cause of what libtiff reports.
        const auto fail = [&path, &errors, &stream]() {
            throw Error("cannot write " + path + ": " +
                        (stream.error != 0 ? std::strerror(stream.error)
                                           : errors.text[0] ? errors.text : "libtiff failed"));
        };
        if (!tif)
            fail();
        const std::uint16_t bits = pic.nBpc == 8 ? 8 : 16;
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pic.nWidth));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pic.nHeight));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(pic.nComp));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(SAMPLEFORMAT_UINT));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     static_cast<std::uint16_t>(pic.nComp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_ADOBE_DEFLATE));
        TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(PREDICTOR_HORIZONTAL));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // The row is copied: prediction works in place on what it is given.
        const std::size_t rowBytes = static_cast<std::size_t>(pic.nWidth) * static_cast<std::size_t>(pic.nComp) * (bits / 8);
        std::vector<unsigned char> row(rowBytes);
        for (int y = 0; y < pic.nHeight; ++y) {
            std::memcpy(row.data(), pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride, rowBytes);
            if (pic.nBpc > 8 && pic.nBpc < 16)
                ScaleWordsTo16(row.data(), rowBytes / 2, pic.nBpc);
            if (pic.nComp == 3)
                SwapRedBlue(row.data(), static_cast<std::size_t>(pic.nWidth), bits / 8);
            if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                fail();
        }
        if (TIFFWriteDirectory(t) != 1 || TIFFFlush(t) != 1)
            fail();
    }
};

}  // namespace

const PictureFormat& TiffFormat()
{
    static const Tiff format;
    return format;
}

}  // namespace bxpic
