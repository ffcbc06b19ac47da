// TIFF through libtiff: the first picture of a file with 8 or 16 bits per
// sample, unsigned, grey (black as 0) or RGB with no extra channel, the
// samples of a pixel together, in strips or tiles, with any compression this
// libtiff decodes. Anything else is refused with what the file holds, and so
// is a header whose strips or tiles need more than the bytes the file stores
// for them can give, before anything is allocated. A picture too large to
// hold is read by rectangles: its tiles or strips are decoded as they are
// asked for, through a cache; one whose pieces are too large for the cache
// is decoded once in order into a temporary file of raw rows.
//
// Written files are tiled (--tile, default 256 x 256), each tile compressed
// on the pool (--compression, default Deflate with horizontal prediction)
// and written as it is done, or with one thread of work compressed and
// written on a thread beside it; BigTIFF when the file may pass 4 GiB. Pictures
// of 9 to 15 bits are written as 16-bit samples scaled up. A failed write
// names the system's cause.
#include "formats/PictureFormat.h"
#include "formats/SampleOrder.h"

#include <libdeflate.h>
#include <tiffio.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// Closes the handle on every way out, the throws of Damaged and fail included. unique_ptr does not
// call it for null, so a failed open needs no extra care.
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
    const char* supported = " (bxpic reads 8- and 16-bit grey and RGB, with any compression libtiff decodes)";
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
    if (l.compression != COMPRESSION_NONE && TIFFIsCODECConfigured(l.compression) != 1) {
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

// A file opened for reading, with the layout of its first picture; a file
// that libtiff cannot open is damaged. The errors and the stream outlive the
// TIFF, which is closed first.
struct TiffReader
{
    TiffErrors errors;
    TiffStream stream;
    TiffPtr tif;
    Layout layout;

    // mode: "rm", or "rmO" to load the pieces' offsets and sizes only as
    // they are asked for.
    TiffReader(std::FILE* file, const std::string& path, const char* mode = "rm")
        : stream{file}, tif(OpenTiff(&stream, path, mode, &errors))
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
// and gives at most as many bytes as its table has entries; under PackBits
// 64 (two bytes repeat one 128 times). For the other codecs no such bound is
// kept: 2^20, which a stored byte does not reach in practice.
std::uint64_t MostDecodedPerByte(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_PACKBITS: return 64;
    default: return std::uint64_t(1) << 20;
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
// size and its pieces, the checks that Read, OpenRegions and Describe
// share; whole: the picture must fit one block.
std::string Unreadable(TIFF* tif, const Layout& l, std::uint64_t fileSize, bool whole)
{
    std::string why = Refusal(l);
    if (why.empty())
        why = whole ? PictureSizeProblem(l.width, l.height, l.samples, l.bits / 8)
                    : StreamSizeProblem(l.width, l.height);
    if (why.empty())
        why = PieceRefusal(tif, l, fileSize);
    return why;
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

// ---- Reading by rectangles ---------------------------------------------------

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One open handle on the file: libtiff's handles serve one thread at a time.
struct TiffHandle
{
    std::unique_ptr<std::FILE, FileCloser> file;
    std::unique_ptr<TiffReader> reader;

    // lazy: the pieces' offsets and sizes are read as they are asked for, so
    // that each thread's handle on a file of a million tiles does not hold
    // all of them (the first handle, which checks every piece, does).
    TiffHandle(const std::string& path, bool lazy) : file(std::fopen(path.c_str(), "rb"))
    {
        if (!file) {
            const int err = errno;
            throw Error("cannot open " + path + ": " + std::strerror(err));
        }
        reader.reset(new TiffReader(file.get(), path, lazy ? "rmO" : "rm"));
    }
};

// The pieces of a TIFF: tiles, or strips as pieces of the picture's width.
struct Pieces
{
    std::uint32_t width = 0, rows = 0;  // a piece's sides
    std::uint32_t across = 0, down = 0;
    std::size_t pixel = 0;

    Pieces(TIFF* tif, const Layout& l)
    {
        pixel = static_cast<std::size_t>(l.samples) * (l.bits / 8);
        width = l.width;
        if (l.tiled) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
            rows = std::min(rows, l.height);
        }
        across = static_cast<std::uint32_t>((static_cast<std::uint64_t>(l.width) + width - 1) / width);
        down = static_cast<std::uint32_t>((static_cast<std::uint64_t>(l.height) + rows - 1) / rows);
    }
    // The bytes of the largest piece as decoded: no more rows than the picture's.
    std::uint64_t LargestBytes(const Layout& l) const
    {
        return static_cast<std::uint64_t>(width) * std::min(rows, l.height) * pixel;
    }
};

// "tile 12 (columns 256 to 511, rows 0 to 255)" or "strip 3 (rows 48 to 63)".
std::string PieceText(const Layout& l, const Pieces& p, std::uint32_t index)
{
    const std::uint64_t top = static_cast<std::uint64_t>(index / p.across) * p.rows;
    const std::uint64_t bottom = std::min<std::uint64_t>(top + p.rows, l.height) - 1;
    if (!l.tiled)
        return "strip " + std::to_string(index) + " (rows " + std::to_string(top) + " to " + std::to_string(bottom) + ")";
    const std::uint64_t left = static_cast<std::uint64_t>(index % p.across) * p.width;
    const std::uint64_t right = std::min<std::uint64_t>(left + p.width, l.width) - 1;
    return "tile " + std::to_string(index) + " (columns " + std::to_string(left) + " to " + std::to_string(right) +
           ", rows " + std::to_string(top) + " to " + std::to_string(bottom) + ")";
}

[[noreturn]] void BrokeAt(const std::string& path, const std::string& where, const TiffErrors& errors)
{
    throw Error(path + ": damaged or truncated TIFF at " + where + " (" +
                (errors.text[0] ? errors.text : "unreadable data") + ")");
}

class TiffRegions final : public RegionSource
{
public:
    // Each open handle comes to hold the offset and size of every piece (16
    // bytes each) as it reads them: up to a quarter of the cache's share
    // goes to the handles, one for each reading thread while that lasts (and
    // always one), and the rest to the pieces.
    TiffRegions(const std::string& path, std::unique_ptr<TiffHandle> first, std::int64_t cacheBytes, int threads)
        : path_(path), layout_(first->reader->layout), pieces_(first->reader->tif.get(), layout_),
          maxHandles_(std::min(static_cast<std::size_t>(std::max(1, threads)), HandlesFor(cacheBytes, pieces_))),
          cacheLimit_(std::max<std::int64_t>(0, cacheBytes - static_cast<std::int64_t>(maxHandles_) * TableBytes(pieces_))),
          cache_(cacheLimit_)
    {
        shape_ = Shape{static_cast<int>(layout_.width), static_cast<int>(layout_.height), layout_.samples,
                       layout_.bits};
        free_.push_back(std::move(first));
    }

    void Read(const CBxRect<int>& rect, SBxPicBuf& into) override
    {
        const std::uint32_t c0 = static_cast<std::uint32_t>(rect.left) / pieces_.width;
        const std::uint32_t c1 = static_cast<std::uint32_t>(rect.right - 1) / pieces_.width;
        const std::uint32_t r0 = static_cast<std::uint32_t>(rect.top) / pieces_.rows;
        const std::uint32_t r1 = static_cast<std::uint32_t>(rect.bottom - 1) / pieces_.rows;
        const std::size_t pixel = pieces_.pixel;
        for (std::uint32_t r = r0; r <= r1; ++r) {
            for (std::uint32_t c = c0; c <= c1; ++c) {
                const std::uint32_t index = r * pieces_.across + c;
                const PieceCache::Piece piece = cache_.Get(index, [this, index]() { return Decode(index); });
                const long long left = static_cast<long long>(c) * pieces_.width;
                const long long top = static_cast<long long>(r) * pieces_.rows;
                const long long x0 = std::max<long long>(left, rect.left);
                const long long x1 = std::min<long long>(left + pieces_.width, rect.right);
                const long long y0 = std::max<long long>(top, rect.top);
                const long long y1 = std::min<long long>(top + pieces_.rows, rect.bottom);
                const std::size_t pieceRow = pieces_.width * pixel;
                for (long long y = y0; y < y1; ++y)
                    std::memcpy(into.pData + static_cast<std::ptrdiff_t>(y - rect.top) * into.nStride +
                                    static_cast<std::size_t>(x0 - rect.left) * pixel,
                                piece->data() + static_cast<std::size_t>(y - top) * pieceRow +
                                    static_cast<std::size_t>(x0 - left) * pixel,
                                static_cast<std::size_t>(x1 - x0) * pixel);
            }
        }
    }

    // The pieces a sweep holds at once: those of the rows of pieces that a
    // read reaches, and one more row on either side, across the stripe;
    // the stripe takes half the cache, so that it holds them with room.
    int StripeWidth(int windowHeight) const override
    {
        const std::int64_t rows = (static_cast<std::int64_t>(windowHeight) + pieces_.rows - 1) / pieces_.rows + 2;
        const std::int64_t column = rows * static_cast<std::int64_t>(pieces_.LargestBytes(layout_));
        const std::int64_t columns = std::max<std::int64_t>(2, cacheLimit_ / 2 / column);
        return static_cast<int>(std::min<std::int64_t>(columns * pieces_.width, layout_.width));
    }

private:
    static std::int64_t TableBytes(const Pieces& p) { return 16 * static_cast<std::int64_t>(p.across) * p.down; }
    static std::size_t HandlesFor(std::int64_t cacheBytes, const Pieces& p)
    {
        return static_cast<std::size_t>(std::max<std::int64_t>(1, cacheBytes / 4 / TableBytes(p)));
    }

    // A handle for this thread: a free one, a new one while there may be
    // more, or the next one given back.
    std::unique_ptr<TiffHandle> TakeHandle()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        handleFree_.wait(lock, [this]() { return !free_.empty() || open_ < maxHandles_; });
        if (!free_.empty()) {
            std::unique_ptr<TiffHandle> h = std::move(free_.back());
            free_.pop_back();
            return h;
        }
        ++open_;
        lock.unlock();
        try {
            return std::unique_ptr<TiffHandle>(new TiffHandle(path_, true));
        } catch (...) {
            lock.lock();
            --open_;
            handleFree_.notify_one();
            throw;
        }
    }
    void GiveHandle(std::unique_ptr<TiffHandle> h)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(h));
        }
        handleFree_.notify_one();
    }

    PieceCache::Piece Decode(std::uint32_t index)
    {
        const std::uint64_t top = static_cast<std::uint64_t>(index / pieces_.across) * pieces_.rows;
        const std::uint64_t rows = std::min<std::uint64_t>(pieces_.rows, layout_.height - top);
        auto bytes = std::make_shared<std::vector<unsigned char>>(rows * pieces_.width * pieces_.pixel);
        // The handle goes back whatever happens, damage included.
        struct Lease
        {
            TiffRegions& regions;
            std::unique_ptr<TiffHandle> handle;
            ~Lease() { regions.GiveHandle(std::move(handle)); }
        } lease{*this, TakeHandle()};
        TiffReader& reader = *lease.handle->reader;
        reader.errors.text[0] = '\0';
        const auto size = static_cast<tmsize_t>(bytes->size());
        const tmsize_t got = layout_.tiled ? TIFFReadEncodedTile(reader.tif.get(), index, bytes->data(), size)
                                           : TIFFReadEncodedStrip(reader.tif.get(), index, bytes->data(), size);
        if (got < size)
            BrokeAt(path_, PieceText(layout_, pieces_, index), reader.errors);
        if (layout_.samples == 3)
            SwapRedBlue(bytes->data(), bytes->size() / pieces_.pixel, layout_.bits / 8);
        return bytes;
    }

    std::string path_;
    Layout layout_;
    Pieces pieces_;
    std::size_t maxHandles_;
    std::int64_t cacheLimit_;
    PieceCache cache_;
    std::mutex mutex_;
    std::condition_variable handleFree_;
    std::size_t open_ = 1;  // the first handle, given at the start
    std::vector<std::unique_ptr<TiffHandle>> free_;
};

