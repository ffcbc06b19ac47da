// The host's own parts, called directly: PNG reading and writing, the safe
// output file, the value parsers and the pool.
#include "Values.h"
#include "OutputFile.h"
#include "PictureFiles.h"
#include "Pool.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using bxpictest::ScratchDir;

namespace {

// Checks the bxpic parts in-process through GoogleTest. The reading tests build their inputs with
// the libpng helpers from TestFiles.h, in file order (red first, big-endian), and compare what
// ReadPicture returns in blue-first, machine-order memory. The writing tests go through
// SavePicture and then ReadPicture, so they rely on the reading tests holding. Word serves the
// 16-bit cases: it turns x, y and channel into a byte offset and copies two bytes out, which needs
// no alignment of the row. File-based tests get a ScratchDir of their own, so directory listings
// show just what that test left behind.
unsigned short Word(const bxpic::Picture& pic, int x, int y, int c)
{
    unsigned short w;
    std::memcpy(&w, pic.Row(y) + 2 * (x * pic.Comp() + c), 2);
    return w;
}

}  // namespace

// ---- Reading -------------------------------------------------------------

TEST(PngReading, RgbBecomesBlueFirstRgb8)
{
    ScratchDir dir;
    // Pixel (x, y) is red = 10x, green = 100 + y, blue = 200.
    bxpictest::WriteRgbPng(dir / "in.png", 3, 2, [](int x, int y, int c) { return c == 0 ? 10 * x : c == 1 ? 100 + y : 200; });
    std::vector<std::string> notes;
    const bxpic::Picture pic = bxpic::ReadPicture(dir / "in.png", &notes);
    ASSERT_EQ(pic.Width(), 3);
    ASSERT_EQ(pic.Height(), 2);
    EXPECT_EQ(pic.Comp(), 3);
    EXPECT_EQ(pic.Bpc(), 8u);
    // Three pixels of three bytes, with no padding at the row's end.
    EXPECT_EQ(pic.Buf().nStride, 9);
    // Pixel (2, 1), so red is 10 * 2 = 20 and green is 100 + 1 = 101.
    const unsigned char* p = pic.Row(1) + 3 * 2;
    EXPECT_EQ(p[0], 200);  // blue
    EXPECT_EQ(p[1], 101);  // green
    EXPECT_EQ(p[2], 20);   // red
    EXPECT_TRUE(notes.empty());
}

TEST(PngReading, SixteenBitSamplesArriveInMachineOrder)
{
    ScratchDir dir;
    // Big-endian in the file: 0x1234 and, for RGB, red 0x0102 green 0x0304 blue 0xfffe.
    bxpictest::WriteRawPng(dir / "g.png", 1, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34}});
    bxpictest::WriteRawPng(dir / "c.png", 1, 1, PNG_COLOR_TYPE_RGB, 16, {{0x01, 0x02, 0x03, 0x04, 0xff, 0xfe}});
    const bxpic::Picture grey = bxpic::ReadPicture(dir / "g.png", nullptr);
    EXPECT_EQ(grey.Bpc(), 16u);
    EXPECT_EQ(grey.Comp(), 1);
    // The comparison is on the value, not on the bytes, so it holds on little-endian and
    // big-endian machines alike.
    EXPECT_EQ(Word(grey, 0, 0, 0), 0x1234);
    const bxpic::Picture rgb = bxpic::ReadPicture(dir / "c.png", nullptr);
    EXPECT_EQ(rgb.Bpc(), 16u);
    EXPECT_EQ(Word(rgb, 0, 0, 0), 0xfffe);
    EXPECT_EQ(Word(rgb, 0, 0, 1), 0x0304);
    EXPECT_EQ(Word(rgb, 0, 0, 2), 0x0102);
}

