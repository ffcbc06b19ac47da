// JPEG through libjpeg(-turbo): 8-bit grey and YCbCr or RGB colour are read
// as Gray8 and Rgb8 (libjpeg-turbo delivers blue-first pixels directly);
// CMYK, YCCK and other colour spaces are refused. Gray8 and Rgb8 pictures
// are written at the quality asked for. The EXIF orientation is left alone:
// the pixels come as they are stored.
#include "formats/PictureFormat.h"
#include "formats/SampleOrder.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>

namespace bxpic {

namespace {

// libjpeg reports errors through error_exit, which must not return: it
// jumps back to the setjmp of the function that called the library. Only
// plain records live in the frames that the jump crosses.
struct JpegErrors
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->text);
    std::longjmp(errors->jump, 1);
}

// Missing or corrupt compressed data only gets a warning from libjpeg, which
// then fills the rest of the picture with grey (a file that ends early, one
// cut short and closed by an end marker, a bad code, a lost restart marker):
// here each is an error. Other warnings (stray bytes between markers, which
// cameras write, or an unknown header version) are passed over.
extern "C" void OnJpegMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        OnJpegError(cinfo);
        break;
    default:
        break;
    }
}

const char* SpaceName(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE: return "grey";
    case JCS_YCbCr: return "YCbCr";
    case JCS_RGB: return "RGB";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "an unknown colour space";
    }
}

struct ReadJob
{
    std::FILE* file;
    RowCopy copy;  // streaming: the rows go into a temporary file
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    bool headerOnly;
    bool refused;  // a colour space or depth bxpic does not read
    bool tooLarge;
    SBxPicBuf pic;
};

std::string SizeProblem(const ReadJob& job)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    return job.copy.settings != nullptr ? StreamSizeProblem(cinfo.image_width, cinfo.image_height)
                                   : PictureSizeProblem(cinfo.image_width, cinfo.image_height,
                                                        cinfo.num_components, 1);
}