// Decodes a file whose pieces are too large for the cache once, in order,
// into raw rows: strips scanline by scanline (which libtiff decodes in turn
// whatever their size), tiles one at a time.
std::unique_ptr<RegionSource> CopyToRawRows(const std::string& path, TiffReader& reader, const Shape& shape,
                                            const std::string& folder)
{
    std::unique_ptr<RawRows> raw(new RawRows(shape, folder, path));
    TIFF* tif = reader.tif.get();
    const Layout& l = reader.layout;
    const Pieces pieces(tif, l);
    const int bytes = l.bits / 8;
    if (!l.tiled) {
        std::vector<unsigned char> row(static_cast<std::size_t>(shape.RowBytes()));
        for (std::uint32_t y = 0; y < l.height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
                BrokeAt(path, "row " + std::to_string(y) + " (" + PieceText(l, pieces, y / pieces.rows) + ")",
                        reader.errors);
            if (l.samples == 3)
                SwapRedBlue(row.data(), l.width, bytes);
            raw->Write(static_cast<int>(y), 0, row.data(), row.size());
        }
        return raw;
    }
    std::vector<unsigned char> tile(pieces.LargestBytes(l));
    const std::size_t tileRow = pieces.width * pieces.pixel;
    for (std::uint32_t index = 0; index < pieces.across * pieces.down; ++index) {
        const std::uint32_t left = index % pieces.across * pieces.width, top = index / pieces.across * pieces.rows;
        const std::uint32_t rows = std::min(pieces.rows, l.height - top), cols = std::min(pieces.width, l.width - left);
        if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(rows * tileRow)) < 0)
            BrokeAt(path, PieceText(l, pieces, index), reader.errors);
        for (std::uint32_t r = 0; r < rows; ++r) {
            unsigned char* p = tile.data() + r * tileRow;
            if (l.samples == 3)
                SwapRedBlue(p, cols, bytes);
            raw->Write(static_cast<int>(top + r), static_cast<int>(left), p, cols * pieces.pixel);
        }
    }
    return raw;
}

