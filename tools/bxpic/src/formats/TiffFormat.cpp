// TIFF through libtiff: the first picture of a file with 8 or 16 bits per
// sample, unsigned, grey (black as 0) or RGB with no extra channel, the
// samples of a pixel together, in strips or tiles, uncompressed, LZW or
// Deflate. Anything else is refused with what the file holds. Written
// files are Deflate with horizontal prediction; pictures of 9 to 15 bits are
// written as 16-bit samples scaled up.
#include "formats/PictureFormat.h"
#include "formats/SampleOrder.h"

#include <tiffio.h>

#include <algorithm>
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
    // Empty means no error so far: OnTiffError fills it only in that state, and Damaged and Write
    // put a general phrase in its place.
    char text[256] = "";
};

// data is the TiffErrors that OpenTiff registered, so each open file collects its own text instead
// of sharing a process-wide handler.
extern "C" int OnTiffError(TIFF*, void* data, const char* module, const char* fmt, va_list ap)
{
    auto* errors = static_cast<TiffErrors*>(data);
    if (errors->text[0] == '\0') {
        // The message is cut at 199 characters, and the joined text is cut again to fit its 256
        // bytes, so a long module name or message is shortened and never overruns.
        char message[200];
        std::vsnprintf(message, sizeof message, fmt, ap);
        std::snprintf(errors->text, sizeof errors->text, "%s%s%s", module != nullptr ? module : "",
                      module != nullptr ? ": " : "", message);
    }
    // Nonzero tells libtiff the error is dealt with; with 0 it would go on to its global handler,
    // which prints to standard error by default.
    return 1;
}

extern "C" int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff reads and writes through these, on the caller's stream.
extern "C" tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t n)
{
    // With items of one byte the result of fread is a byte count, so a read that meets the end of
    // the file returns a smaller number and not -1.
    return static_cast<tmsize_t>(std::fread(buf, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(h)));
}
extern "C" tmsize_t StreamWrite(thandle_t h, void* buf, tmsize_t n)
{
    return static_cast<tmsize_t>(std::fwrite(buf, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(h)));
}
extern "C" toff_t StreamSeek(thandle_t h, toff_t off, int whence)
{
    auto* file = static_cast<std::FILE*>(h);
    // libtiff's offsets are unsigned and off_t is signed: a value above 2^63 - 1 would turn
    // negative in the cast, so it is answered as a failed seek.
    if (off > static_cast<toff_t>(0x7fffffffffffffffLL) || fseeko(file, static_cast<off_t>(off), whence) != 0)
        return static_cast<toff_t>(-1);
    // libtiff wants the position reached, whatever whence was, while fseeko tells only success or
    // failure.
    return static_cast<toff_t>(ftello(file));
}
// TIFFClose calls this when a TiffPtr goes, but the FILE belongs to the caller, who still has to
// close it.
extern "C" int StreamClose(thandle_t) { return 0; }
extern "C" toff_t StreamSize(thandle_t h)
{
    struct stat st;
    // Asking the descriptor leaves the stream's position alone; bytes still in the stdio buffer
    // are not counted.
    if (fstat(fileno(static_cast<std::FILE*>(h)), &st) != 0)
        return 0;
    return static_cast<toff_t>(st.st_size);
}
// 0 says the file cannot be mapped, so libtiff reads through StreamRead.
extern "C" int StreamMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void StreamUnmap(thandle_t, void*, toff_t) {}

