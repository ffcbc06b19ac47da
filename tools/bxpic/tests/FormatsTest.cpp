// The picture formats, called directly: round trips of every format each
// kind holds, TIFF layouts and JPEG colour spaces written by the libraries
// themselves, and every refusal with its message.
#include "FormatFiles.h"
#include "PictureFiles.h"
#include "Pool.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using bxpictest::ScratchDir;

namespace {

// Pseudo-random bytes, the same on every run.
std::vector<unsigned char> Noise(std::size_t n, unsigned int seed)
{
    // A linear congruential generator: the unsigned multiplication wraps modulo 2^32 by
    // definition, so a given seed gives the same bytes on each machine with a 32-bit int.
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 23 to 30 of the state, the cast dropping bit 31. The low bits of such a
        // generator repeat after short periods (bit 0 just alternates), so they would make poor
        // noise.
        b = static_cast<unsigned char>(seed >> 23);
    }
    return bytes;
}

// Compares byte size, components and depth before the samples. The size test has to stand ahead of
// memcmp, which would otherwise read past the shorter buffer; && stops at the first difference.
bool SamePixels(const bxpic::Picture& a, const bxpic::Picture& b)
{
    return a.Buf().nSize == b.Buf().nSize && a.Comp() == b.Comp() && a.Bpc() == b.Bpc() &&
           std::memcmp(a.Buf().pData, b.Buf().pData, static_cast<std::size_t>(a.Buf().nSize)) == 0;
}

// The message of the Error that fn throws, or "" when it throws none.
template <class Fn>
std::string ErrorOf(Fn fn)
{
    // Only bxpic::Error is turned into text. Any other exception passes through and fails the
    // calling test, so a wrong exception type is not mistaken for a refusal.
    try {
        fn();
    } catch (const bxpic::Error& e) {
        return e.what();
    }
    return std::string();
}

// The samples as a file holds them (red first) turned into the library's
// picture (blue first).
std::vector<unsigned char> BlueFirst(std::vector<unsigned char> samples, int comp, int bytes)
{
    // Swaps the first and third sample of each pixel byte by byte, which keeps the byte order
    // inside a sample. With bytes = 2 a pixel takes bytes 0 to 5: 0 and 1 trade places with 4 and
    // 5, while green in 2 and 3 stays. Grey passes through unchanged.
    if (comp == 3)
        for (std::size_t p = 0; p + 3 * bytes <= samples.size(); p += 3 * static_cast<std::size_t>(bytes))
            for (int k = 0; k < bytes; ++k)
                std::swap(samples[p + static_cast<std::size_t>(k)], samples[p + 2 * static_cast<std::size_t>(bytes) + static_cast<std::size_t>(k)]);
    return samples;
}

}  // namespace

// ---- Round trips -----------------------------------------------------------

