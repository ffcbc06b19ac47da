// JPEG through libjpeg(-turbo): 8-bit grey and YCbCr or RGB colour are read
// as Gray8 and Rgb8 (libjpeg-turbo delivers blue-first pixels directly);
// CMYK, YCCK and other colour spaces are refused. Gray8 and Rgb8 pictures
// are written at the quality asked for. The EXIF orientation is left alone:
// the pixels come as they are stored.
#include "formats/PictureFormat.h"

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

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
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    bool headerOnly;
    bool refused;  // a colour space or depth bxpic does not read
    bool tooLarge;
    SBxPicBuf pic;
};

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
    if (!PictureSizeProblem(cinfo.image_width, cinfo.image_height, grey ? 1 : 3, 1).empty()) {
        job.tooLarge = true;
        return false;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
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
    const SBxPicBuf* pic;
    int quality;
};

bool EncodeJpeg(WriteJob& job)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    if (setjmp(job.errors.jump))
        return false;
    const SBxPicBuf& pic = *job.pic;
    jpeg_stdio_dest(&cinfo, job.file);
    cinfo.image_width = static_cast<JDIMENSION>(pic.nWidth);
    cinfo.image_height = static_cast<JDIMENSION>(pic.nHeight);
    cinfo.input_components = pic.nComp;
    cinfo.in_color_space = pic.nComp == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(pic.pData + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * pic.nStride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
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
            info.change = PictureSizeProblem(info.width, info.height, info.components, 1);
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
        if (pic.nBpc != 8 || (pic.nComp != 1 && pic.nComp != 3))
            throw Error("cannot write a " + FormatName(pic) + " picture as JPEG (8-bit grey or RGB only; " +
                        "write PNG or TIFF, or make it 8-bit with: bxpic convert IN OUT --bpc 8)");
        if (pic.nWidth > JPEG_MAX_DIMENSION || pic.nHeight > JPEG_MAX_DIMENSION)
            throw Error("cannot write " + path + ": JPEG holds at most " + std::to_string(JPEG_MAX_DIMENSION) +
                        " pixels a side");
        WriteJob job;
        std::memset(&job, 0, sizeof job);
        job.file = file;
        job.pic = &pic;
        job.quality = settings.jpegQuality;
        job.cinfo.err = jpeg_std_error(&job.errors.mgr);
        job.errors.mgr.error_exit = OnJpegError;
        job.errors.mgr.emit_message = OnJpegMessage;
        jpeg_create_compress(&job.cinfo);
        const bool ok = EncodeJpeg(job);
        jpeg_destroy_compress(&job.cinfo);
        if (!ok)
            throw Error("cannot write " + path + ": " + job.errors.text);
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

    // Decodes the file, or its header only, into job; on failure destroys
    // the decompressor and throws.
    static Picture Run(ReadJob& job, std::FILE* file, const std::string& path, bool headerOnly)
    {
        std::memset(&job, 0, sizeof job);
        job.file = file;
        job.headerOnly = headerOnly;
        CBxPicBufAPI::Init(job.pic);
        job.cinfo.err = jpeg_std_error(&job.errors.mgr);
        job.errors.mgr.error_exit = OnJpegError;
        job.errors.mgr.emit_message = OnJpegMessage;
        jpeg_create_decompress(&job.cinfo);
        const bool ok = DecodeJpeg(job);
        Picture picture;
        picture.Buf() = job.pic;  // the picture now owns the block
        if (!ok) {
            const std::string refusal =
                job.refused    ? RefusalText(job)
                : job.tooLarge ? PictureSizeProblem(job.cinfo.image_width, job.cinfo.image_height,
                                                    job.cinfo.num_components, 1)
                               : std::string();
            jpeg_destroy_decompress(&job.cinfo);
            if (!refusal.empty())
                throw Error(path + ": " + refusal);
            throw Error(path + ": damaged or truncated JPEG (" + job.errors.text + ")");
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
