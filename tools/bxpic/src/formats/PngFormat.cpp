// PNG through libpng.
//
// A PNG becomes one of four formats: 8-bit grey and RGB give Gray8 and Rgb8,
// 16-bit grey and RGB give Gray16 and Rgb16 at 16 bits, with the words in the
// machine's byte order (PNG stores them big-endian). RGB is turned into the
// library's blue-first order on reading and back on writing. Palette and
// low-depth grey inputs are expanded, alpha and transparency are dropped; each
// of these changes is reported as a note. A picture of 9 to 15 bits is written
// as 16-bit samples scaled up, its depth recorded in the significant-bits chunk.
#include "formats/PictureFormat.h"
#include "formats/SampleOrder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>

namespace bxpic {

// libpng reports errors by a long jump back to the setjmp of the function
// that called it. Only plain records live in the frames that the jump
// crosses: every resource sits in a job record that the caller cleans up.

namespace {

// Run and Encode zero this along with their job, so an empty text after a failure means libpng
// reported nothing, and both report "out of memory" instead.
struct PngErrorText
{
    char text[200];
};

// libpng requires its error handler not to return. The jump lands in the setjmp made last on this
// png, so each function that calls libpng after its caller's frame has ended must set its own.
extern "C" void OnPngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    // The message is copied because the jump leaves the frames that hold it; text longer than 199
    // characters is cut.
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// State of one read, shared by Run, DecodePng and CopyRows. Run releases png, info and rows; pic
// and copy.raw outlive it and belong to the caller, on failure too.
struct ReadJob
{
    std::FILE* file;
    RowCopy copy;  // streaming: the rows go into a temporary file
    // The position is kept here and not in locals of CopyRows, so that Fail can still name it
    // after an error jump has left that function.
    png_uint_32 row;
    int pass, passes;
    png_structp png;
    png_infop info;
    // Either a table of row pointers into pic or, when streaming, the bytes of a single row; Run
    // frees both with the same call.
    png_bytep* rows;
    SBxPicBuf pic;
    PngErrorText error;
    bool headerOnly;
    bool tooLarge;  // readComp samples of readBytes each are more than a picture holds
    int readComp, readBytes;
    // These flags and the fields below describe the file as stored, before any transform, which is
    // what the notes and Describe need.
    bool palette;
    bool lowDepth;
    bool alpha;
    png_uint_32 width, height;
    int colorType, bitDepth;
};

// Decodes the rows in order into a new temporary file, job.copy.raw: each pass
// of an interlaced file adds its pixels to the rows the earlier ones wrote.
bool CopyRows(ReadJob& job, int channels, int depth)
{
    const Shape shape{static_cast<int>(job.width), static_cast<int>(job.height), channels,
                      static_cast<unsigned int>(depth)};
    // The row buffer sits in job.rows so that Run frees it even when an error jump skips the rest
    // of this function.
    job.rows = static_cast<png_bytep*>(std::malloc(static_cast<std::size_t>(shape.RowBytes())));
    if (job.rows == nullptr) {
        std::snprintf(job.error.text, sizeof job.error.text, "out of memory");
        return false;
    }
    auto* row = reinterpret_cast<unsigned char*>(job.rows);
    // rowPic is a one-row picture over the same memory as row, so what raw->Read fetches is what
    // png_read_row then updates.
    SBxPicBuf rowPic = ShapeRecord(Shape{shape.width, 1, channels, shape.bpc});
    rowPic.pData = row;
    rowPic.nStride = static_cast<int>(shape.RowBytes());
    // DecodePng already asked for interlace handling; this call is for the number of passes, 7 for
    // an interlaced file and 1 otherwise.
    job.passes = png_set_interlace_handling(job.png);
    try {
        // Stored in the job at once, so that OpenRegions can delete it whether decoding ends by
        // return, exception or jump.
        job.copy.raw = new RawRows(shape, job.copy.settings->tempFolder, job.copy.path);
        job.copy.copying = true;
        for (job.pass = 0; job.pass < job.passes; ++job.pass) {
            for (job.row = 0; job.row < job.height; ++job.row) {
                const int y = static_cast<int>(job.row);
                // A later pass changes just the pixels it carries and leaves the rest of the
                // buffer alone, so the row as built so far must be loaded first. Without this, the
                // write below would store the previous row's pixels in the gaps.
                if (job.pass > 0)
                    job.copy.raw->Read(CBxRect<int>(0, y, shape.width, y + 1), rowPic);
                png_read_row(job.png, row, nullptr);
                job.copy.raw->Write(y, 0, row, static_cast<std::size_t>(shape.RowBytes()));
            }
        }
    } catch (const std::exception& e) {
        // The text goes into a plain array, and Fail later throws it as it stands, apart from
        // libpng's own errors.
        std::snprintf(job.copy.error, sizeof job.copy.error, "%s", e.what());
        return false;
    }
    // Cleared before the closing chunks are read, so that damage there is not blamed on a row.
    job.copy.copying = false;
    png_read_end(job.png, nullptr);
    return true;
}

// Decodes the file (or its header only) into job.pic. Returns false with
// job.error set, or with job.tooLarge, when the file cannot be decoded.
bool DecodePng(ReadJob& job)
{
    // An error in any libpng call below, including those made inside CopyRows, comes back here as
    // a non-zero result; the message is already in job.error.
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_init_io(job.png, job.file);
    png_read_info(job.png, job.info);

    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    job.colorType = png_get_color_type(job.png, job.info);
    job.bitDepth = png_get_bit_depth(job.png, job.info);
    job.palette = job.colorType == PNG_COLOR_TYPE_PALETTE;
    job.lowDepth = job.colorType == PNG_COLOR_TYPE_GRAY && job.bitDepth < 8;
    // Transparency can be an alpha channel or a tRNS chunk, which palette, grey and RGB files may
    // carry; either counts.
    job.alpha = (job.colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
    if (job.headerOnly)
        return true;

    if (job.palette)
        png_set_palette_to_rgb(job.png);
    if (job.lowDepth)
        png_set_expand_gray_1_2_4_to_8(job.png);
    // Expanding a palette that has a tRNS chunk produces a fourth channel, so alpha must be
    // stripped for the result to have three.
    if (job.alpha)
        png_set_strip_alpha(job.png);
    if (job.bitDepth == 16 && MachineIsLittleEndian())
        png_set_swap(job.png);
    png_set_bgr(job.png);
    png_set_interlace_handling(job.png);
    // Makes the info structure describe rows after the transforms; the channel count, depth and
    // row size read below depend on it.
    png_read_update_info(job.png, job.info);

    const int channels = png_get_channels(job.png, job.info);
    const int depth = png_get_bit_depth(job.png, job.info);
    // Computed in 64 bits, since the width alone may nearly fill an int. A 16-bit RGB row of 100
    // pixels takes 100 * 3 * 2 = 600 bytes.
    const long long rowBytes = static_cast<long long>(job.width) * channels * (depth / 8);
    job.readComp = channels;
    job.readBytes = depth / 8;
    // Streaming limits only the sides, as no block holds the whole picture; decoding into memory
    // must also fit one block.
    const std::string sizeProblem = job.copy.settings != nullptr ? StreamSizeProblem(job.width, job.height)
                                                            : PictureSizeProblem(job.width, job.height, job.readComp,
                                                                                 job.readBytes);
    if (!sizeProblem.empty()) {
        // A flag is enough: Fail builds the message again from the sizes kept in the job.
        job.tooLarge = true;
        return false;
    }
    // The buffers below are sized from channels and depth, so a row of any other length must be
    // refused before libpng writes one.
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) ||
        png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(rowBytes)) {
        std::snprintf(job.error.text, sizeof job.error.text, "unexpected layout after decoding");
        return false;
    }