// ---- Writing tile by tile --------------------------------------------------

// A file in memory that keeps what is written while recording, in order:
// one tile's compressed bytes as libtiff writes them, whatever it seeks.
struct TileBytes
{
    std::vector<unsigned char> bytes;
    bool recording = false;
    toff_t at = 0, end = 0;
};

extern "C" tmsize_t TileRead(thandle_t, void*, tmsize_t) { return 0; }
extern "C" tmsize_t TileWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* t = static_cast<TileBytes*>(h);
    if (t->recording) {
        const auto* p = static_cast<const unsigned char*>(buf);
        t->bytes.insert(t->bytes.end(), p, p + n);
    }
    t->at += static_cast<toff_t>(n);
    t->end = std::max(t->end, t->at);
    return n;
}
extern "C" toff_t TileSeek(thandle_t h, toff_t off, int whence)
{
    auto* t = static_cast<TileBytes*>(h);
    t->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? t->at + off : t->end + off;
    return t->at;
}
extern "C" toff_t TileSize(thandle_t h) { return static_cast<TileBytes*>(h)->end; }

std::uint16_t CompressionTag(TiffCompression c)
{
    switch (c) {
    case TiffCompression::kNone: return COMPRESSION_NONE;
    case TiffCompression::kLzw: return COMPRESSION_LZW;
    case TiffCompression::kZstd: return COMPRESSION_ZSTD;
    case TiffCompression::kJpeg: return COMPRESSION_JPEG;
    default: return COMPRESSION_ADOBE_DEFLATE;
    }
}