// Adam7 interlacing works in tiles of 8 by 8 pixels; at 11 by 9 the picture ends in partial tiles
// both across and down.
TEST(PngReading, InterlacedFilesGiveTheSamePixels)
{
    ScratchDir dir;
    std::vector<std::vector<unsigned char>> rows(9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            rows[static_cast<std::size_t>(y)].push_back(static_cast<unsigned char>(x * 23 + y * 5));
    bxpictest::WriteRawPng(dir / "plain.png", 11, 9, PNG_COLOR_TYPE_GRAY, 8, rows);
    bxpictest::WriteRawPng(dir / "laced.png", 11, 9, PNG_COLOR_TYPE_GRAY, 8, rows, {}, {}, true);
    const bxpic::Picture plain = bxpic::ReadPicture(dir / "plain.png", nullptr);
    const bxpic::Picture laced = bxpic::ReadPicture(dir / "laced.png", nullptr);
    // 11 * 9 bytes with unpadded rows; asserted first because memcmp below reads 99 bytes.
    ASSERT_EQ(laced.Buf().nSize, 99);
    EXPECT_EQ(std::memcmp(plain.Buf().pData, laced.Buf().pData, 99), 0);
    // Comparing with the formula as well catches both reads going wrong in the same way: 230 + 40
    // = 270, which wraps to 14.
    EXPECT_EQ(laced.Row(8)[10], (10 * 23 + 8 * 5) & 255);
}

TEST(PngReading, PaletteAlphaAndLowDepthAreExpandedWithNotes)
{
    ScratchDir dir;
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
    // 2-bit palette indices 0, 1, 1 packed into one byte; index 1 half transparent.
    bxpictest::WriteRawPng(dir / "pal.png", 3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0x14}}, palette, {255, 128});
    // Alpha 0 makes the pixel fully transparent, yet its colour must come back as 7, 8, 9: alpha
    // is dropped, not blended against a background.
    bxpictest::WriteRawPng(dir / "rgba.png", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{7, 8, 9, 0}});
    bxpictest::WriteRawPng(dir / "ga.png", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0xab, 0xcd, 0, 0}});
    bxpictest::WriteRawPng(dir / "bits.png", 8, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xa0}});

    std::vector<std::string> notes;
    const bxpic::Picture pal = bxpic::ReadPicture(dir / "pal.png", &notes);
    ASSERT_EQ(pal.Comp(), 3);
    // Index 0 is red, stored blue first as 0, 0, 255; index 1 is blue, stored as 255, 0, 0.
    const unsigned char expected[9] = {0, 0, 255, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(std::memcmp(pal.Row(0), expected, 9), 0);
    // Asserted because the next lines index both notes; their order, palette before transparency,
    // is part of the check.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("palette"), std::string::npos);
    EXPECT_NE(notes[1].find("transparency dropped"), std::string::npos);

    // Emptied so that the count below covers this read alone.
    notes.clear();
    const bxpic::Picture rgba = bxpic::ReadPicture(dir / "rgba.png", &notes);
    EXPECT_EQ(rgba.Comp(), 3);
    EXPECT_EQ(rgba.Row(0)[0], 9);
    EXPECT_EQ(rgba.Row(0)[2], 7);
    EXPECT_EQ(notes.size(), 1u);

    const bxpic::Picture ga = bxpic::ReadPicture(dir / "ga.png", nullptr);
    EXPECT_EQ(ga.Comp(), 1);
    EXPECT_EQ(ga.Bpc(), 16u);
    EXPECT_EQ(Word(ga, 0, 0, 0), 0xabcd);

    notes.clear();
    const bxpic::Picture bits = bxpic::ReadPicture(dir / "bits.png", &notes);
    EXPECT_EQ(bits.Bpc(), 8u);
    // 0xa0 is 1010 0000 in binary, so pixels 0 and 2 are set. A set bit must become 255, the full
    // 8-bit white, and not 1.
    EXPECT_EQ(bits.Row(0)[0], 255);
    EXPECT_EQ(bits.Row(0)[1], 0);
    EXPECT_EQ(bits.Row(0)[2], 255);
    EXPECT_EQ(notes.size(), 1u);
}