    if (job.copy.settings != nullptr)
        return CopyRows(job, channels, depth);
    CBxPicBufAPI::ReinitHeap(job.pic, static_cast<int>(job.width), static_cast<int>(job.height), channels, depth);
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job.height));
    if (job.pic.pData == nullptr || job.rows == nullptr) {
        std::snprintf(job.error.text, sizeof job.error.text, "out of memory");
        return false;
    }
    // Rows are placed by the picture's stride, which may differ from the bytes libpng fills in
    // each.
    for (png_uint_32 y = 0; y < job.height; ++y)
        job.rows[y] = job.pic.pData + static_cast<std::ptrdiff_t>(y) * job.pic.nStride;
    // Handles all interlace passes itself, since the whole picture is in memory.
    png_read_image(job.png, job.rows);
    // Reads on to the end chunk, so a file cut off after its pixels still fails.
    png_read_end(job.png, nullptr);
    return true;
}

// State of one write, kept from BeginPng through the calls of WritePngRows to EndPng, which must
// run in that order.
struct WriteJob
{
    std::FILE* file;
    png_structp png;
    png_infop info;
    Shape shape;
    PngErrorText error;
};

// The header, and the transforms that take the library's rows to the file's.
bool BeginPng(WriteJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    const Shape& shape = job.shape;
    png_init_io(job.png, job.file);
    // PNG has no depths between 8 and 16, so a 12-bit picture is stored with 16 bits.
    const int depth = shape.bpc == 8 ? 8 : 16;
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height),
                 depth, shape.comp == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant;
    std::memset(&significant, 0, sizeof significant);
    const bool scaled = shape.bpc > 8 && shape.bpc < 16;
    if (scaled) {
        const auto bits = static_cast<png_byte>(shape.bpc);
        significant.red = significant.green = significant.blue = significant.gray = bits;
        png_set_sBIT(job.png, job.info, &significant);
    }
    png_write_info(job.png, job.info);
    // Moves samples to the top of the 16 bits and fills the low bits with their own high bits: at
    // 12 bits 0xABC becomes 0xABCA, and the full value 4095 becomes 65535.
    if (scaled)
        png_set_shift(job.png, &significant);
    if (depth == 16 && MachineIsLittleEndian())
        png_set_swap(job.png);
    png_set_bgr(job.png);
    return true;
}