// Decodes the rows in order into a new temporary file, job.copy.raw.
bool CopyRows(ReadJob& job, int comp)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    const Shape shape{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), comp, 8};
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(shape.RowBytes()), 1);
    try {
        job.copy.raw = new RawRows(shape, job.copy.settings->tempFolder, job.copy.path);
        job.copy.copying = true;
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, row, 1);
            job.copy.raw->Write(y, 0, row[0], static_cast<std::size_t>(shape.RowBytes()));
        }
    } catch (const std::exception& e) {
        std::snprintf(job.copy.error, sizeof job.copy.error, "%s", e.what());
        return false;
    }
    job.copy.copying = false;
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool DecodeJpeg(ReadJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.errors.jump))
        return false;
    jpeg_stdio_src(&cinfo, job.file);
    jpeg_read_header(&cinfo, TRUE);
    if (job.headerOnly)
        return true;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour = (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
                        cinfo.num_components == 3;
    if ((!grey && !colour) || cinfo.data_precision != 8) {
        job.refused = true;
        return false;
    }
    if (!SizeProblem(job).empty()) {
        job.tooLarge = true;
        return false;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // A progressive file keeps the coefficients of the whole picture while
    // it decodes (two bytes a sample), which no budget can avoid: streaming,
    // they may take up to 1 GiB (or the cache's share of the budget, if
    // larger), and a file that needs more is refused before they are
    // allocated.
    if (job.copy.settings != nullptr)
        cinfo.mem->max_memory_to_use = static_cast<long>(
            std::min<std::int64_t>(std::max<std::int64_t>(job.copy.settings->cacheBytes, std::int64_t(1) << 30), LONG_MAX));
    jpeg_start_decompress(&cinfo);
    if (job.copy.settings != nullptr)
        return CopyRows(job, grey ? 1 : 3);
    CBxPicBufAPI::ReinitHeap(job.pic, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                             grey ? 1 : 3, 8);
    if (job.pic.pData == nullptr) {
        std::snprintf(job.errors.text, sizeof job.errors.text, "out of memory");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = job.pic.pData + static_cast<std::ptrdiff_t>(cinfo.output_scanline) * job.pic.nStride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

struct WriteJob
{
    std::FILE* file;
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    Shape shape;
    int quality;
};

bool BeginJpeg(WriteJob& job)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    if (setjmp(job.errors.jump))
        return false;
    jpeg_stdio_dest(&cinfo, job.file);
    cinfo.image_width = static_cast<JDIMENSION>(job.shape.width);
    cinfo.image_height = static_cast<JDIMENSION>(job.shape.height);
    cinfo.input_components = job.shape.comp;
    cinfo.in_color_space = job.shape.comp == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    return true;
}

bool WriteJpegRows(WriteJob& job, const SBxPicBuf& rows)
{
    if (setjmp(job.errors.jump))
        return false;
    for (int y = 0; y < rows.nHeight; ++y) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(rows.pData + static_cast<std::ptrdiff_t>(y) * rows.nStride);
        jpeg_write_scanlines(&job.cinfo, &row, 1);
    }
    return true;
}

bool EndJpeg(WriteJob& job)
{
    if (setjmp(job.errors.jump))
        return false;
    jpeg_finish_compress(&job.cinfo);
    return true;
}

class Jpeg final : public PictureFormat
{
public:
    const char* Name() const override { return "JPEG"; }
    std::vector<std::string> Extensions() const override { return {".jpg", ".jpeg"}; }
    bool Matches(const unsigned char* head, std::size_t n) const override
    {
        return n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
    }

    PictureInfo Describe(std::FILE* file, const std::string& path) const override
    {
        ReadJob job;
        Run(job, file, path, true);
        PictureInfo info;
        info.width = static_cast<int>(job.cinfo.image_width);
        info.height = static_cast<int>(job.cinfo.image_height);
        info.components = job.cinfo.num_components;
        info.bits = job.cinfo.data_precision;
        info.layout = SpaceName(job.cinfo.jpeg_color_space);
        const bool grey = job.cinfo.jpeg_color_space == JCS_GRAYSCALE && info.components == 1;
        const bool colour = (job.cinfo.jpeg_color_space == JCS_YCbCr || job.cinfo.jpeg_color_space == JCS_RGB) &&
                            info.components == 3;
        if (info.bits != 8 || (!grey && !colour)) {
            info.readable = false;
            info.change = RefusalText(job);
        } else {
            info.change = StreamSizeProblem(info.width, info.height);
            info.readable = info.change.empty();
            if (info.readable)
                info.readAs = LibraryFormatName(info.components, 8);
        }
        jpeg_destroy_decompress(&job.cinfo);
        return info;
    }

    Picture Read(std::FILE* file, const std::string& path, std::vector<std::string>*) const override
    {
        ReadJob job;
        Picture picture = Run(job, file, path, false);
        jpeg_destroy_decompress(&job.cinfo);
        return picture;
    }

    void Write(std::FILE* file, const std::string& path, const SBxPicBuf& pic,
               const WriteSettings& settings) const override
    {
        RequireWritable(path, ShapeOf(pic), settings);
        Encode(file, path, ShapeOf(pic), settings,
               [&pic](const std::function<void(const SBxPicBuf&)>& write) { write(pic); });
    }

    void WriteMade(std::FILE* file, const std::string& path, const PictureMaker& maker,
                   const WriteSettings& settings) const override
    {
        RequireWritable(path, maker.shape, settings);
        Encode(file, path, maker.shape, settings,
               [&maker, &settings](const std::function<void(const SBxPicBuf&)>& write) {
                   WriteInBands(maker, settings, write);
               });
    }

    void RequireWritable(const std::string& path, const Shape& shape, const WriteSettings&) const override
    {
        if (shape.bpc != 8 || (shape.comp != 1 && shape.comp != 3))
            throw Error("cannot write a " + FormatName(ShapeRecord(shape)) + " picture as JPEG (8-bit grey or RGB only; " +
                        "write PNG or TIFF, or make it 8-bit with: bxpic convert IN OUT --bpc 8)");
        if (shape.width > JPEG_MAX_DIMENSION || shape.height > JPEG_MAX_DIMENSION)
            throw Error("cannot write " + path + ": JPEG holds at most " + std::to_string(JPEG_MAX_DIMENSION) +
                        " pixels a side");
    }

    std::unique_ptr<RegionSource> OpenRegions(const std::string& path, const RegionSettings& settings,
                                              std::vector<std::string>*) const override
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file) {
            const int err = errno;
            throw Error("cannot open " + path + ": " + std::strerror(err));
        }
        ReadJob job;
        Run(job, file.get(), path, false, &settings);
        jpeg_destroy_decompress(&job.cinfo);
        return std::unique_ptr<RegionSource>(job.copy.raw);
    }