TEST(PngReading, BadFilesGiveOneLineErrorsNamingTheFile)
{
    ScratchDir dir;
    bxpictest::WriteRgbPng(dir / "good.png", 40, 30, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) & 255; });
    const std::string good = bxpictest::ReadAll(dir / "good.png");
    // Half the file still holds the whole PNG signature, so it must be reported as damaged and not
    // as some other kind of file.
    bxpictest::WriteAll(dir / "short.png", good.substr(0, good.size() / 2));
    bxpictest::WriteAll(dir / "text.png", "this is not a picture at all\n");
    // Three bytes of the eight-byte PNG signature: too short to be recognised.
    bxpictest::WriteAll(dir / "tiny.png", "\x89PN");
    std::string corrupt = good;
    // The signature takes offsets 0 to 7 and the IHDR chunk 8 to 32, so offset 40 is the last type
    // letter of the chunk after IHDR. The signature stays intact, and the failure comes only once
    // the chunks are read.
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x55);  // inside the first chunk: a CRC mismatch
    bxpictest::WriteAll(dir / "corrupt.png", corrupt);

    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.png", "cannot open"},   {"short.png", "damaged or truncated"},
        {"text.png", "is not a picture file of a kind bxpic reads"}, {"tiny.png", "is not a picture file"},
        {"corrupt.png", "damaged or truncated"},
    };
    for (const auto& c : cases) {
        try {
            bxpic::ReadPicture(dir / c.file, nullptr);
            // Records the failure and lets the loop go on to the remaining files.
            ADD_FAILURE() << c.file << " was read";
        } catch (const bxpic::Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << c.file << ": " << what;
            EXPECT_NE(what.find(c.file), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// ---- Writing -------------------------------------------------------------

TEST(PngWriting, EveryFormatRoundTripsExactly)
{
    ScratchDir dir;
    for (int comp : {1, 3}) {
        for (int bpc : {8, 16}) {
            bxpic::Picture pic(5, 3, comp, bpc);
            // Fills the whole buffer. As 37 is odd, byte values repeat only after 256 steps, so
            // swapped or shifted bytes within these small pictures show up.
            for (int i = 0; i < pic.Buf().nSize; ++i)
                pic.Buf().pData[i] = static_cast<unsigned char>(i * 37 + 11);
            const std::string path = dir / ("p" + std::to_string(comp) + "_" + std::to_string(bpc) + ".png");
            bxpic::SavePicture(path, pic.Buf());
            const bxpic::Picture back = bxpic::ReadPicture(path, nullptr);
            // The sizes must agree before memcmp may read that many bytes from both buffers.
            ASSERT_EQ(back.Buf().nSize, pic.Buf().nSize);
            EXPECT_EQ(back.Comp(), comp);
            EXPECT_EQ(back.Bpc(), static_cast<unsigned int>(bpc));
            EXPECT_EQ(std::memcmp(back.Buf().pData, pic.Buf().pData, static_cast<std::size_t>(pic.Buf().nSize)), 0)
                << comp << " components, " << bpc << " bits";
        }
    }
}

TEST(PngWriting, TwelveBitPicturesAreScaledToSixteenBits)
{
    ScratchDir dir;
    // 12-bit samples lie in 16-bit words, hence the unsigned short values; 4095 is the largest.
    bxpic::Picture pic(3, 1, 1, 12);
    const unsigned short values[3] = {0, 4095, 0x0800};
    std::memcpy(pic.Buf().pData, values, sizeof values);
    bxpic::SavePicture(dir / "p.png", pic.Buf());
    const bxpic::Picture back = bxpic::ReadPicture(dir / "p.png", nullptr);
    EXPECT_EQ(back.Bpc(), 16u);
    EXPECT_EQ(Word(back, 0, 0, 0), 0);
    // Full scale must map to full scale. A plain shift by four bits would give 4095 * 16 = 65520
    // and leave white slightly grey.
    EXPECT_EQ(Word(back, 1, 0, 0), 65535);
    // Only the top 12 bits are compared, since the low four depend on how the scaling fills them:
    // 2048 * 65535 / 4095 is about 32775.5, near 0x8008, and the shift gives 0x0800 back.
    EXPECT_EQ(Word(back, 2, 0, 0) >> 4, 0x0800);
}

TEST(PngWriting, FormatsWithoutAPngFormAreRefused)
{
    ScratchDir dir;
    bxpic::Picture floats(2, 2, 1, 32);
    EXPECT_THROW(bxpic::SavePicture(dir / "f.png", floats.Buf()), bxpic::Error);
    // The refusal must leave neither a target nor a temporary file.
    EXPECT_TRUE(dir.Names().empty());
}

// ---- The safe output file ----------------------------------------------

TEST(OutputFile, AFailureLeavesTheOldFileAndNoTemporary)
{
    ScratchDir dir;
    bxpictest::WriteAll(dir / "out.png", "old contents");
    {
        // The inner scope matters: the destructor is what removes the temporary, so the checks
        // come after the closing brace.
        bxpic::OutputFile out(dir / "out.png");
        std::fputs("half written", out.Stream());
        EXPECT_EQ(dir.Names().size(), 2u);  // the target and the temporary beside it
    }  // not committed
    EXPECT_EQ(bxpictest::ReadAll(dir / "out.png"), "old contents");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});

    {
        bxpic::OutputFile out(dir / "out.png");
        std::fputs("new contents", out.Stream());
        // Without this call the block would end like the one above, with the old contents kept.
        out.Commit();
    }
    EXPECT_EQ(bxpictest::ReadAll(dir / "out.png"), "new contents");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

TEST(OutputFile, RefusesFoldersAndMissingFolders)
{
    ScratchDir dir;
    EXPECT_THROW(bxpic::OutputFile out(dir.Path()), bxpic::Error);
    EXPECT_THROW(bxpic::OutputFile out(dir / "no/such/folder/x.png"), bxpic::Error);
    // The listing includes folders too, so this also shows that the missing parents were not
    // created along the way.
    EXPECT_TRUE(dir.Names().empty());
}

// ---- Parsers ---------------------------------------------------------------

TEST(Parsers, AcceptExactlyOneValueInRange)
{
    EXPECT_EQ(bxpic::ParseInteger("42", "--n", 0, 100), 42);
    EXPECT_EQ(bxpic::ParseInteger("+7", "--n", 0, 100), 7);
    EXPECT_EQ(bxpic::ParseInteger("-3", "--n", -5, 5), -3);
    EXPECT_DOUBLE_EQ(bxpic::ParseReal("-12.5", "--a", -100, 100), -12.5);
    EXPECT_DOUBLE_EQ(bxpic::ParseReal("1e2", "--a", 0, 1000), 100.0);
    const CBxSize<int> size = bxpic::ParseSize("640x480", "--size");
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);
    const CBxRect<int> rect = bxpic::ParseRect("1,2,30,40", "--rect");
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 40);
    // Two hex digits per channel, red first: FF is 255, 80 is 128, 01 is 1.
    const CBxColor c = bxpic::ParseColor("#FF8001", "--c");
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 1);
    EXPECT_EQ(bxpic::ParseColor("red", "--c").r, 255);

    // 101 and -1 are well formed but outside 0 to 100, and the twenty-digit number exceeds 64
    // bits. The leading space is listed because strtol and its kin would skip it.
    const char* badIntegers[] = {"", "4x", "x", "1.5", "101", "-1", "99999999999999999999", " 4", "++4", "+-4"};
    for (const char* text : badIntegers)
        EXPECT_THROW(bxpic::ParseInteger(text, "--n", 0, 100), bxpic::UsageError) << text;
    // strtod accepts nan, inf and 0x10, so the parser has to be stricter than that; 1e999
    // overflows a double, and 1001 is just past the upper bound.
    const char* badReals[] = {"", "nan", "inf", "-inf", "1e999", "1,5", "2.5.1", "0x10", "1001"};
    for (const char* text : badReals)
        EXPECT_THROW(bxpic::ParseReal(text, "--a", -1000, 1000), bxpic::UsageError) << text;
    // The order is left, top, right, bottom: 5,0,4,9 has its right edge before its left, and
    // 0,9,4,8 its bottom above its top.
    const char* badRects[] = {"1,2,3", "1,2,3,4,5", "1,,3,4", "5,0,4,9", "0,9,4,8", "a,b,c,d"};
    for (const char* text : badRects)
        EXPECT_THROW(bxpic::ParseRect(text, "--rect"), bxpic::UsageError) << text;
    // Here 0x10 reads as width 0 and height 10, and an empty side is refused.
    const char* badSizes[] = {"640", "0x10", "10x", "x10", "10x10x10", "-5x5"};
    for (const char* text : badSizes)
        EXPECT_THROW(bxpic::ParseSize(text, "--size"), bxpic::UsageError) << text;
    const char* badColours[] = {"", "#12345", "#1234567", "#gg0000", "purple-ish", "-12345"};
    for (const char* text : badColours)
        EXPECT_THROW(bxpic::ParseColor(text, "--c"), bxpic::UsageError) << text;
}