// Appends the rows to those already written. libpng counts rows across calls, so bands must come
// top to bottom. The setjmp is renewed because the one in BeginPng ended with that function.
bool WritePngRows(WriteJob& job, const SBxPicBuf& rows)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    for (int y = 0; y < rows.nHeight; ++y)
        png_write_row(job.png, rows.pData + static_cast<std::ptrdiff_t>(y) * rows.nStride);
    return true;
}

// Finishes the compressed data and writes the end chunk, so it must follow the last row.
bool EndPng(WriteJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_write_end(job.png, nullptr);
    return true;
}

// Each call builds its own job on the stack, which is what lets one shared object serve several
// threads.
class Png final : public PictureFormat
{
public:
    const char* Name() const override { return "PNG"; }
    std::vector<std::string> Extensions() const override { return {".png"}; }
    bool Matches(const unsigned char* head, std::size_t n) const override
    {
        // The signature is 8 bytes long, so a shorter file cannot match; png_sig_cmp gives 0 for
        // equality.
        return n >= 8 && png_sig_cmp(head, 0, 8) == 0;
    }

    PictureInfo Describe(std::FILE* file, const std::string& path) const override
    {
        ReadJob job;
        const bool ok = Run(job, file, true);
        if (!ok)
            Fail(job, path);
        PictureInfo info;
        // Clamped so that a size above the int range cannot turn negative.
        info.width = static_cast<int>(std::min<png_uint_32>(job.width, 0x7fffffff));
        info.height = static_cast<int>(std::min<png_uint_32>(job.height, 0x7fffffff));
        // Without the alpha bit, RGB with alpha compares equal to RGB, and grey with alpha to
        // grey; a palette stays distinct from both.
        const int type = job.colorType & ~PNG_COLOR_MASK_ALPHA;
        // Counts samples as stored: RGB with alpha gives 4, grey with alpha 2 and a palette 1.
        info.components = (type == PNG_COLOR_TYPE_RGB ? 3 : 1) + ((job.colorType & PNG_COLOR_MASK_ALPHA) ? 1 : 0);
        info.bits = job.bitDepth;
        info.layout = job.palette ? "palette" : type == PNG_COLOR_TYPE_RGB ? "RGB" : "grey";
        if ((job.colorType & PNG_COLOR_MASK_ALPHA) != 0)
            info.layout += " + alpha";
        if (job.palette)
            info.change = "palette colours expanded to RGB";
        else if (job.lowDepth)
            info.change = "grey of fewer than 8 bits expanded to 8 bits";
        // A palette with transparency reads "palette colours expanded to RGB, transparency
        // dropped".
        if (job.alpha)
            info.change += std::string(info.change.empty() ? "" : ", ") + "transparency dropped";
        const int comp = job.palette || type == PNG_COLOR_TYPE_RGB ? 3 : 1;
        info.readAs = LibraryFormatName(comp, job.bitDepth == 16 ? 16 : 8);
        // This is the limit for reading by rectangles, so a picture larger than one block still
        // counts as readable here.
        const std::string sizeProblem = StreamSizeProblem(job.width, job.height);
        if (!sizeProblem.empty()) {
            info.readable = false;
            // The reason for refusal replaces the list of conversions, as none of them will take
            // place.
            info.change = sizeProblem;
            info.readAs.clear();
        }
        return info;
    }