TEST(FormatRoundTrip, PngAndTiffKeepEveryFormatExactly)
{
    ScratchDir dir;
    // TIFF with each lossless compression, in tiles that reach past the
    // picture's edges.
    const bxpic::TiffCompression lossless[] = {bxpic::TiffCompression::kDeflate, bxpic::TiffCompression::kNone,
                                               bxpic::TiffCompression::kLzw, bxpic::TiffCompression::kZstd};
    for (const char* ext : {".png", ".tif"}) {
        for (int comp : {1, 3}) {
            for (int bpc : {8, 16}) {
                for (const bxpic::TiffCompression compression : lossless) {
                    // The compression is a TIFF setting, so PNG runs once, on the kDeflate pass.
                    // The std::string makes this a comparison of text; two char pointers would be
                    // compared by address.
                    if (ext == std::string(".png") && compression != bxpic::TiffCompression::kDeflate)
                        continue;
                    // 29 x 17 is a multiple of neither tile side. With the 16 x 32 tiles set
                    // below, two tiles side by side cover 32 x 32, so both the right and the
                    // bottom edge need padding.
                    bxpic::Picture pic(29, 17, comp, bpc);
                    const std::vector<unsigned char> noise = Noise(static_cast<std::size_t>(pic.Buf().nSize), 7u + comp + bpc);
                    std::memcpy(pic.Buf().pData, noise.data(), noise.size());
                    // Components, depth, compression and extension all go into the name, so no
                    // pass reads back a file that another pass left.
                    const std::string path = dir / ("p" + std::to_string(comp) + "_" + std::to_string(bpc) + "_" +
                                                    std::to_string(static_cast<int>(compression)) + ext);
                    bxpic::WriteSettings settings;
                    settings.compression = compression;
                    settings.tileWidth = 16;
                    settings.tileHeight = 32;
                    bxpic::SavePicture(path, pic.Buf(), settings);
                    const bxpic::Picture back = bxpic::ReadPicture(path, nullptr);
                    EXPECT_TRUE(SamePixels(back, pic)) << path;
                    EXPECT_STREQ(bxpic::DescribePicture(path).format->Name(), ext == std::string(".png") ? "PNG" : "TIFF");
                }
            }
        }
    }
    // JPEG tiles hold 8-bit pictures only.
    bxpic::WriteSettings jpegTiles;
    jpegTiles.compression = bxpic::TiffCompression::kJpeg;
    // Besides throwing, the refusal must leave no file behind, which the next line checks.
    EXPECT_THROW(bxpic::SavePicture(dir / "deep.tif", bxpic::Picture(4, 4, 1, 16).Buf(), jpegTiles), bxpic::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "deep.tif"));
    // Twelve significant bits are written as 16-bit samples with the top bits repeated below.
    bxpic::Picture deep(3, 1, 1, 12);
    const std::uint16_t words[3] = {0, 4095, 0x0800};
    // A 12-bit sample takes a 16-bit word in the machine's byte order, so the three samples fill
    // six bytes.
    std::memcpy(deep.Buf().pData, words, sizeof words);
    bxpic::SavePicture(dir / "deep.tiff", deep.Buf());
    const bxpic::Picture back = bxpic::ReadPicture(dir / "deep.tiff", nullptr);
    std::uint16_t read[3];
    std::memcpy(read, back.Buf().pData, sizeof read);
    EXPECT_EQ(back.Bpc(), 16u);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 65535);
    // 0x0800 shifted up by four is 0x8000, and its own top four bits, 0x8, fill the gap below:
    // 0x8008. By the same rule 4095 gives 0xfff0 + 0xf = 65535, so full white stays full white,
    // where a plain shift would stop at 65520.
    EXPECT_EQ(read[2], 0x8008);
}

// Quality is checked from two sides: the fine files must come back close to the original, and the
// coarse ones, made from the same pixels, must be smaller. Without the second check a writer that
// ignored the setting would pass.
TEST(FormatRoundTrip, JpegStaysWithinItsErrorAndHonoursTheQuality)
{
    ScratchDir dir;
    for (int comp : {1, 3}) {
        // Smooth content, as photographs are: gradients and a slow wave.
        bxpic::Picture pic(64, 48, comp, 8);
        // The values stay inside a byte, so the cast never wraps: at most 20 + 63 + 47 + 60 + 20 =
        // 210, and at least 20 - 20 = 0. A wrap would put a hard edge into the picture, which JPEG
        // reproduces far less closely than a smooth slope.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < comp; ++c)
                    pic.Row(y)[x * comp + c] =
                        static_cast<unsigned char>(20 + x + y + 30 * c + static_cast<int>(20 * std::sin((x + y) / 9.0)));
        bxpic::WriteSettings fine, coarse;
        fine.jpegQuality = 95;
        coarse.jpegQuality = 20;
        bxpic::SavePicture(dir / "fine.jpg", pic.Buf(), fine);
        // The upper-case extension has to select JPEG just as .jpg does.
        bxpic::SavePicture(dir / "coarse.JPEG", pic.Buf(), coarse);
        // JPEG tiles of a TIFF (each tile a whole JPEG stream) likewise.
        fine.compression = coarse.compression = bxpic::TiffCompression::kJpeg;
        bxpic::SavePicture(dir / "fine.tif", pic.Buf(), fine);
        bxpic::SavePicture(dir / "coarse.tif", pic.Buf(), coarse);
        for (const char* name : {"fine.jpg", "fine.tif"}) {
            const bxpic::Picture back = bxpic::ReadPicture(dir / name, nullptr);
            // These two are ASSERTs because the loop below uses one index for both buffers; a
            // smaller picture read back would be overrun.
            ASSERT_EQ(back.Comp(), comp);
            ASSERT_EQ(back.Buf().nSize, pic.Buf().nSize);
            long long sum = 0;
            int worst = 0;
            for (int i = 0; i < pic.Buf().nSize; ++i) {
                const int d = std::abs(back.Buf().pData[i] - pic.Buf().pData[i]);
                sum += d;
                worst = std::max(worst, d);
            }
            // Two limits, as either alone can miss something: the worst sample catches a single
            // bad block, the mean catches a slight shift of the whole picture, such as a wrong
            // colour conversion.
            EXPECT_LE(worst, 6) << comp << " " << name;
            EXPECT_LE(static_cast<double>(sum) / pic.Buf().nSize, 1.0) << comp << " " << name;
        }
        EXPECT_LT(bxpictest::ReadAll(dir / "coarse.JPEG").size(), bxpictest::ReadAll(dir / "fine.jpg").size());
        EXPECT_LT(bxpictest::ReadAll(dir / "coarse.tif").size(), bxpictest::ReadAll(dir / "fine.tif").size());
    }
}

