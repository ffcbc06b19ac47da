// The parts that let bxpic work on pictures larger than its memory budget,
// called directly: the budget's sizes, the cache of decoded pieces, reading
// rectangles of every kind of input, and the bands of a resampling.
#include "Memory.h"
#include "PictureFiles.h"
#include "Pool.h"
#include "Regions.h"
#include "Bands.h"
#include "FormatFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using bxpictest::ScratchDir;

namespace {

// A picture whose samples all differ from their neighbours'.
bxpic::Picture Pattern(int w, int h, int comp, int bpc, unsigned int seed)
{
    bxpic::Picture pic(w, h, comp, bpc);
    // The fixed seed gives the same samples on each run, so a coordinate named in a failure can be
    // looked at again.
    std::mt19937 random(seed);
    // The loop covers all nStride bytes of a row, so any bytes past the last pixel are random too.
    // Comparisons have to stop at the end of the pixels, as SameRect does.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < pic.Buf().nStride; ++i)
            pic.Row(y)[i] = static_cast<unsigned char>(random());
    // The odd byte of each pair is the high one on a little-endian machine: the bytes cd ab make
    // the word abcd, which becomes 0bcd, so no sample passes 4095.
    if (bpc == 12)  // twelve significant bits in each word
        for (int y = 0; y < h; ++y)
            for (int i = 1; i < pic.Buf().nStride; i += 2)
                pic.Row(y)[i] &= 0x0f;
    return pic;
}

// Row 0 and column 0 of part stand for r.top and r.left of whole; r.right and r.bottom are
// exclusive. Both pictures must have the same sample layout, since the pixel size is taken from
// whole alone.
bool SameRect(const bxpic::Picture& whole, const CBxRect<int>& r, const bxpic::Picture& part)
{
    // Bits are rounded up to whole bytes: 12 bits take (12 + 7) / 8 = 2 bytes, so a pixel of three
    // such samples takes 6.
    const std::size_t pixel = static_cast<std::size_t>(whole.Comp()) * ((whole.Bpc() + 7) / 8);
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memcmp(whole.Row(y) + r.left * pixel, part.Row(y - r.top), r.Width() * pixel) != 0)
            return false;
    return true;
}

}  // namespace

TEST(MemoryBudget, SizesAreBytesOrPowersOf1024)
{
    const struct
    {
        const char* text;
        // This is 64 bits wide, and the two largest values are cast before the shift, because 2 <<
        // 30 is 2147483648, one more than a 32-bit int holds.
        std::int64_t bytes;
    } accepted[] = {{"100", 100}, {"64M", 64 << 20}, {"1g", 1 << 30}, {"512KiB", 512 << 10},
                    {"2GB", std::int64_t(2) << 30}, {"3t", std::int64_t(3) << 40}, {"7b", 7}};
    // Suffixes count in either case, and GB means powers of 1024 just as KiB does.
    for (const auto& a : accepted)
        EXPECT_EQ(bxpic::ParseMemory(a.text, "--memory"), a.bytes) << a.text;
    // Each text breaks one rule: no digits, a value below 1, a fraction, an unknown suffix, a
    // space before the suffix, or a number too large for 64 bits.
    for (const char* refused : {"", "M", "0", "-1", "1.5G", "12X", "64 M", "4P", "99999999999999999999"})
        EXPECT_THROW(bxpic::ParseMemory(refused, "--memory"), bxpic::UsageError) << refused;
    EXPECT_EQ(bxpic::MemoryText(64 << 20), "64 MiB");
    // 1536 << 10 is 1572864 bytes, one and a half times 1048576. The text shown to users may hold
    // a fraction, though ParseMemory refuses one as input.
    EXPECT_EQ(bxpic::MemoryText(1536 << 10), "1.5 MiB");
}