    Picture Read(std::FILE* file, const std::string& path, std::vector<std::string>* notes) const override
    {
        ReadJob job;
        const bool ok = Run(job, file, false);
        Picture picture;
        // Done before the result is checked, so that a block left by a failed decode is freed when
        // Fail throws.
        picture.Buf() = job.pic;  // the picture now owns the block
        if (!ok)
            Fail(job, path);
        AddNotes(job, path, notes);
        return picture;
    }

    void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic,
               const WriteSettings& settings) const override
    {
        RequireWritable(path, ShapeOf(pic), settings);
        // The whole picture goes to the encoder as a single band.
        Encode(file, path, ShapeOf(pic), [&pic](const std::function<void(const SBxPicBuf&)>& write) { write(pic); });
    }

    void WriteMade(std::FILE* file, const std::string& path, const PictureMaker& maker,
                   const WriteSettings& settings) const override
    {
        RequireWritable(path, maker.shape, settings);
        Encode(file, path, maker.shape, [&maker, &settings](const std::function<void(const SBxPicBuf&)>& write) {
            WriteInBands(maker, settings, write);
        });
    }

    void RequireWritable(const std::string&, const Shape& shape, const WriteSettings&) const override
    {
        RequireGreyOrRgb8To16(shape, "PNG");
    }

    std::unique_ptr<RegionSource> OpenRegions(const std::string& path, const RegionSettings& settings,
                                              std::vector<std::string>* notes) const override
    {
        // Closed on every way out; once this returns, the rows come from the temporary file and
        // the PNG is no longer needed.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file) {
            // Saved first, because building the message may change errno.
            const int err = errno;
            throw Error("cannot open " + path + ": " + std::strerror(err));
        }
        ReadJob job;
        const bool ok = Run(job, file.get(), false, &settings, path.c_str());
        // Takes ownership before Fail can throw, so a half-filled copy is deleted. It is null if
        // decoding stopped before the copy was made.
        std::unique_ptr<RegionSource> raw(job.copy.raw);
        if (!ok)
            Fail(job, path);
        AddNotes(job, path, notes);
        return raw;
    }