// Closes the handle on every way out, the throws of Damaged and fail included. unique_ptr does not
// call it for null, so a failed open needs no extra care.
struct TiffCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Returns null when libtiff cannot open the stream, with any reason it gave in errors, so callers
// test the pointer first. errors must outlive the handle, because libtiff keeps its address and
// may report as late as TIFFClose; callers therefore declare it before the TiffPtr.
TiffPtr OpenTiff(std::FILE* file, const std::string& path, const char* mode, TiffErrors* errors)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        throw Error(path + ": out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
    // The path serves libtiff only as a name for messages; the bytes go through the Stream
    // functions on file.
    TIFF* tif = TIFFClientOpenExt(path.c_str(), mode, file, StreamRead, StreamWrite, StreamSeek, StreamClose,
                                  StreamSize, StreamMap, StreamUnmap, options);
    // libtiff has taken what it needs from the options by now, so they are freed whether or not
    // the open succeeded.
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// The fields that decide whether bxpic reads a file.
struct Layout
{
    // These values stand when a tag is missing and TIFFGetField leaves its target untouched.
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
    // The Defaulted calls supply the standard's value for a missing tag: a file without
    // BitsPerSample counts as 1 bit and is then turned down by Refusal.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    // This tag has no default, and 0 is a real value (white as 0), so a missing one is marked
    // 0xffff, which PhotometricName puts into words.
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
        l.photometric = 0xffff;
    // The tag yields a count and an array. libtiff writes through both pointers, so the second
    // must be passed although only the count is used; the array stays libtiff's.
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
    // Asked before the colour test because samples counts the extra channels too: RGB with alpha
    // has 4 samples, 1 of them extra, and would otherwise be refused as RGB with 4 samples,
    // without naming the alpha.
    if (l.extra != 0)
        return "a TIFF with " + std::to_string(l.extra) + " extra channel" + (l.extra == 1 ? "" : "s") +
               " (alpha) is not supported" + supported;
    if (!grey && !rgb)
        return "a TIFF of " + PhotometricName(l.photometric) + " with " + std::to_string(l.samples) +
               " sample" + (l.samples == 1 ? "" : "s") + " per pixel is not supported" + supported;
    // Depth and sample format must both fit: 16-bit signed samples fail on the format alone, and
    // 32-bit floating-point ones fail on both.
    if ((l.bits != 8 && l.bits != 16) || l.format != SAMPLEFORMAT_UINT)
        return "a TIFF of " + std::to_string(l.bits) + "-bit " +
               (l.format == SAMPLEFORMAT_IEEEFP ? "floating-point" : l.format == SAMPLEFORMAT_INT ? "signed" : "") +
               " samples is not supported" + supported;
    if (l.planar != PLANARCONFIG_CONTIG)
        return std::string("a TIFF with each colour in its own plane is not supported") + supported;
    // TIFF has two codes for Deflate, and both are accepted.
    if (l.compression != COMPRESSION_NONE && l.compression != COMPRESSION_LZW &&
        l.compression != COMPRESSION_ADOBE_DEFLATE && l.compression != COMPRESSION_DEFLATE) {
        // Null for a scheme libtiff does not know; the message then gives its number.
        const TIFFCodec* codec = TIFFFindCODEC(l.compression);
        return "a TIFF compressed with " +
               (codec != nullptr ? std::string(codec->name) : "scheme " + std::to_string(l.compression)) +
               " is not supported" + supported;
    }
    return std::string();
}

// The text is empty when a check made here failed and not a libtiff call, as when a tile's size
// disagrees with its sides; "unreadable data" then takes its place.
[[noreturn]] void Damaged(const std::string& path, const TiffErrors& errors)
{
    throw Error(path + ": damaged or truncated TIFF (" + (errors.text[0] ? errors.text : "unreadable data") + ")");
}

// Decodes each row straight into the picture, so the caller must first check that libtiff's
// scanline is as long as the picture's row. Rows are taken in rising order because compressed
// strips decode forward only.
void ReadStrips(TIFF* tif, Picture& pic, const std::string& path, const TiffErrors& errors)
{
    for (int y = 0; y < pic.Height(); ++y)
        if (TIFFReadScanline(tif, pic.Row(y), static_cast<std::uint32_t>(y), 0) < 0)
            Damaged(path, errors);
}

// Decodes each tile into one reused buffer and copies out the part that lies in the picture.
// pixelBytes covers all samples of a pixel, 6 for 16-bit RGB.
void ReadTiles(TIFF* tif, Picture& pic, std::size_t pixelBytes, const std::string& path, const TiffErrors& errors)
{
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    // A tile is at most a whole picture's worth of bytes, and its size is
    // what its sides say: a header cannot ask for a larger block than that.
    if (tw == 0 || th == 0 || tileBytes <= 0 || tileBytes > kMaxPictureBytes ||
        static_cast<unsigned long long>(tileBytes) != static_cast<unsigned long long>(tw) * th * pixelBytes)
        Damaged(path, errors);
    std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
    const auto width = static_cast<std::uint32_t>(pic.Width()), height = static_cast<std::uint32_t>(pic.Height());
    for (std::uint32_t ty = 0; ty < height; ty += th) {
        for (std::uint32_t tx = 0; tx < width; tx += tw) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
                Damaged(path, errors);
            // Tiles at the right and bottom edges are stored whole, and their padding is dropped
            // here. With a width of 100 and tiles of 64, the tile at tx = 64 gives min(64, 36) =
            // 36 columns, though its rows still lie 64 pixels apart in the buffer.
            const std::uint32_t rows = std::min(th, height - ty), cols = std::min(tw, width - tx);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(pic.Row(static_cast<int>(ty + r)) + tx * pixelBytes, tile.data() + r * tw * pixelBytes,
                            cols * pixelBytes);
        }
    }
}

