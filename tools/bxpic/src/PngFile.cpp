/*
 * Decodes and encodes PNG through libpng, with the resources of each run gathered in a job record.
 * ReadPng and SavePng open the file, create the libpng structs and fill the job; DecodePng and
 * EncodePng do the work that may jump and return false on failure. Control then comes back to the
 * caller, which releases everything in one place and only afterwards throws Error. The order
 * matters: no C++ exception is thrown while libpng structs are alive, and no jump passes an object
 * with a destructor.
 */
#include "PngFile.h"

#include "OutputFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace bxpic {

// libpng reports errors by a long jump back to the setjmp of the function
// that called it. Only plain records live in the frames that the jump
// crosses: every resource sits in a job record that the caller cleans up.

namespace {

// Receives libpng's message. It is part of the job, so the text is still there after the jump and
// after the structs are destroyed.
struct PngErrorText
{
    char text[200];
};

// libpng requires that its error handler does not return, hence the jump. The message is copied
// first, cut to 199 characters if longer.
extern "C" void OnPngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// Looks at the lowest-addressed byte of the value 1: it is 1 when the low byte comes first, 0
// otherwise.
bool MachineIsLittleEndian()
{
    const unsigned short one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Everything one decode acquires or finds out. ReadPng clears it with memset, so it must stay free
// of members with constructors, and a null pointer or false flag means that the step was not
// reached.
struct ReadJob
{
    std::FILE* file;
    png_structp png;
    png_infop info;
    // One pointer per picture row, from malloc; ReadPng frees it whether or not decoding
    // succeeded.
    png_bytep* rows;
    SBxPicBuf pic;
    PngErrorText error;
    // Kept apart from error because the size limit has a message of its own. The three flags below
    // record conversions and become notes after a successful read.
    bool tooLarge;
    bool palette;
    bool lowDepth;
    bool alpha;
};

// Decodes the whole file into job.pic. Returns false with job.error set, or
// with job.tooLarge, when the file cannot be decoded.
bool DecodePng(ReadJob& job)
{
    // A libpng error in any later call lands here a second time with a nonzero value. Nothing but
    // the return follows, because locals changed since the setjmp could hold indeterminate values.
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_init_io(job.png, job.file);
    // ReadPng has already consumed the 8 signature bytes; without this libpng would look for them
    // again at the current position.
    png_set_sig_bytes(job.png, 8);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    const int colorType = png_get_color_type(job.png, job.info);
    const int bitDepth = png_get_bit_depth(job.png, job.info);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(job.png);
        job.palette = true;
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(job.png);
        job.lowDepth = true;
    }
    // Transparency may be an alpha channel or a tRNS chunk, which palette expansion turns into
    // alpha. Stripping covers both and leaves 1 or 3 channels.
    if ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0) {
        png_set_strip_alpha(job.png);
        job.alpha = true;
    }
    // PNG words are big-endian. The depth from the header is enough to test, since the expansions
    // above only produce 8-bit samples.
    if (bitDepth == 16 && MachineIsLittleEndian())
        png_set_swap(job.png);
    png_set_bgr(job.png);
    // The returned pass count is not needed, because png_read_image runs all the passes of an
    // interlaced file itself.
    png_set_interlace_handling(job.png);
    // From here the getters describe the rows after the conversions, so the channels and depth
    // must be read again below.
    png_read_update_info(job.png, job.info);

    const int channels = png_get_channels(job.png, job.info);
    const int depth = png_get_bit_depth(job.png, job.info);
    // Computed in 64 bits: 40000 by 20000 in 16-bit RGB has rows of 240000 bytes and a total of
    // 4800000000, which is refused before anything is allocated.
    const long long rowBytes = static_cast<long long>(width) * channels * (depth / 8);
    if (rowBytes > kMaxPictureBytes || rowBytes * height > kMaxPictureBytes) {
        job.tooLarge = true;
        return false;
    }
    // The block is laid out for exactly these bytes per row, so a row that libpng would make
    // longer must not reach png_read_image.
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) ||
        png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(rowBytes)) {
        std::snprintf(job.error.text, sizeof job.error.text, "unexpected layout after decoding");
        return false;
    }

    // The size check above keeps width and height within int, so the casts preserve their values.
    CBxPicBufAPI::ReinitHeap(job.pic, static_cast<int>(width), static_cast<int>(height), channels, depth);
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (job.pic.pData == nullptr || job.rows == nullptr) {
        std::snprintf(job.error.text, sizeof job.error.text, "out of memory");
        return false;
    }
    // Row starts follow the block's own nStride, not rowBytes, so the two need not be equal.
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = job.pic.pData + static_cast<std::ptrdiff_t>(y) * job.pic.nStride;
    png_read_image(job.png, job.rows);
    // Reads on to the end chunk, so a file cut off after its pixel data still fails.
    png_read_end(job.png, nullptr);
    return true;
}

// The counterpart of ReadJob for writing. The stream belongs to the OutputFile and the pixels to
// the caller; only the libpng structs are released through this record.
struct WriteJob
{
    std::FILE* file;
    png_structp png;
    png_infop info;
    const SBxPicBuf* pic;
    PngErrorText error;
};