// The cache keeps no more than its limit, drops the piece used longest ago,
// decodes again what it dropped, and never frees a piece still in use.
TEST(PieceCache, HoldsItsLimitAndDecodesAgainWhatItDropped)
{
    // Each piece below is 100 bytes, so the limit leaves room for three.
    bxpic::PieceCache cache(300);
    int decodes = 0;
    // The decoder counts its own calls, which tells a hit from a miss, and fills the piece with
    // its index, so the contents show which piece came back.
    const auto get = [&](std::int64_t i) {
        return cache.Get(i, [&decodes, i]() {
            ++decodes;
            return std::make_shared<const std::vector<unsigned char>>(100, static_cast<unsigned char>(i));
        });
    };
    get(0);
    get(1);
    get(2);
    get(0);  // held: now the most recent
    EXPECT_EQ(decodes, 3);
    get(3);  // drops 1, the least recent
    get(0);
    // From oldest to newest the cache held 1, 2, 0 before piece 3 came in and 1 went. Piece 0 is
    // still there, so only piece 3 added a decode.
    EXPECT_EQ(decodes, 4);
    get(1);
    EXPECT_EQ(decodes, 5);
    const bxpic::PieceCache::Piece held = get(7);
    // Ten newer pieces pass through room for three, so by age alone 7 would be gone; held must
    // still read its bytes.
    for (std::int64_t i = 10; i < 20; ++i)
        get(i);
    EXPECT_EQ((*held)[99], 7);
    // Five decodes came before, one for piece 7 and ten for pieces 10 to 19. Decoded() counts
    // decodes made, not pieces now held.
    EXPECT_EQ(cache.Decoded(), 16);
}