// Has no fields: each call opens its own handle with its own TiffErrors on the stack, so one const
// object can serve all callers.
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
        // The byte order mark says which half of the 16-bit version comes first: 42 is stored as
        // 42, 0 after II and as 0, 42 after MM.
        const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
        const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
        return little || big;
    }

    // A layout that Read would refuse is still described here, with the reason in info.change;
    // this throws Damaged only when libtiff cannot open the file.
    PictureInfo Describe(std::FILE* file, const std::string& path) const override
    {
        TiffErrors errors;
        TiffPtr tif = OpenTiff(file, path, "rm", &errors);
        if (!tif)
            Damaged(path, errors);
        const Layout l = ReadLayout(tif.get());
        PictureInfo info;
        // The tag is unsigned 32-bit: 4294967295 is shown as 2147483647 and does not turn into a
        // negative int.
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
        info.change = Refusal(l);
        info.readable = info.change.empty();
        // Past Refusal the samples are 1 or 3 and the bits 8 or 16, so only those pairs are asked
        // for a name.
        if (info.readable)
            info.readAs = LibraryFormatName(l.samples, l.bits);
        return info;
    }

    Picture Read(std::FILE* file, const std::string& path, std::vector<std::string>* notes) const override
    {
        TiffErrors errors;
        TiffPtr tif = OpenTiff(file, path, "rm", &errors);
        if (!tif)
            Damaged(path, errors);
        const Layout l = ReadLayout(tif.get());
        const std::string refusal = Refusal(l);
        if (!refusal.empty())
            throw Error(path + ": " + refusal);
        const int bytes = l.bits / 8;
        // Runs before the picture is made and before the sides are cast to int, as they come
        // unchecked from the header.
        RequirePictureFits(l.width, l.height, l.samples, bytes, path);
        Picture pic(static_cast<int>(l.width), static_cast<int>(l.height), l.samples, l.bits);
        // Widened before the multiplication, which could wrap in 32 bits.
        const long long rowBytes = static_cast<long long>(l.width) * l.samples * bytes;
        if (l.tiled) {
            ReadTiles(tif.get(), pic, static_cast<std::size_t>(l.samples * bytes), path, errors);
        } else {
            // ReadStrips lets libtiff write directly into the rows, so both sides must agree on
            // the length: 100 pixels of 16-bit RGB are 600 bytes.
            if (TIFFScanlineSize64(tif.get()) != static_cast<std::uint64_t>(rowBytes))
                Damaged(path, errors);
            ReadStrips(tif.get(), pic, path, errors);
        }
        // TIFF keeps red first and the picture keeps blue first; Write makes the same swap on the
        // way out.
        if (l.samples == 3)
            for (int y = 0; y < pic.Height(); ++y)
                SwapRedBlue(pic.Row(y), l.width, bytes);
        if (notes != nullptr && TIFFNumberOfDirectories(tif.get()) > 1)
            notes->push_back(path + ": only the first of its " + std::to_string(TIFFNumberOfDirectories(tif.get())) +
                             " pictures read");
        return pic;
    }

    void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic, const WriteSettings&) const override
    {
        const bool supported = (pic.nComp == 1 || pic.nComp == 3) && pic.nBpc >= 8 && pic.nBpc <= 16;
        if (!supported)
            throw Error("cannot write a " + FormatName(pic) + " picture as TIFF (8 to 16 bits, grey or RGB)");
        TiffErrors errors;
        TiffPtr tif = OpenTiff(file, path, "w", &errors);
        const auto fail = [&path, &errors]() {
            throw Error("cannot write " + path + ": " + (errors.text[0] ? errors.text : "libtiff failed"));
        };
        if (!tif)
            fail();
        // 8 bits stay 8; every depth from 9 to 16 is stored in 16-bit samples.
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
        // The predictor tag belongs to the codec, and libtiff accepts it only once the compression
        // is set, so it must follow that call.
        TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(PREDICTOR_HORIZONTAL));
        // The default strip size is worked out from the row's size, so the width, samples, bits
        // and planar fields have to be set before it.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // The row is copied: prediction works in place on what it is given.
        const std::size_t rowBytes = static_cast<std::size_t>(pic.nWidth) * static_cast<std::size_t>(pic.nComp) * (bits / 8);
        std::vector<unsigned char> row(rowBytes);
        for (int y = 0; y < pic.nHeight; ++y) {
            // Only the pixels are copied, not the padding up to nStride. The offset is computed in
            // ptrdiff_t because row times stride can pass the range of int.
            std::memcpy(row.data(), pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride, rowBytes);
            if (pic.nBpc > 8 && pic.nBpc < 16)
                ScaleWordsTo16(row.data(), rowBytes / 2, pic.nBpc);
            if (pic.nComp == 3)
                SwapRedBlue(row.data(), static_cast<std::size_t>(pic.nWidth), bits / 8);
            if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                fail();
        }
        // TIFFClose returns no result, so the last strip and the directory are written here, where
        // a failure can still be thrown. Bytes may remain in the stdio buffer; flushing the FILE
        // is left to the caller.
        if (TIFFWriteDirectory(t) != 1 || TIFFFlush(t) != 1)
            fail();
    }
};

}  // namespace

const PictureFormat& TiffFormat()
{
    // Made on the first call, once even when threads race for it, and it lives until the program
    // ends, so the reference stays valid.
    static const Tiff format;
    return format;
}

}  // namespace bxpic