private:
    static std::string RefusalText(const ReadJob& job)
    {
        if (job.cinfo.data_precision != 8)
            return "a JPEG of " + std::to_string(job.cinfo.data_precision) +
                   "-bit samples is not supported (8-bit grey and RGB only)";
        return std::string("a ") + SpaceName(job.cinfo.jpeg_color_space) + " JPEG of " +
               std::to_string(job.cinfo.num_components) +
               " components is not supported (8-bit grey and RGB only)";
    }

    static void Encode(std::FILE* file, const std::string& path, const Shape& shape, const WriteSettings& settings,
                       const std::function<void(const std::function<void(const SBxPicBuf&)>&)>& rows)
    {
        WriteJob job{};
        job.file = file;
        job.shape = shape;
        job.quality = settings.jpegQuality;
        job.cinfo.err = jpeg_std_error(&job.errors.mgr);
        job.errors.mgr.error_exit = OnJpegError;
        job.errors.mgr.emit_message = OnJpegMessage;
        jpeg_create_compress(&job.cinfo);
        struct Destroy
        {
            WriteJob& job;
            ~Destroy() { jpeg_destroy_compress(&job.cinfo); }
        } destroy{job};
        const auto fail = [&job, &path]() { throw Error("cannot write " + path + ": " + job.errors.text); };
        if (!BeginJpeg(job))
            fail();
        rows([&job, &fail](const SBxPicBuf& band) {
            if (!WriteJpegRows(job, band))
                fail();
        });
        if (!EndJpeg(job))
            fail();
    }

    // Decodes the file, or its header only, into job (or, streaming, into a
    // temporary file that job.copy.raw holds); on failure destroys the
    // decompressor and the temporary file and throws.
    static Picture Run(ReadJob& job, std::FILE* file, const std::string& path, bool headerOnly,
                       const RegionSettings* settings = nullptr)
    {
        std::memset(&job, 0, sizeof job);
        job.file = file;
        job.headerOnly = headerOnly;
        job.copy.settings = settings;
        job.copy.path = path.c_str();
        CBxPicBufAPI::Init(job.pic);
        job.cinfo.err = jpeg_std_error(&job.errors.mgr);
        job.errors.mgr.error_exit = OnJpegError;
        job.errors.mgr.emit_message = OnJpegMessage;
        jpeg_create_decompress(&job.cinfo);
        const bool ok = DecodeJpeg(job);
        Picture picture;
        picture.Buf() = job.pic;  // the picture now owns the block
        if (!ok) {
            const int code = job.errors.mgr.msg_code;
            const bool overBudget = job.copy.settings != nullptr && !job.copy.copying &&
                                    (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY);
            const std::string refusal =
                job.refused     ? RefusalText(job)
                : job.tooLarge  ? SizeProblem(job)
                : overBudget    ? "a progressive JPEG of " + SizeText(static_cast<int>(job.cinfo.image_width),
                                                                      static_cast<int>(job.cinfo.image_height)) +
                                   " needs more than 1 GiB to decode (its coefficients are held whole); give a --memory twice the size needed"
                                : std::string();
            const std::string where =
                job.copy.copying ? " at row " + std::to_string(job.cinfo.output_scanline) : std::string();
            jpeg_destroy_decompress(&job.cinfo);
            delete job.copy.raw;
            job.copy.raw = nullptr;
            if (!refusal.empty())
                throw Error(path + ": " + refusal);
            if (job.copy.error[0] != '\0')
                throw Error(job.copy.error);
            throw Error(path + ": damaged or truncated JPEG" + where + " (" + job.errors.text + ")");
        }
        return picture;
    }
};

}  // namespace

const PictureFormat& JpegFormat()
{
    static const Jpeg format;
    return format;
}

}  // namespace bxpic