// ---- Reading what the libraries write --------------------------------------

TEST(TiffReading, StripsTilesCompressionsAndByteOrders)
{
    ScratchDir dir;
    using bxpictest::TiffLayout;
    // The entries fill TiffLayout by position: width, height, samples, bits, photometric,
    // compression, planar, format, extra, tiled, bigEndian, bigTiff, tileSide, predictor. A field
    // added anywhere but at the end of that struct shifts the meaning of these lists. At 37 x 21
    // the default tiles of 16 make a grid of 3 x 2 with padding at both edges, and strips of 3
    // rows make 7 strips.
    const TiffLayout layouts[] = {
        {37, 21, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
        {37, 21, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW},
        {37, 21, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0,
         true, true},
        {37, 21, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_DEFLATE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, true},
        {37, 21, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, false, true},
        // BigTIFF, little-endian.
        {37, 21, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, false,
         false, true},
        // Tiles that reach past the picture's bottom and right, predicted, and
        // one tile far larger than the picture.
        {37, 21, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, true, false,
         false, 32, PREDICTOR_HORIZONTAL},
        {10, 7, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0,
         true, false, false, 256},
        // Any other lossless scheme libtiff decodes.
        {37, 21, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS},
        {37, 21, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ZSTD, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, true},
    };
    int n = 0;
    for (const TiffLayout& l : layouts) {
        const std::string path = dir / ("t" + std::to_string(n++) + ".tif");
        const int bytes = l.bits / 8;
        // n has already been raised in the path above, so t0.tif is filled from seed 1, t1.tif
        // from seed 2 and so on; each layout gets its own noise.
        const std::vector<unsigned char> samples =
            Noise(static_cast<std::size_t>(l.width * l.height * l.samples * bytes), static_cast<unsigned int>(n));
        bxpictest::WriteRawTiff(path, l, samples);
        const bxpic::Picture pic = bxpic::ReadPicture(path, nullptr);
        ASSERT_EQ(pic.Width(), l.width) << path;
        ASSERT_EQ(pic.Comp(), l.samples) << path;
        ASSERT_EQ(pic.Bpc(), l.bits) << path;
        // The samples are in the machine's byte order for big-endian files too, since libtiff
        // swaps 16-bit samples when writing and again when reading. One expectation therefore
        // serves both byte orders.
        const std::vector<unsigned char> want = BlueFirst(samples, l.samples, bytes);
        // Equal sizes also mean that rows lie without padding: 37 RGB pixels of 8 bits take 111
        // bytes, not 112. The memcmp below relies on it.
        ASSERT_EQ(static_cast<std::size_t>(pic.Buf().nSize), want.size()) << path;
        EXPECT_EQ(std::memcmp(pic.Buf().pData, want.data(), want.size()), 0) << path;
        EXPECT_TRUE(bxpic::DescribePicture(path).info.readable) << path;
    }
}

// Each layout is one that libtiff can describe but the host does not take. The error from reading
// and the description must carry the same phrase, so that a user learns the same reason from both.
TEST(TiffReading, OtherLayoutsAreRefusedSayingWhatTheyAre)
{
    ScratchDir dir;
    using bxpictest::TiffLayout;
    // The message is only the part that names the layout; the sentence about what bxpic does read
    // is common to all cases and checked separately below.
    const struct
    {
        TiffLayout layout;
        const char* message;
    } cases[] = {
        {{8, 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE}, "each colour in its own plane"},
        {{8, 4, 1, 32, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP},
         "32-bit floating-point samples"},
        {{8, 4, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 1},
         "1 extra channel (alpha)"},
        {{8, 4, 1, 8, PHOTOMETRIC_MINISWHITE}, "grey with white as 0"},
        {{8, 4, 4, 8, PHOTOMETRIC_SEPARATED}, "CMYK with 4 samples"},
        // A scheme this libtiff has no codec for.
        {{8, 4, 1, 8, PHOTOMETRIC_MINISBLACK, 50002}, "compressed with scheme 50002"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "refused.tif";
        const TiffLayout& l = c.layout;
        // The size is in bytes, with bits / 8 applied last: the 32-bit case gives 8 * 4 * 1 * 32 /
        // 8 = 128. The fill value has no bearing on the result, as the layout alone decides the
        // refusal.
        bxpictest::WriteRawTiff(path, l, std::vector<unsigned char>(static_cast<std::size_t>(l.width * l.height * l.samples * l.bits / 8), 9));
        const std::string message = ErrorOf([&path]() { bxpic::ReadPicture(path, nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << ": " << message;
        EXPECT_NE(message.find("bxpic reads 8- and 16-bit grey and RGB"), std::string::npos) << message;
        // Describing an unsupported file must not throw: it returns with readable false and the
        // reason in info.change.
        const bxpic::FileDescription d = bxpic::DescribePicture(path);
        EXPECT_FALSE(d.info.readable) << c.message;
        EXPECT_NE(d.info.change.find(c.message), std::string::npos) << d.info.change;
    }
}

// A header cannot make the reader allocate what the file cannot hold: each
// strip or tile must be able to come from the bytes stored for it, and
// info says so as reading does.
TEST(TiffReading, PiecesTheFileCannotHoldAreRefusedBeforeAnyPixelIsRead)
{
    ScratchDir dir;
    // The sizes are worked out from the header. In the first case one tile side is cut to the
    // picture's 64 and the other counts in full, 64 * 46336 = 2965504. The second, 46336 * 46336 =
    // 2147024896, lies just under 2^31, so it still fits a signed 32-bit size and cannot be
    // refused merely for overflowing one. With tileSide 0 the whole picture is one strip: 40000 *
    // 40000 = 1600000000.
    const struct
    {
        std::uint32_t width, height, tileSide;
        std::uint16_t compression;
        const char* message;
    } cases[] = {
        {64, 64, 46336, COMPRESSION_ADOBE_DEFLATE, "tile 0 needs 2965504 bytes, more than the 16 bytes"},
        {46336, 46336, 46336, COMPRESSION_ADOBE_DEFLATE, "tile 0 needs 2147024896 bytes"},
        {40000, 40000, 0, COMPRESSION_LZW, "strip 0 needs 1600000000 bytes"},
        {64, 64, 0, COMPRESSION_NONE, "strip 0 needs 4096 bytes, more than the "},
        {100, 50, 32, COMPRESSION_NONE, "tile 0 needs 1024 bytes"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "hollow.tif";
        bxpictest::WriteHollowTiff(path, c.width, c.height, c.tileSide, c.compression);
        const std::string message = ErrorOf([&path]() { bxpic::ReadPicture(path, nullptr); });
        // The opening bracket joins the general wording to the reason, so this also checks that
        // the path comes directly before the text and that the first piece, number 0, is the one
        // named.
        EXPECT_NE(message.find(path + ": damaged or truncated TIFF (" + c.message), std::string::npos)
            << c.message << ": " << message;
        const bxpic::FileDescription d = bxpic::DescribePicture(path);
        EXPECT_FALSE(d.info.readable) << c.message;
        EXPECT_NE(d.info.change.find(c.message), std::string::npos) << d.info.change;
    }
}

// The written Deflate tiles are the bytes libtiff's own codec gives the
// same tiles (the predictor, the codec's level), whether the tiles are
// compressed on a pool or beside one thread of work, for every format and
// with tiles that reach past the picture's edges; the pixels come back.
TEST(TiffWriting, DeflateTilesAreTheBytesOfLibtiffsOwnCodec)
{
    ScratchDir dir;
    {
        // The codec compresses through libdeflate when libtiff has it, else
        // through zlib, whose bytes differ.
        TIFF* probe = TIFFOpen((dir / "probe.tif").c_str(), "w");
        ASSERT_NE(probe, nullptr);
        // The compression has to be set first: the subcodec tag belongs to the Deflate codec and
        // is unknown to the file until that codec is chosen. The probe is closed before the skip,
        // which returns from the test.
        TIFFSetField(probe, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        const bool libdeflate = TIFFSetField(probe, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_LIBDEFLATE) == 1;
        TIFFClose(probe);
        if (!libdeflate)
            GTEST_SKIP() << "this libtiff compresses Deflate through zlib";
    }
    // One pool serves all the formats. The settings hold only a pointer to it, so it is declared
    // outside the loops and outlives every save.
    bxpic::Pool pool(3);
    const struct
    {
        int comp, bpc;
    } formats[] = {{1, 8}, {3, 8}, {1, 16}, {3, 16}, {3, 12}};
    for (const auto& f : formats) {
        for (bxpic::Pool* threads : {static_cast<bxpic::Pool*>(nullptr), &pool}) {
            const std::string what = std::to_string(f.comp) + "x" + std::to_string(f.bpc) + (threads ? " on the pool" : " beside one thread");
            // Tiles of 32 x 16 over 70 x 37 make 3 columns (96 wide) and 3 rows (48 high), the
            // nine tiles expected below, with padding on the right and at the bottom.
            bxpic::Picture pic(70, 37, f.comp, f.bpc);
            std::vector<unsigned char> noise = Noise(static_cast<std::size_t>(pic.Buf().nSize), 3u + f.comp + f.bpc);
            // Smooth runs between the noise, so that the predictor matters.
            for (std::size_t i = 0; i < noise.size(); ++i)
                if (i / 64 % 2 == 0)
                    noise[i] = static_cast<unsigned char>(i / 8);
            // Keeps each sample within 12 bits. With the low byte first, the odd byte is the high
            // one, and masking it turns the bytes 34 ab from 0xab34 into 0x0b34.
            if (f.bpc == 12)
                for (std::size_t i = 1; i < noise.size(); i += 2)
                    noise[i] &= 0x0f;
            std::memcpy(pic.Buf().pData, noise.data(), noise.size());
            bxpic::WriteSettings settings;
            settings.tileWidth = 32;
            settings.tileHeight = 16;
            settings.pool = threads;
            // Both names are used again in each pass, so both files must be closed at the end of
            // the loop body before the next pass writes over them.
            const std::string path = dir / "ours.tif", again = dir / "libtiff.tif";
            bxpic::SavePicture(path, pic.Buf(), settings);
            const bxpic::Picture back = bxpic::ReadPicture(path, nullptr);
            // A 12-bit picture comes back with 16 bits per sample, which SamePixels counts as a
            // difference. For that format the comparison of tile bytes below is the check.
            if (f.bpc != 12) {
                EXPECT_TRUE(SamePixels(back, pic)) << what;
            }

            // Each tile decoded and compressed again by libtiff, into a file
            // of the same fields.
            TIFF* ours = TIFFOpen(path.c_str(), "r");
            TIFF* theirs = TIFFOpen(again.c_str(), "w");
            ASSERT_TRUE(ours != nullptr && theirs != nullptr);
            std::uint16_t predictor = 0, compression = 0;
            TIFFGetField(ours, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(ours, TIFFTAG_PREDICTOR, &predictor);
            EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE) << what;
            EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL) << what;
            // TIFFGetField writes through an untyped pointer, so the variable must have the width
            // libtiff uses for the tag: 32 bits for these four, 16 bits for those in the next
            // loop. A tag in the wrong list would overrun v or fill only half of it.
            for (const ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH}) {
                std::uint32_t v = 0;
                TIFFGetField(ours, tag, &v);
                TIFFSetField(theirs, tag, v);
            }
            // The order matters at the end of the list: the predictor is a tag of the codec, so
            // TIFFTAG_COMPRESSION must be set before it. All the fields have to be in place before
            // the first tile is written.
            for (const ttag_t tag : {TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_BITSPERSAMPLE, TIFFTAG_PHOTOMETRIC,
                                     TIFFTAG_PLANARCONFIG, TIFFTAG_COMPRESSION, TIFFTAG_PREDICTOR}) {
                std::uint16_t v = 0;
                TIFFGetField(ours, tag, &v);
                TIFFSetField(theirs, tag, v);
            }
            const tmsize_t tileSize = TIFFTileSize(ours);
            std::vector<unsigned char> tile(static_cast<std::size_t>(tileSize));
            const std::uint32_t tiles = TIFFNumberOfTiles(ours);
            EXPECT_EQ(tiles, 3u * 3u) << what;
            for (std::uint32_t i = 0; i < tiles; ++i) {
                // Reading undoes both Deflate and the predictor, and writing applies them again.
                // Edge tiles are decoded whole, so the padding our writer chose is carried over
                // and cannot cause a difference. No level is set on the second file, so equal
                // bytes require our writer to use the codec's default.
                ASSERT_EQ(TIFFReadEncodedTile(ours, i, tile.data(), tileSize), tileSize) << what;
                ASSERT_EQ(TIFFWriteEncodedTile(theirs, i, tile.data(), tileSize), tileSize) << what;
            }
            // Closing writes out the directory with the tile sizes. The file is then opened again
            // for reading, because libtiff refuses raw reads on a file opened with "w".
            TIFFClose(theirs);
            theirs = TIFFOpen(again.c_str(), "r");
            ASSERT_NE(theirs, nullptr);
            for (std::uint32_t i = 0; i < tiles; ++i) {
                const std::uint64_t n = TIFFGetStrileByteCount(ours, i);
                // The sizes are asserted first, so that n fits the tiles of both files and the raw
                // reads below can ask for the same count.
                ASSERT_EQ(n, TIFFGetStrileByteCount(theirs, i)) << what << ", tile " << i;
                std::vector<unsigned char> a(n), b(n);
                // Raw reads return the compressed bytes as stored. Decoded tiles would be equal
                // even if the two compressors had made different choices.
                ASSERT_EQ(TIFFReadRawTile(ours, i, a.data(), static_cast<tmsize_t>(n)), static_cast<tmsize_t>(n));
                ASSERT_EQ(TIFFReadRawTile(theirs, i, b.data(), static_cast<tmsize_t>(n)), static_cast<tmsize_t>(n));
                EXPECT_TRUE(a == b) << what << ", tile " << i;
            }
            TIFFClose(ours);
            TIFFClose(theirs);
        }
    }
}

// Writes to /dev/full, a Linux device that opens normally and fails each write with ENOSPC. On
// systems without it the test is skipped.
TEST(TiffWriting, AFullDiskIsNamedAsSuch)
{
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    // 300 * 200 * 3 * 2 = 360000 bytes of noise, which Deflate can hardly shrink, so there is
    // plenty of data to push out to the device.
    bxpic::Picture pic(300, 200, 3, 16);
    const std::vector<unsigned char> noise = Noise(static_cast<std::size_t>(pic.Buf().nSize), 5);
    std::memcpy(pic.Buf().pData, noise.data(), noise.size());
    // Write is called on the format itself because the stream is already open; the name given
    // serves the message. The test closes the stream afterwards, so Write must leave it open.
    const std::string message =
        ErrorOf([&]() { bxpic::TiffFormat().Write(full, "full.tif", pic.Buf(), bxpic::WriteSettings()); });
    std::fclose(full);
    // An exact match: the reason has to be the system's text for the write that failed, so errno
    // must survive until the message is built, whatever clean-up runs in between.
    EXPECT_EQ(message, "cannot write full.tif: " + std::string(std::strerror(ENOSPC)));
}

// Flat pictures are used so that JPEG's losses stay tiny and a sample can be checked by value;
// what is tested is the colour space and the order of the channels.
TEST(JpegReading, GreyAndColourAreReadCmykIsRefused)
{
    ScratchDir dir;
    const std::vector<unsigned char> flat(16 * 8 * 4, 200);
    bxpictest::WriteRawJpeg(dir / "cmyk.jpg", 16, 8, 4, JCS_CMYK, flat);
    const std::string message = ErrorOf([&dir]() { bxpic::ReadPicture(dir / "cmyk.jpg", nullptr); });
    EXPECT_NE(message.find("a CMYK JPEG of 4 components is not supported (8-bit grey and RGB only)"),
              std::string::npos)
        << message;
    EXPECT_FALSE(bxpic::DescribePicture(dir / "cmyk.jpg").info.readable);

    // Red (255, 0, 0) comes out blue first; grey stays one component.
    std::vector<unsigned char> red;
    for (int i = 0; i < 16 * 8; ++i)
        red.insert(red.end(), {255, 0, 0});
    bxpictest::WriteRawJpeg(dir / "red.jpg", 16, 8, 3, JCS_RGB, red);
    bxpictest::WriteRawJpeg(dir / "grey.jpg", 16, 8, 1, JCS_GRAYSCALE, std::vector<unsigned char>(16 * 8, 77));
    const bxpic::Picture r = bxpic::ReadPicture(dir / "red.jpg", nullptr);
    ASSERT_EQ(r.Comp(), 3);
    // Pixel 6 of row 3, three bytes to a pixel. The margin of 3 covers rounding on the way to
    // YCbCr and back; swapped channels would miss by about 250.
    EXPECT_LE(r.Row(3)[6 * 3 + 0], 3);    // blue
    EXPECT_GE(r.Row(3)[6 * 3 + 2], 252);  // red
    const bxpic::Picture g = bxpic::ReadPicture(dir / "grey.jpg", nullptr);
    ASSERT_EQ(g.Comp(), 1);
    // Exact, unlike the red above. A flat block of 77 has the single coefficient (77 - 128) * 8 =
    // -408, and at quality 95 the standard table's first step of 16 shrinks to 2, which divides it
    // evenly. Another grey or quality may need a margin.
    EXPECT_EQ(g.Row(5)[9], 77);
}

// libjpeg fills what it cannot decode with grey and only warns: data cut
// short (closed by an end marker or not) or corrupt fails the file; stray
// bytes between markers, which cameras write, do not.
TEST(JpegReading, MissingOrCorruptDataFailsTheFile)
{
    ScratchDir dir;
    const std::vector<unsigned char> samples = Noise(64 * 48 * 3, 11);
    // The last argument asks for a restart marker after every MCU row. With libjpeg's default
    // halved chroma an MCU is 16 x 16, so 48 rows make three MCU rows with RST0 and RST1 between
    // them.
    bxpictest::WriteRawJpeg(dir / "whole.jpg", 64, 48, 3, JCS_RGB, samples, 90, 1);
    const std::string whole = bxpictest::ReadAll(dir / "whole.jpg");
    // The variants below are cut and joined on the basis that the file ends in the two-byte end
    // marker.
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xff\xd9");
    const std::string body = whole.substr(0, whole.size() - 2), end = "\xff\xd9";
    // The second restart marker, renumbered.
    std::string resync = whole;
    // Within the compressed data a 0xff byte is always followed by a stuffed zero, so this pair
    // can only be the marker itself and not picture data.
    const std::size_t second = resync.find("\xff\xd1");
    ASSERT_NE(second, std::string::npos);
    resync[second + 1] = '\xd3';
    // most.jpg loses 40 bytes, two of them the old end marker, so only 38 bytes of picture data
    // are missing and the damage is confined to the end. cut.jpg has no end marker, which libjpeg
    // reports in different words. whole.jpg is the control: it shows that the restart markers
    // alone cause no refusal.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;  // "" when the file is read
    } cases[] = {
        {"half.jpg", whole.substr(0, whole.size() / 2) + end, "premature end of data segment"},
        {"most.jpg", whole.substr(0, whole.size() - 40) + end, "premature end of data segment"},
        {"cut.jpg", whole.substr(0, whole.size() / 2), "Premature end of JPEG file"},
        {"resync.jpg", resync, "instead of RST1"},
        {"stray.jpg", body + "\x01\x02\x03" + end, ""},
        {"whole.jpg", whole, ""},
    };
    for (const auto& c : cases) {
        bxpictest::WriteAll(dir / c.name, c.bytes);
        const std::string message = ErrorOf([&]() { bxpic::ReadPicture(dir / c.name, nullptr); });
        // An empty message in the table means the file must be read, matching ErrorOf, which
        // returns "" when nothing is thrown.
        if (c.message[0] == '\0') {
            EXPECT_EQ(message, "") << c.name;
        } else {
            EXPECT_NE(message.find(dir / c.name + ": damaged or truncated JPEG ("), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        }
    }
}

// ---- Kinds, names and damage -----------------------------------------------

TEST(PictureFiles, TheKindComesFromTheContentAndDamageIsNamed)
{
    ScratchDir dir;
    bxpic::Picture pic(40, 30, 3, 8);
    const std::vector<unsigned char> noise = Noise(static_cast<std::size_t>(pic.Buf().nSize), 3);
    std::memcpy(pic.Buf().pData, noise.data(), noise.size());
    for (const char* name : {"a.png", "a.jpg", "a.tif"}) {
        bxpic::SavePicture(dir / name, pic.Buf());
        const std::string bytes = bxpictest::ReadAll(dir / name);
        // A name that says another kind changes nothing.
        bxpictest::WriteAll(dir / "misnamed.png.tif", bytes);
        // The two names come by different routes: DescribePicture looks at the bytes of the
        // misnamed file, FormatForOutput at the extension of the properly named one.
        EXPECT_STREQ(bxpic::DescribePicture(dir / "misnamed.png.tif").format->Name(),
                     bxpic::FormatForOutput(dir / name).Name());
        EXPECT_EQ(bxpic::ReadPicture(dir / "misnamed.png.tif", nullptr).Width(), 40);
        bxpictest::WriteAll(dir / "cut", bytes.substr(0, bytes.size() / 2));
        const std::string message = ErrorOf([&dir]() { bxpic::ReadPicture(dir / "cut", nullptr); });
        // The / binds tighter than the +, so the start of the message is joined to the folder as
        // if it were part of a file name. Only the resulting text matters; no such file is opened.
        EXPECT_NE(message.find(dir / "cut: damaged or truncated " + bxpic::FormatForOutput(dir / name).Name()),
                  std::string::npos)
            << name << ": " << message;
        // Messages are a single line, even when part of the text comes from a library.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    // A little-endian TIFF starts with the four bytes II, 42 and 0, and '*' is 42. With the zero
    // missing the signature is incomplete, so the file counts as no known kind and not as a
    // damaged TIFF.
    bxpictest::WriteAll(dir / "short", "II*");
    EXPECT_NE(ErrorOf([&dir]() { bxpic::ReadPicture(dir / "short", nullptr); })
                  .find("is not a picture file of a kind bxpic reads (PNG (.png), JPEG (.jpg, .jpeg) or TIFF (.tif, .tiff))"),
              std::string::npos);
}

// Letter case is ignored, and only a dot inside the last part of the path starts an extension: the
// dot in folder.png belongs to the folder, and in .png it begins the name itself.
TEST(PictureFiles, TheOutputKindComesFromTheExtension)
{
    EXPECT_STREQ(bxpic::FormatForOutput("a/b.PNG").Name(), "PNG");
    EXPECT_STREQ(bxpic::FormatForOutput("b.Jpeg").Name(), "JPEG");
    EXPECT_STREQ(bxpic::FormatForOutput("b.jpg").Name(), "JPEG");
    EXPECT_STREQ(bxpic::FormatForOutput("b.TIF").Name(), "TIFF");
    EXPECT_STREQ(bxpic::FormatForOutput("b.tiff").Name(), "TIFF");
    const struct
    {
        const char* path;
        const char* message;
    } refused[] = {
        {"out.bmp", "has the extension .bmp, which names no kind bxpic writes"},
        {"out", "has no extension to say its kind"},
        {"folder.png/out", "has no extension to say its kind"},
        {".png", "has no extension to say its kind"},
    };
    for (const auto& c : refused) {
        // A try block in place of ErrorOf, because the type matters here: the exception must be a
        // UsageError. The ADD_FAILURE is reached only when nothing is thrown.
        try {
            bxpic::FormatForOutput(c.path);
            ADD_FAILURE() << c.path;
        } catch (const bxpic::UsageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_NE(what.find("use PNG (.png), JPEG (.jpg, .jpeg) or TIFF (.tif, .tiff)"), std::string::npos) << what;
        }
    }
}

// The depth is checked against the kind before anything is created. Grey of 12 bits is named as
// Gray16 with its significant bits, since it is held in 16-bit samples.
TEST(PictureFiles, PicturesAKindCannotHoldAreRefusedAndNothingIsWritten)
{
    ScratchDir dir;
    const struct
    {
        int comp, bpc;
        const char* file;
        const char* message;
    } cases[] = {
        {3, 16, "deep.jpg", "cannot write a Rgb16 picture as JPEG (8-bit grey or RGB only"},
        {1, 12, "deep.jpeg", "cannot write a Gray16 (12 bits) picture as JPEG"},
        {1, 32, "float.tif", "cannot write a Gray32 picture as TIFF"},
        {1, 64, "double.png", "cannot write a Gray64 picture as PNG"},
    };
    for (const auto& c : cases) {
        bxpic::Picture pic(4, 4, c.comp, c.bpc);
        // Gives the samples a defined value; zero bytes are also a valid 0.0 should the samples be
        // floating point.
        std::memset(pic.Buf().pData, 0, static_cast<std::size_t>(pic.Buf().nSize));
        const std::string message = ErrorOf([&]() { bxpic::SavePicture(dir / c.file, pic.Buf()); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // All four refusals share one folder and it is looked at once, at the end, so a partial or
    // temporary file left by any of them fails the test.
    EXPECT_TRUE(dir.Names().empty());
}