// Every kind of input read by rectangles gives what reading it whole gives:
// TIFF tiles and strips through a cache that holds a few of them, a TIFF of
// one strip and PNG and JPEG files through their temporary copies, which
// leave no file behind.
TEST(RegionReading, RectanglesAreWhatTheWholeReadGives)
{
    ScratchDir dir;
    using bxpictest::TiffLayout;
    // Neither side is a multiple of 16 (53 = 3 * 16 + 5, 37 = 2 * 16 + 5), so the last tiles of
    // such a grid reach past the picture.
    const int w = 53, h = 37;
    struct Input
    {
        std::string name;
        int comp, bpc;
    };
    std::vector<Input> inputs;
    const struct
    {
        const char* name;
        TiffLayout layout;
    } tiffs[] = {
        {"tiles.tif", {w, h, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, true}},
        {"strips.tif", {w, h, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW}},
        {"edges.tif", {w, h, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_ZSTD, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, true,
                       true, false, 32}},
    };
    unsigned int seed = 1;
    for (const auto& t : tiffs) {
        const std::size_t bytes = static_cast<std::size_t>(w * h * t.layout.samples * t.layout.bits / 8);
        std::vector<unsigned char> samples(bytes);
        std::mt19937 random(seed++);
        for (unsigned char& b : samples)
            b = static_cast<unsigned char>(random());
        bxpictest::WriteRawTiff(dir / t.name, t.layout, samples);
        inputs.push_back({t.name, t.layout.samples, t.layout.bits});
    }
    // One strip of all rows, and the kinds read in order.
    bxpic::SavePicture(dir / "whole.png", Pattern(w, h, 1, 16, 4).Buf());
    bxpic::SavePicture(dir / "photo.jpg", Pattern(w, h, 3, 8, 5).Buf());
    bxpic::SavePicture(dir / "wide.tif", Pattern(w, h, 3, 8, 6).Buf());
    inputs.push_back({"whole.png", 1, 16});
    inputs.push_back({"photo.jpg", 3, 8});
    {
        std::vector<std::vector<unsigned char>> rows(h, std::vector<unsigned char>(w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rows[y][x] = static_cast<unsigned char>(x * 7 + y * 13);
        // Interlacing spreads the rows over several passes, with the odd rows coming in the last
        // one, so the file cannot be turned into rows from top to bottom in a single pass.
        bxpictest::WriteRawPng(dir / "interlaced.png", w, h, PNG_COLOR_TYPE_GRAY, 8, rows, {}, {}, true);
        inputs.push_back({"interlaced.png", 1, 8});
        std::vector<unsigned char> samples;
        for (const auto& r : rows)
            samples.insert(samples.end(), r.begin(), r.end());
        TIFF* t = bxpictest::OpenGreyTiff(dir / "onestrip.tif", w, h, COMPRESSION_ADOBE_DEFLATE);
        ASSERT_NE(t, nullptr);
        // With as many rows per strip as the picture has, strip 0 is the whole picture, and the
        // single write below must supply all 53 * 37 = 1961 samples.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(h));
        TIFFWriteEncodedStrip(t, 0, samples.data(), static_cast<tmsize_t>(samples.size()));
        TIFFClose(t);
        inputs.push_back({"onestrip.tif", 1, 8});
    }
    inputs.push_back({"wide.tif", 3, 8});
    // Taken once every input is written, so that any further name seen later comes from reading.
    const std::vector<std::string> files = dir.Names();

    std::mt19937 random(27);
    for (const Input& in : inputs) {
        const bxpic::Picture whole = bxpic::ReadPicture(dir / in.name, nullptr);
        bxpic::RegionSettings settings;
        settings.cacheBytes = 4 * 16 * 16 * in.comp * in.bpc / 8 * 3;  // three tiles of 16 x 16, or a few strips
        // Temporary copies go into the listed folder itself, where a visible one would change
        // dir.Names().
        settings.tempFolder = dir.Path();
        std::unique_ptr<bxpic::RegionSource> regions = bxpic::OpenPictureRegions(dir / in.name, settings, nullptr);
        // The shape is checked before any pixels, because part is allocated from the values in the
        // table and a different layout would make the comparison meaningless.
        ASSERT_EQ(regions->GetShape().width, w) << in.name;
        ASSERT_EQ(regions->GetShape().comp, in.comp) << in.name;
        ASSERT_EQ(regions->GetShape().bpc, static_cast<unsigned int>(in.bpc)) << in.name;
        for (int i = 0; i < 60; ++i) {
            const int x0 = static_cast<int>(random() % w), y0 = static_cast<int>(random() % h);
            // The modulus is at least 1 and the result at most w or h, so a rectangle is never
            // empty or outside the picture: x0 = 50 gives x1 from 51 to 53.
            const int x1 = x0 + 1 + static_cast<int>(random() % (w - x0)), y1 = y0 + 1 + static_cast<int>(random() % (h - y0));
            const CBxRect<int> rect = i == 0 ? CBxRect<int>(0, 0, w, h) : CBxRect<int>(x0, y0, x1, y1);
            bxpic::Picture part(rect.Width(), rect.Height(), in.comp, in.bpc);
            regions->Read(rect, part.Buf());
            ASSERT_TRUE(SameRect(whole, rect, part)) << in.name << " " << x0 << "," << y0 << "," << x1 << "," << y1;
        }
        // The source is still open at this point, so the temporary copy must be out of sight even
        // while it is in use, not just removed at the end.
        EXPECT_EQ(dir.Names(), files) << in.name << ": a temporary file is seen";
    }
}

// The bands of a resampling, on any number of threads, write what one
// Transform over the whole destination writes, in the rectangle and the
// frame forms too, for every method and speed.
TEST(TransformBands, GiveTheWholeCallsBytesForAnyThreadCount)
{
    std::mt19937 random(5);
    const int sw = 61, sh = 47, dw = 70, dh = 90;
    for (int format = 0; format < 3; ++format) {
        // Format 0 is one 8-bit sample, format 1 three of them, and format 2 one 64-bit double.
        const int comp = format == 1 ? 3 : 1, bpc = format == 2 ? 64 : 8;
        bxpic::Picture src(sw, sh, comp, bpc);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw * comp; ++x) {
                if (bpc == 8) {
                    src.Row(y)[x] = static_cast<unsigned char>(random());
                } else {
                    // Doubles are made from whole numbers up to 65535, since random bytes could
                    // form NaNs or infinities. The row is a byte array, hence the memcpy.
                    const double d = static_cast<double>(random() % 65536);
                    std::memcpy(src.Row(y) + 8 * x, &d, 8);
                }
            }
        for (int m = 0; m < 6; ++m) {
            CBxPicMap map;
            // The fraction 0.37 keeps the angle off whole degrees, so no map is a plain quarter
            // turn; the last argument runs from 0.5 to 2.49.
            map.Compute(dw * (random() % 100) / 100.0, dh * (random() % 100) / 100.0, sw / 2.0, sh / 2.0,
                        static_cast<double>(random() % 360) + 0.37, 0.5 + (random() % 200) / 100.0);
            for (const EBxInterpolation interp : {eBxConstant, eBxBilinear, eBxBicubic}) {
                for (const bool fast : {false, true}) {
                    if (fast && bpc != 8)
                        continue;
                    bxpic::Picture whole(dw, dh, comp, bpc);
                    // Pixels the map takes from outside the source may be left unwritten, so all
                    // the destinations start from the same zeros and can be compared in full.
                    CBxPicBufAPI::Zero(whole.Buf());
                    CBxPicBufAPI::Transform(whole.Buf(), CBxRect<int>(0, 0, dw, dh), src.Buf(), map, interp, fast);
                    // The inner rectangle lies strictly inside the outer one, and the outer one
                    // strictly inside the picture, so the frame has four sides and an untouched
                    // margin around it.
                    const CBxRect<int> all(0, 0, dw, dh), outer(3, 5, 66, 83), inner(10, 17, 40, 61);
                    for (const int threads : {1, 4}) {
                        bxpic::Pool pool(threads);
                        bxpic::Picture banded(dw, dh, comp, bpc), framed(dw, dh, comp, bpc);
                        CBxPicBufAPI::Zero(banded.Buf());
                        CBxPicBufAPI::Zero(framed.Buf());
                        bxpic::TransformJob job{&banded.Buf(), &src.Buf(), map, interp, fast, all, false, all};
                        bxpic::TransformInBands(job, pool);
                        // The same job runs again with only its destination and shape changed. It
                        // points to the buffers, so they have to outlive both runs.
                        job.dst = &framed.Buf();
                        job.outer = outer;
                        job.frame = true;
                        job.inner = inner;
                        bxpic::TransformInBands(job, pool);
                        const std::size_t pixel = static_cast<std::size_t>(comp * bpc / 8);
                        for (int y = 0; y < dh; ++y) {
                            // Only dw * pixel bytes are compared, which leaves out any padding at
                            // the end of a row.
                            ASSERT_EQ(std::memcmp(banded.Row(y), whole.Row(y), dw * pixel), 0)
                                << "format " << format << ", map " << m << ", method " << interp << ", fast " << fast
                                << ", row " << y;
                            for (int x = 0; x < dw; ++x) {
                                // In the outer rectangle but not in the inner, right and bottom
                                // exclusive: (3,5) and (40,61) are in the frame, (10,17) is in the
                                // hole and (66,83) is outside.
                                const bool inFrame = x >= outer.left && x < outer.right && y >= outer.top &&
                                                     y < outer.bottom &&
                                                     !(x >= inner.left && x < inner.right && y >= inner.top &&
                                                       y < inner.bottom);
                                // Outside the frame the zeros set beforehand must survive, which
                                // shows that no band writes into the hole or the margin.
                                const std::vector<unsigned char> zero(pixel, 0);
                                ASSERT_EQ(std::memcmp(framed.Row(y) + x * pixel,
                                                      inFrame ? whole.Row(y) + x * pixel : zero.data(), pixel),
                                          0)
                                    << "frame, format " << format << ", map " << m << ", " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}
