/*
 * Picks the picture format for a path and hands the work to it. Inputs go through OpenInput, which
 * matches the first bytes against each format and gives back a rewound stream; outputs go through
 * FormatForOutput, which looks only at the extension. The saving functions settle the format
 * before they create an OutputFile and commit last, so an exception on the way leaves the target
 * untouched. WriteInBands has a maker fill one reused band at a time and passes each band on in
 * order, top to bottom. The size checks return a message, or an empty string when the size is
 * acceptable.
 */
#include "PictureFiles.h"

#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

namespace bxpic {

namespace {

// The extension of the last part of path, lower case with its dot, or "".
std::string LowerExtension(const std::string& path)
{
    // Only the last path component counts, so the dot in "a.b/scan" is not taken for the start of
    // an extension.
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string::size_type dot = name.rfind('.');
    // A name whose only dot comes first, such as ".png", is a hidden file without an extension.
    // "scan.old.PNG" gives ".png".
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

struct FileCloser
{
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens path and finds its format from its first bytes; the stream is left
// at the start of the file.
FilePtr OpenInput(const std::string& path, const PictureFormat** format)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        // errno is saved first because building the message may change it.
        const int err = errno;
        throw Error("cannot open " + path + ": " + std::strerror(err));
    }
    unsigned char head[16];
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    if (std::ferror(file.get())) {
        const int err = errno;
        throw Error("cannot read " + path + ": " + std::strerror(err));
    }
    *format = nullptr;
    // A file under 8 bytes is of no known kind. The loop does not stop at a match, so if two
    // formats matched, the later one in PictureFormats would win.
    for (const PictureFormat* f : PictureFormats())
        if (got >= 8 && f->Matches(head, got))
            *format = f;
    if (*format == nullptr)
        throw Error(path + " is not a picture file of a kind bxpic reads (" + KindsText() + ")");
    // The check above consumed up to 16 bytes, and the format's reader expects the whole file.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        const int err = errno;
        throw Error("cannot read " + path + ": " + std::strerror(err));
    }
    return file;
}

}  // namespace

const std::vector<const PictureFormat*>& PictureFormats()
{
    // Built once, on the first call. The list holds addresses, and its order decides the order in
    // KindsText.
    static const std::vector<const PictureFormat*> formats = {&PngFormat(), &JpegFormat(), &TiffFormat()};
    return formats;
}

std::string KindsText()
{
    std::string text;
    const auto& formats = PictureFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // With three formats, the second is preceded by ", " and the last by " or ".
        if (i > 0)
            text += i + 1 == formats.size() ? " or " : ", ";
        text += formats[i]->Name();
        text += " (";
        const std::vector<std::string> exts = formats[i]->Extensions();
        for (std::size_t k = 0; k < exts.size(); ++k)
            text += (k > 0 ? ", " : "") + exts[k];
        text += ")";
    }
    return text;
}

const PictureFormat& FormatForOutput(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    // The comparison is exact against a lower-case extension with its dot, so Extensions must list
    // its entries in that form.
    for (const PictureFormat* f : PictureFormats())
        for (const std::string& e : f->Extensions())
            if (ext == e)
                return *f;
    if (ext.empty())
        throw UsageError("the output " + path + " has no extension to say its kind; use " + KindsText());
    throw UsageError("the output " + path + " has the extension " + ext + ", which names no kind bxpic writes; use " +
                     KindsText());
}

Picture ReadPicture(const std::string& path, std::vector<std::string>* notes)
{
    const PictureFormat* format = nullptr;
    // OpenInput throws rather than return with a null format, so format can be used unchecked
    // below.
    FilePtr file = OpenInput(path, &format);
    return format->Read(file.get(), path, notes);
}

Picture LoadPicture(const std::string& path)
{
    std::vector<std::string> notes;
    Picture picture = ReadPicture(path, &notes);
    // Reached only when the read succeeded; after an exception no notes are printed. Each line is
    // joined before it is inserted, so it goes out in one piece.
    for (const std::string& note : notes)
        std::cerr << "bxpic: note: " + note + "\n" << std::flush;
    return picture;
}

FileDescription DescribePicture(const std::string& path)
{
    const PictureFormat* format = nullptr;
    FilePtr file = OpenInput(path, &format);
    return FileDescription{format, format->Describe(file.get(), path)};
}