// ---- The pool ----------------------------------------------------------------

// Every index runs exactly once, nested loops included (a batch's files each
// cut into bands on the same pool), for any number of threads; an exception
// of one index comes back to the caller after the others have run.
TEST(Pool, NestedLoopsRunEveryIndexOnceAndErrorsComeBack)
{
    for (int threads : {1, 2, 8}) {
        bxpic::Pool pool(threads);
        // One counter per pair of file and band: file * 25 + band runs from 0 to 39 * 25 + 24 =
        // 999 without overlap. They start at zero, and being atomic they show an index run twice
        // as 2.
        std::vector<std::atomic<int>> counts(40 * 25);
        pool.ForEach(40, [&](int file) {
            // Called from inside a running body of the same pool. Every thread may be in an outer
            // body at once, so an inner loop that merely waited for a free thread could hang.
            pool.ForEach(25, [&](int band) { counts[static_cast<std::size_t>(file * 25 + band)]++; });
        });
        for (std::size_t i = 0; i < counts.size(); ++i)
            ASSERT_EQ(counts[i].load(), 1) << threads << " threads, index " << i;

        std::atomic<int> ran(0);
        // The same pool is used again after the nested loops, so it must stay usable from one
        // ForEach to the next.
        EXPECT_THROW(pool.ForEach(30,
                                  [&ran](int i) {
                                      ran++;
                                      if (i == 7)
                                          throw bxpic::Error("index 7");
                                  }),
                     bxpic::Error);
        // Index 7 counts itself before it throws, so all 30 are expected, including those that
        // start after the exception.
        EXPECT_EQ(ran.load(), 30) << threads;
    }
}