// The fields of a written picture (or of one tile of it, as a picture of its
// own for the encoder).
void SetFields(TIFF* t, std::uint32_t width, std::uint32_t height, const Shape& shape, const WriteSettings& settings)
{
    const std::uint16_t compression = CompressionTag(settings.compression);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(settings.tileWidth));
    TIFFSetField(t, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(settings.tileHeight));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(shape.comp));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(shape.bpc == 8 ? 8 : 16));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 static_cast<std::uint16_t>(shape.comp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_LZW || compression == COMPRESSION_ZSTD)
        TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(PREDICTOR_HORIZONTAL));
    if (compression == COMPRESSION_JPEG) {
        // Each tile a whole JPEG stream with its own tables: tiles are
        // encoded apart, so no tables are shared through the directory.
        TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, settings.jpegQuality);
    }
}

// Compresses one tile (the file's sample order, tile sized) as libtiff does
// for the written file, through a picture of one tile in memory.
std::vector<unsigned char> EncodeTile(unsigned char* tile, std::size_t size, const Shape& shape,
                                      const WriteSettings& settings, const std::string& path)
{
    TileBytes out;
    TiffErrors errors;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        throw Error("cannot write " + path + ": out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
    TiffPtr t(TIFFClientOpenExt("tile", "w", &out, TileRead, TileWrite, TileSeek, StreamClose, TileSize, StreamMap,
                                StreamUnmap, options));
    TIFFOpenOptionsFree(options);
    if (!t)
        throw Error("cannot write " + path + ": " + (errors.text[0] ? errors.text : "libtiff failed"));
    SetFields(t.get(), static_cast<std::uint32_t>(settings.tileWidth), static_cast<std::uint32_t>(settings.tileHeight),
              shape, settings);
    out.recording = true;
    const bool ok = TIFFWriteEncodedTile(t.get(), 0, tile, static_cast<tmsize_t>(size)) >= 0;
    out.recording = false;
    if (!ok)
        throw Error("cannot write " + path + ": " + (errors.text[0] ? errors.text : "libtiff failed"));
    return std::move(out.bytes);
}

// The horizontal predictor over each row of a tile, from raw into out:
// each sample less the same sample of the pixel before it, modulo 2^8, or
// 2^16 for words (in the machine's byte order, which is the written file's);
// the samples of a row's first pixel as they are. Stride is the samples of
// a pixel, fixed for each kind so that the loops run on vectors.
template <typename Sample, std::size_t stride>
void PredictRows(const unsigned char* raw, std::size_t size, std::size_t rowBytes, unsigned char* out)
{
    const std::size_t n = rowBytes / sizeof(Sample);
    std::vector<Sample> row(n), diff(n);
    for (std::size_t at = 0; at + rowBytes <= size; at += rowBytes) {
        std::memcpy(row.data(), raw + at, rowBytes);
        for (std::size_t i = 0; i < stride && i < n; ++i)
            diff[i] = row[i];
        for (std::size_t i = stride; i < n; ++i)
            diff[i] = static_cast<Sample>(row[i] - row[i - stride]);
        std::memcpy(out + at, diff.data(), rowBytes);
    }
}

struct CompressorFree
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

struct ZstdFree
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// Compresses the tiles of one file, on one thread at a time. Deflate tiles
// are made here as libtiff's codec makes them when it is built with
// libdeflate (Debian's is): the horizontal predictor, then the whole tile as
// one zlib stream from libdeflate at level 7, the level that codec takes for
// zlib's default of 6 (one above, so that its files are no larger than
// zlib's). The bytes are the codec's, without the costs libtiff adds to each
// tile written apart: a picture of one tile opened with its fields and
// directory, a compressor allocated for it, the tile copied twice. Zstd
// tiles are the predictor and one zstd frame at libtiff's level (9), made
// by one context kept for the file and told each tile's size, so that it
// sizes its tables for a tile: libtiff's codec makes a context per tile
// for a stream of unknown size, tens of megabytes each, which took most of
// the time and memory of a zstd output. LZW goes through libtiff.
class TileEncoder
{
public:
    static constexpr int kDeflateLevel = 7;
    static constexpr int kZstdLevel = 9;

    TileEncoder(const Shape& shape, const WriteSettings& settings, const std::string& path)
        : shape_(shape), settings_(settings), path_(path)
    {
        if (settings.compression == TiffCompression::kDeflate) {
            deflater_.reset(libdeflate_alloc_compressor(kDeflateLevel));
            if (!deflater_)
                throw Error("cannot write " + path + ": out of memory");
        } else if (settings.compression == TiffCompression::kZstd) {
            zstd_.reset(ZSTD_createCCtx());
            if (!zstd_)
                throw Error("cannot write " + path + ": out of memory");
        }
    }

    // raw: one tile in the file's sample order (taken when kept as it is).
    std::vector<unsigned char> Encode(std::vector<unsigned char>& raw)
    {
        if (settings_.compression == TiffCompression::kNone)
            return std::move(raw);
        if (!deflater_ && !zstd_)
            return EncodeTile(raw.data(), raw.size(), shape_, settings_, path_);
        const bool words = shape_.bpc > 8;
        const std::size_t rowBytes = static_cast<std::size_t>(settings_.tileWidth) *
                                     static_cast<std::size_t>(shape_.comp) * (words ? 2 : 1);
        predicted_.resize(raw.size());
        unsigned char* p = predicted_.data();
        if (shape_.comp == 1)
            words ? PredictRows<std::uint16_t, 1>(raw.data(), raw.size(), rowBytes, p)
                  : PredictRows<std::uint8_t, 1>(raw.data(), raw.size(), rowBytes, p);
        else
            words ? PredictRows<std::uint16_t, 3>(raw.data(), raw.size(), rowBytes, p)
                  : PredictRows<std::uint8_t, 3>(raw.data(), raw.size(), rowBytes, p);
        if (zstd_) {
            std::vector<unsigned char> out(ZSTD_compressBound(raw.size()));
            const std::size_t n = ZSTD_compressCCtx(zstd_.get(), out.data(), out.size(), p, raw.size(), kZstdLevel);
            if (ZSTD_isError(n))
                throw Error("cannot write " + path_ + ": the zstd encoder failed: " + ZSTD_getErrorName(n));
            out.resize(n);
            return out;
        }
        std::vector<unsigned char> out(libdeflate_zlib_compress_bound(deflater_.get(), raw.size()));
        const std::size_t n = libdeflate_zlib_compress(deflater_.get(), p, raw.size(), out.data(), out.size());
        if (n == 0)
            throw Error("cannot write " + path_ + ": the Deflate encoder failed");
        out.resize(n);
        return out;
    }

private:
    Shape shape_;
    const WriteSettings& settings_;
    const std::string& path_;
    std::unique_ptr<libdeflate_compressor, CompressorFree> deflater_;
    std::unique_ptr<ZSTD_CCtx, ZstdFree> zstd_;
    std::vector<unsigned char> predicted_;  // the tile under the predictor
};

// Tiles on their way from the thread that makes them to the thread that
// compresses and writes them, kept in the order made, at most `room` of
// them waiting raw. When the writer is behind (room raw tiles wait), the
// maker compresses the tile it has made itself instead of waiting, and the
// tile waits compressed: the two threads then share the compressing, and
// the tiles keep their order. Either side may stop the other.
class TileQueue
{
public:
    struct Tile
    {
        std::int64_t index = 0;  // in the file
        std::vector<unsigned char> bytes;
        bool encoded = false;
    };

    explicit TileQueue(std::size_t room) : room_(std::max<std::size_t>(1, room)) {}

    // False once the queue is stopped.
    bool Push(Tile tile, TileEncoder& encoder)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (raw_ >= room_ && !stopped_) {
            lock.unlock();
            tile.bytes = encoder.Encode(tile.bytes);
            tile.encoded = true;
            lock.lock();
            space_.wait(lock, [this]() { return stopped_ || tiles_.size() < 2 * room_; });
        }
        if (stopped_)
            return false;
        raw_ += tile.encoded ? 0 : 1;
        tiles_.push_back(std::move(tile));
        ready_.notify_one();
        return true;
    }

    // The next tile; false once the queue is stopped, or closed and empty.
    bool Pop(Tile& tile)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this]() { return stopped_ || closed_ || !tiles_.empty(); });
        if (stopped_ || tiles_.empty())
            return false;
        tile = std::move(tiles_.front());
        tiles_.pop_front();
        raw_ -= tile.encoded ? 0 : 1;
        space_.notify_one();
        return true;
    }

    // No more tiles come.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

    // Both sides give up.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        ready_.notify_all();
        space_.notify_all();
    }