bool EncodePng(WriteJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    const SBxPicBuf& pic = *job.pic;
    png_init_io(job.png, job.file);
    // PNG has no depths between 8 and 16, so 9 to 15 bits go into 16-bit samples.
    const int depth = pic.nBpc == 8 ? 8 : 16;
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(pic.nWidth), static_cast<png_uint_32>(pic.nHeight),
                 depth, pic.nComp == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant;
    std::memset(&significant, 0, sizeof significant);
    const bool scaled = pic.nBpc > 8 && pic.nBpc < 16;
    if (scaled) {
        const auto bits = static_cast<png_byte>(pic.nBpc);
        significant.red = significant.green = significant.blue = significant.gray = bits;
        png_set_sBIT(job.png, job.info, &significant);
    }
    png_write_info(job.png, job.info);
    // The shift scales samples to the full range by repeating their top bits: at 12 bits 0xABC
    // becomes 0xABCA and 4095 becomes 65535.
    if (scaled)
        png_set_shift(job.png, &significant);
    if (depth == 16 && MachineIsLittleEndian())
        png_set_swap(job.png);
    png_set_bgr(job.png);
    for (int y = 0; y < pic.nHeight; ++y)
        png_write_row(job.png, pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride);
    png_write_end(job.png, nullptr);
    return true;
}

}  // namespace

Picture ReadPng(const std::string& path, std::vector<std::string>* notes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        const int err = errno;
        throw Error("cannot open " + path + ": " + std::strerror(err));
    }
    unsigned char signature[8];
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    // A file shorter than the signature is rejected by the count, before the unfilled bytes could
    // be compared.
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        const bool readError = std::ferror(file) != 0;
        // Saved before fclose, which may set errno itself.
        const int err = errno;
        std::fclose(file);
        if (readError)
            throw Error("cannot read " + path + ": " + std::strerror(err));
        throw Error(path + " is not a PNG file");
    }

    ReadJob job;
    std::memset(&job, 0, sizeof job);
    job.file = file;
    CBxPicBufAPI::Init(job.pic);
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.error, OnPngError, OnPngWarning);
    if (job.png != nullptr)
        job.info = png_create_info_struct(job.png);
    // The tests run left to right, so DecodePng never sees a job that lacks one of its structs.
    const bool ok = job.png != nullptr && job.info != nullptr && DecodePng(job);
    png_destroy_read_struct(job.png != nullptr ? &job.png : nullptr, job.info != nullptr ? &job.info : nullptr,
                            nullptr);
    std::free(job.rows);
    std::fclose(file);

    // Ownership passes before the result is checked: when decoding failed after the allocation,
    // the throw below destroys picture and with it the block.
    Picture picture;
    picture.Buf() = job.pic;  // the picture now owns the block
    if (!ok) {
        if (job.tooLarge)
            throw Error(path + ": the picture is too large (at most 2 GiB of pixels)");
        // No text means that nothing was reported through OnPngError, as when a struct could not
        // be created.
        if (job.error.text[0] == '\0')
            throw Error(path + ": out of memory");
        throw Error(path + ": damaged or truncated PNG (" + job.error.text + ")");
    }
    if (notes != nullptr) {
        if (job.palette)
            notes->push_back(path + ": palette colours expanded to RGB");
        if (job.lowDepth)
            notes->push_back(path + ": grey of fewer than 8 bits expanded to 8 bits");
        if (job.alpha)
            notes->push_back(path + ": transparency dropped");
    }
    return picture;
}

Picture LoadPng(const std::string& path)
{
    std::vector<std::string> notes;
    Picture picture = ReadPng(path, &notes);
    for (const std::string& note : notes)
        std::cerr << "bxpic: note: " << note << '\n';
    return picture;
}

void SavePng(const std::string& path, const SBxPicBuf& pic)
{
    // EncodePng treats every component count but 1 as RGB and every depth but 8 as 16-bit, so
    // other formats must be stopped here.
    const bool supported = (pic.nComp == 1 || pic.nComp == 3) && pic.nBpc >= 8 && pic.nBpc <= 16;
    if (!supported)
        throw Error("cannot write a " + FormatName(pic) + " picture as PNG (8 to 16 bits, grey or RGB)");
    if (pic.pData == nullptr || pic.nWidth <= 0 || pic.nHeight <= 0)
        throw Error("cannot write " + path + ": the picture is empty");

    OutputFile out(path);
    WriteJob job;
    std::memset(&job, 0, sizeof job);
    job.file = out.Stream();
    job.pic = &pic;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.error, OnPngError, OnPngWarning);
    if (job.png != nullptr)
        job.info = png_create_info_struct(job.png);
    const bool ok = job.png != nullptr && job.info != nullptr && EncodePng(job);
    png_destroy_write_struct(job.png != nullptr ? &job.png : nullptr, job.info != nullptr ? &job.info : nullptr);
    if (!ok)
        throw Error("cannot write " + path + ": " + (job.error.text[0] ? job.error.text : "out of memory"));
    // Reached only after a complete encode; on failure the throw above destroys out without a
    // commit.
    out.Commit();
}

}  // namespace bxpic