private:
    // Runs the encoder over the rows that rows gives to its write, a band at a time.
    static void Encode(std::FILE* file, const std::string& path, const Shape& shape,
                       const std::function<void(const std::function<void(const SBxPicBuf&)>&)>& rows)
    {
        WriteJob job{};
        job.file = file;
        job.shape = shape;
        job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.error, OnPngError, OnPngWarning);
        if (job.png != nullptr)
            job.info = png_create_info_struct(job.png);
        // A destructor releases the libpng structures, because fail, the maker or the band code
        // may leave Encode by an exception.
        struct Destroy
        {
            WriteJob& job;
            ~Destroy()
            {
                png_destroy_write_struct(job.png != nullptr ? &job.png : nullptr,
                                         job.info != nullptr ? &job.info : nullptr);
            }
        } destroy{job};
        const auto fail = [&job, &path]() {
            throw Error("cannot write " + path + ": " + (job.error.text[0] ? job.error.text : "out of memory"));
        };
        if (job.png == nullptr || job.info == nullptr || !BeginPng(job))
            fail();
        // WritePngRows has already returned when fail throws, so the exception passes through the
        // code that supplies the bands and not through libpng.
        rows([&job, &fail](const SBxPicBuf& band) {
            if (!WritePngRows(job, band))
                fail();
        });
        if (!EndPng(job))
            fail();
    }

    static void AddNotes(const ReadJob& job, const std::string& path, std::vector<std::string>* notes)
    {
        if (notes == nullptr)
            return;
        if (job.palette)
            notes->push_back(path + ": palette colours expanded to RGB");
        if (job.lowDepth)
            notes->push_back(path + ": grey of fewer than 8 bits expanded to 8 bits");
        if (job.alpha)
            notes->push_back(path + ": transparency dropped");
    }

    static bool Run(ReadJob& job, std::FILE* file, bool headerOnly, const RegionSettings* settings = nullptr,
                    const char* path = nullptr)
    {
        // Zeroing gives null pointers, clear flags and empty messages, on which the cleanup below
        // and the tests in Fail rely even if nothing gets created.
        std::memset(&job, 0, sizeof job);
        job.file = file;
        job.headerOnly = headerOnly;
        job.copy.settings = settings;
        job.copy.path = path;
        CBxPicBufAPI::Init(job.pic);
        // libpng keeps the address of job.error, so the job must not move while png exists.
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.error, OnPngError, OnPngWarning);
        if (job.png != nullptr)
            job.info = png_create_info_struct(job.png);
        const bool ok = job.png != nullptr && job.info != nullptr && DecodePng(job);
        // Runs after success and failure alike; the sizes, flags and messages stay in the job for
        // Fail, AddNotes and Describe.
        png_destroy_read_struct(job.png != nullptr ? &job.png : nullptr, job.info != nullptr ? &job.info : nullptr,
                                nullptr);
        std::free(job.rows);
        job.rows = nullptr;
        return ok;
    }

    // Tests the causes from the most specific: size, then the temporary file, then a missing
    // libpng message, which is taken as lack of memory. What remains is reported as damage to the
    // PNG.
    [[noreturn]] static void Fail(const ReadJob& job, const std::string& path)
    {
        if (job.tooLarge)
            throw Error(path + ": " + (job.copy.settings != nullptr
                                           ? StreamSizeProblem(job.width, job.height)
                                           : PictureSizeProblem(job.width, job.height, job.readComp, job.readBytes)));
        if (job.copy.error[0] != '\0')
            throw Error(job.copy.error);
        if (job.error.text[0] == '\0')
            throw Error(path + ": out of memory");
        std::string where;
        // Rows count from 0 and passes from 1: pass 2 and row 40 in the job read " at row 40 of
        // pass 3 of 7". Decoding into memory does not track rows, so no place is given.
        if (job.copy.copying)
            where = " at row " + std::to_string(job.row) +
                    (job.passes > 1 ? " of pass " + std::to_string(job.pass + 1) + " of 7" : std::string());
        throw Error(path + ": damaged or truncated PNG" + where + " (" + std::string(job.error.text) + ")");
    }
};

}  // namespace

// The object is built on the first call, which the language makes safe across threads, and the
// reference stays valid until the program ends.
const PictureFormat& PngFormat()
{
    static const Png format;
    return format;
}

}  // namespace bxpic