private:
    const std::size_t room_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a tile came, or the queue closed or stopped
    std::condition_variable space_;  // a tile was taken, or the queue stopped
    std::deque<Tile> tiles_;
    std::size_t raw_ = 0;  // tiles waiting that are not compressed yet
    bool closed_ = false, stopped_ = false;
};

// Whether a file of this picture may pass the 4 GiB that classic TIFF
// offsets reach: the pixels as they are (which compression seldom exceeds by
// much) with room to spare.
bool NeedsBigTiff(const Shape& shape, std::int64_t tiles)
{
    const double bytes = static_cast<double>(shape.Bytes()) * 1.05 + static_cast<double>(tiles) * 32 + (1 << 20);
    return bytes >= 4294967296.0 - 67108864.0;
}

// Writes the tiles made on the pool (each part's tiles compressed by the
// thread that made them, written as they are done) or, on one thread, made
// on the caller's and compressed and written in order on a thread of their
// own beside it (see TileQueue).
void WriteTiled(std::FILE* file, const std::string& path, const PictureMaker& maker, const WriteSettings& settings)
{
    const Shape& shape = maker.shape;
    const int tw = settings.tileWidth, th = settings.tileHeight;
    const std::int64_t across = (shape.width + static_cast<std::int64_t>(tw) - 1) / tw;
    const std::int64_t down = (shape.height + static_cast<std::int64_t>(th) - 1) / th;
    const std::int64_t count = across * down;
    if (count > 0x7fffffff)
        throw Error("cannot write " + path + ": more than 2^31 tiles; give a larger --tile");
    TiffErrors errors;
    TiffStream stream{file};
    TiffPtr tif = OpenTiff(&stream, path, NeedsBigTiff(shape, count) ? "w8" : "w", &errors);
    const auto fail = [&path, &errors, &stream]() {
        throw Error("cannot write " + path + ": " +
                    (stream.error != 0 ? std::strerror(stream.error) : errors.text[0] ? errors.text : "libtiff failed"));
    };
    if (!tif)
        fail();
    TIFF* t = tif.get();
    SetFields(t, static_cast<std::uint32_t>(shape.width), static_cast<std::uint32_t>(shape.height), shape, settings);

    // Tiles are made a few at a time across, up to 512 KiB of them: each
    // call of the maker has its own fixed costs per row (a turn's row starts
    // found anew), which a wider part shares out (a quarter less time for a
    // turn of Gray8 tiles of 256 x 256).
    const int bytes = shape.bpc == 8 ? 1 : 2;
    const std::size_t tileRow = static_cast<std::size_t>(tw) * static_cast<std::size_t>(shape.comp) * bytes;
    const std::size_t tileBytes = tileRow * static_cast<std::size_t>(th);
    const std::int64_t group =
        std::max<std::int64_t>(1, std::min<std::int64_t>({4, across, static_cast<std::int64_t>((512 << 10) / tileBytes)}));
    const std::int64_t groupsAcross = (across + group - 1) / group;
    const std::int64_t parts = groupsAcross * down;
    const auto rectOf = [&](std::int64_t g) {
        const std::int64_t x = g % groupsAcross * group * tw, y = g / groupsAcross * th;
        return CBxRect<int>(static_cast<int>(x), static_cast<int>(y),
                            static_cast<int>(std::min<std::int64_t>(x + group * tw, shape.width)),
                            static_cast<int>(std::min<std::int64_t>(y + th, shape.height)));
    };
    std::vector<std::pair<long long, std::int64_t>> order(static_cast<std::size_t>(parts));
    for (std::int64_t g = 0; g < parts; ++g)
        order[static_cast<std::size_t>(g)] = {maker.order ? maker.order(rectOf(g)) : 0, g};
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<long long, std::int64_t>& a, const std::pair<long long, std::int64_t>& b) {
                         return a.first < b.first;
                     });

    // Makes the k-th part in order and gives each of its tiles, in the
    // file's sample order, to take with its index in the file, until take
    // says to stop (false).
    const auto makePart = [&](std::int64_t k, const std::function<bool(std::int64_t, std::vector<unsigned char>&)>& take) {
        const std::int64_t g = order[static_cast<std::size_t>(k)].second;
        const CBxRect<int> rect = rectOf(g);
        Picture made(static_cast<int>(group * tw), th, shape.comp, static_cast<int>(shape.bpc));
        CBxPicBufAPI::Zero(made.Buf());
        SBxPicBuf part = SubRecord(made.Buf(), 0, 0, rect.Width(), rect.Height());
        maker.make(rect, part);
        const std::int64_t first = g / groupsAcross * across + g % groupsAcross * group;
        const std::int64_t tiles = (rect.Width() + tw - 1) / tw;
        for (std::int64_t n = 0; n < tiles; ++n) {
            // The file's order, over the tile's rows as the library laid them.
            std::vector<unsigned char> raw(tileBytes);
            for (int r = 0; r < th; ++r) {
                unsigned char* row = raw.data() + static_cast<std::size_t>(r) * tileRow;
                std::memcpy(row, made.Row(r) + static_cast<std::size_t>(n) * tileRow, tileRow);
                if (shape.bpc > 8 && shape.bpc < 16)
                    ScaleWordsTo16(row, tileRow / 2, shape.bpc);
                if (shape.comp == 3)
                    SwapRedBlue(row, static_cast<std::size_t>(tw), bytes);
            }
            if (!take(first + n, raw))
                return false;
        }
        return true;
    };
    std::int64_t done = 0;
    const auto writeTile = [&](std::int64_t index, std::vector<unsigned char>& encoded) {
        if (TIFFWriteRawTile(t, static_cast<std::uint32_t>(index), encoded.data(),
                             static_cast<tmsize_t>(encoded.size())) < 0)
            fail();
        ++done;
        if (settings.progress)
            settings.progress(done, count);
    };

    std::thread writer;
    TileQueue queue(static_cast<std::size_t>(
        std::min<std::int64_t>(8, std::max<std::int64_t>(1, settings.waitingBytes / static_cast<std::int64_t>(tileBytes)))));
    std::exception_ptr writerError;
    if (settings.pool == nullptr || settings.pool->Threads() == 1) {
        try {
            writer = std::thread([&]() {
                try {
                    TileEncoder encoder(shape, settings, path);
                    TileQueue::Tile tile;
                    while (queue.Pop(tile)) {
                        if (!tile.encoded)
                            tile.bytes = encoder.Encode(tile.bytes);
                        writeTile(tile.index, tile.bytes);
                    }
                } catch (...) {
                    writerError = std::current_exception();
                    queue.Stop();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the caller's does it all, as on a pool.
        }
    }
    if (writer.joinable()) {
        std::exception_ptr makerError;
        try {
            TileEncoder encoder(shape, settings, path);
            for (std::int64_t k = 0; k < parts; ++k)
                if (!makePart(k, [&](std::int64_t index, std::vector<unsigned char>& raw) {
                        return queue.Push(TileQueue::Tile{index, std::move(raw), false}, encoder);
                    }))
                    break;
            queue.Close();
        } catch (...) {
            makerError = std::current_exception();
            queue.Stop();
        }
        writer.join();
        if (writerError)
            std::rethrow_exception(writerError);
        if (makerError)
            std::rethrow_exception(makerError);
    } else {
        std::mutex mutex;
        bool failed = false;
        const auto writePart = [&](int k) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (failed)
                    return;
            }
            try {
                TileEncoder encoder(shape, settings, path);
                makePart(k, [&](std::int64_t index, std::vector<unsigned char>& raw) {
                    std::vector<unsigned char> encoded = encoder.Encode(raw);
                    std::lock_guard<std::mutex> lock(mutex);
                    if (failed)
                        return false;
                    writeTile(index, encoded);
                    return true;
                });
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                failed = true;
                throw;
            }
        };
        if (settings.pool != nullptr)
            settings.pool->ForEach(static_cast<int>(parts), writePart);
        else
            for (std::int64_t k = 0; k < parts; ++k)
                writePart(static_cast<int>(k));
    }
    if (TIFFWriteDirectory(t) != 1 || TIFFFlush(t) != 1)
        fail();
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
        // The byte order mark says which half of the 16-bit version comes first: 42 is stored as
        // 42, 0 after II and as 0, 42 after MM.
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
        info.change = Unreadable(tif, l, FileSize(file), false);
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
        const std::string why = Unreadable(tif, l, FileSize(file), true);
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

    void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic,
               const WriteSettings& settings) const override
    {
        RequireWritable(path, ShapeOf(pic), settings);
        PictureMaker maker;
        maker.shape = ShapeOf(pic);
        const std::size_t pixel = static_cast<std::size_t>(pic.nComp) * ((pic.nBpc + 7) / 8);
        maker.make = [&pic, pixel](const CBxRect<int>& rect, SBxPicBuf& into) {
            for (int y = rect.top; y < rect.bottom; ++y)
                std::memcpy(into.pData + static_cast<std::ptrdiff_t>(y - rect.top) * into.nStride,
                            pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride + rect.left * pixel,
                            static_cast<std::size_t>(rect.Width()) * pixel);
        };
        WriteTiled(file, path, maker, settings);
    }

    void WriteMade(std::FILE* file, const std::string& path, const PictureMaker& maker,
                   const WriteSettings& settings) const override
    {
        RequireWritable(path, maker.shape, settings);
        WriteTiled(file, path, maker, settings);
    }

    void RequireWritable(const std::string& path, const Shape& shape, const WriteSettings& settings) const override
    {
        RequireGreyOrRgb8To16(shape, "TIFF");
        if (settings.compression == TiffCompression::kJpeg && shape.bpc != 8)
            throw Error("cannot write " + path + " with --compression jpeg: it holds 8-bit pictures only; " +
                        FormatName(ShapeRecord(shape)) + " needs none, deflate, lzw or zstd");
    }

    std::unique_ptr<RegionSource> OpenRegions(const std::string& path, const RegionSettings& settings,
                                              std::vector<std::string>* notes) const override
    {
        std::unique_ptr<TiffHandle> first(new TiffHandle(path, false));
        TiffReader& reader = *first->reader;
        TIFF* tif = reader.tif.get();
        const Layout& l = reader.layout;
        const std::string why = Unreadable(tif, l, FileSize(first->file.get()), false);
        if (!why.empty())
            throw Error(path + ": " + why);
        if (notes != nullptr && TIFFNumberOfDirectories(tif) > 1)
            notes->push_back(path + ": only the first of its " + std::to_string(TIFFNumberOfDirectories(tif)) +
                             " pictures read");
        const Shape shape{static_cast<int>(l.width), static_cast<int>(l.height), l.samples, l.bits};
        // A piece that would take more than a quarter of the cache is read once, in order.
        if (static_cast<double>(Pieces(tif, l).LargestBytes(l)) * 4 > static_cast<double>(settings.cacheBytes))
            return CopyToRawRows(path, reader, shape, settings.tempFolder);
        return std::unique_ptr<RegionSource>(
            new TiffRegions(path, std::move(first), settings.cacheBytes, settings.threads));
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