void SavePicture(const std::string& path, const SBxPicBuf& pic, const WriteSettings& settings)
{
    const PictureFormat& format = FormatForOutput(path);
    // Checked before the OutputFile exists, so an empty picture creates no temporary file.
    if (pic.pData == nullptr || pic.nWidth <= 0 || pic.nHeight <= 0)
        throw Error("cannot write " + path + ": the picture is empty");
    OutputFile out(path);
    format.Write(out.Stream(), path, pic, settings);
    // Must come last: if Write throws, the destructor of out removes the temporary file.
    out.Commit();
}

void SaveMade(const std::string& path, const PictureMaker& maker, const WriteSettings& settings)
{
    const PictureFormat& format = FormatForOutput(path);
    // Runs ahead of OutputFile and of the maker, so a refusal here costs neither a temporary file
    // nor any pixels.
    format.RequireWritable(path, maker.shape, settings);
    OutputFile out(path);
    format.WriteMade(out.Stream(), path, maker, settings);
    out.Commit();
}

std::unique_ptr<RegionSource> OpenPictureRegions(const std::string& path, const RegionSettings& settings,
                                                 std::vector<std::string>* notes)
{
    const PictureFormat* format = nullptr;
    // Called only to find the format; the returned stream is closed at the end of this statement,
    // and OpenRegions works from the path.
    OpenInput(path, &format);
    return format->OpenRegions(path, settings, notes);
}

void WriteInBands(const PictureMaker& maker, const WriteSettings& settings,
                  const std::function<void(const SBxPicBuf& band)>& write)
{
    const Shape& shape = maker.shape;
    // At least one row, whatever bandRows says, and no more than the picture has, so the band
    // buffer is not larger than needed.
    const int rows = std::max(1, std::min(settings.bandRows, shape.height));
    // The pieces of a band: as wide as a tile, so that several threads share
    // even a narrow band.
    const int pieceWidth = std::max(16, settings.tileWidth);
    // Rounds up, in long long so that the sum cannot overflow: width 600 with pieces of 256 gives
    // 855 / 256 = 3 pieces, of 256, 256 and 88 columns.
    const int pieces = static_cast<int>((static_cast<long long>(shape.width) + pieceWidth - 1) / pieceWidth);
    // This one block serves every band, so write must finish with the pixels before it returns.
    Picture band(shape.width, rows, shape.comp, static_cast<int>(shape.bpc));
    const std::int64_t bands = (static_cast<std::int64_t>(shape.height) + rows - 1) / rows;
    for (std::int64_t b = 0; b < bands; ++b) {
        const int top = static_cast<int>(b * rows);
        const int height = std::min(rows, shape.height - top);
        const auto makePiece = [&](int i) {
            const int left = i * pieceWidth;
            const int width = std::min(pieceWidth, shape.width - left);
            // A view into the band, not a copy. Pieces cover separate columns, so threads never
            // write the same pixels. The rectangle given to make is in picture coordinates, while
            // the part starts at the band's row 0.
            SBxPicBuf part = SubRecord(band.Buf(), left, 0, width, height);
            maker.make(CBxRect<int>(left, top, left + width, top + height), part);
        };
        // ForEach returns only after every piece is done, so write sees a full band. With a pool,
        // make must bear calls from several threads at once.
        if (settings.pool != nullptr)
            settings.pool->ForEach(pieces, makePiece);
        else
            for (int i = 0; i < pieces; ++i)
                makePiece(i);
        // The last band may be shorter: 1000 rows in bands of 256 make 4 bands, the last with 232
        // rows.
        write(SubRecord(band.Buf(), 0, 0, shape.width, height));
        if (settings.progress)
            settings.progress(b + 1, bands);
    }
}

std::string StreamSizeProblem(long long width, long long height)
{
    if (width <= 0 || height <= 0)
        return "the picture has no pixels";
    // Only the sides are limited here; PictureSizeProblem also limits the total bytes.
    if (width > kMaxSide || height > kMaxSide)
        return "the picture is too large (at most " + std::to_string(kMaxSide) + " pixels a side)";
    return std::string();
}

std::string PictureSizeProblem(long long width, long long height, int comp, int bytesPerSample)
{
    if (width <= 0 || height <= 0)
        return "the picture has no pixels";
    const long long row = width * comp * bytesPerSample;
    // The order matters: row * height is computed only once both factors are known to be small
    // enough not to overflow. 30000x30000 with 3 one-byte components is 2,700,000,000 bytes and is
    // refused.
    if (width > kMaxSide || height > kMaxSide || row > kMaxPictureBytes || row * height > kMaxPictureBytes)
        return "the picture is too large (at most 2 GiB of pixels)";
    return std::string();
}

}  // namespace bxpic
