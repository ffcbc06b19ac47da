// bxpic end to end: the built program run on small pictures that the tests
// write, its output files read back.
#include "Command.h"
#include "PictureFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using bxpictest::RunBxpic;
using bxpictest::ScratchDir;

namespace {

// A 24 x 20 RGB picture with no two neighbours alike: red = 10x, green = 12y, blue = x*y.
void WriteColourPicture(const std::string& path, int w = 24, int h = 20)
{
    // With the default 24 x 20, red reaches 230 and green 228, so both fit a byte unaided. Blue
    // does not: at (23, 19) the product is 437, which the mask turns into 181.
    bxpictest::WriteRgbPng(path, w, h, [](int x, int y, int c) { return c == 0 ? 10 * x : c == 1 ? 12 * y : (x * y) & 255; });
}

// Steps Comp() bytes per pixel, so it suits 8-bit pictures only; the tests read 16-bit samples
// with memcpy from Row() instead. The bytes of a colour pixel lie in the order blue, green, red,
// so index 2 is red.
const unsigned char* Pixel(const bxpic::Picture& pic, int x, int y) { return pic.Row(y) + pic.Comp() * x; }

// Needs at least one argument, since the command name in args.front() labels a failure. The check
// is EXPECT, not ASSERT, so the calling test goes on after a failed run and will then try to read
// an output that may not be there.
void ExpectRuns(const ScratchDir& dir, const std::vector<std::string>& args)
{
    const bxpictest::RunResult r = RunBxpic(dir, args);
    EXPECT_EQ(r.exitCode, 0) << args.front() << ": " << r.err;
}

}  // namespace

// ---- transform -----------------------------------------------------------

TEST(TransformCommand, DefaultAnchorsTurnAboutTheCentres)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    // With no angle, scale or anchors given, the transform has to be the identity, and nearest
    // sampling lets that be checked byte for byte.
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "same.png", "--interp", "nearest"});
    // The centre of the 24 x 20 picture is (12, 10), so the half turn takes the pixel centre 0.5
    // to 23.5. Sampling points land on pixel centres again, and no rounding can blur the
    // comparison.
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "half.png", "--interp", "nearest", "--angle", "180"});
    const bxpic::Picture in = bxpic::ReadPicture(dir / "in.png", nullptr);
    const bxpic::Picture same = bxpic::ReadPicture(dir / "same.png", nullptr);
    const bxpic::Picture half = bxpic::ReadPicture(dir / "half.png", nullptr);
    // The sizes must agree before the memcmp, which takes its length from the input and would run
    // past the end of a shorter buffer. ASSERT leaves the test here.
    ASSERT_EQ(same.Buf().nSize, in.Buf().nSize);
    EXPECT_EQ(std::memcmp(same.Buf().pData, in.Buf().pData, static_cast<std::size_t>(in.Buf().nSize)), 0);
    // A half turn about the centres mirrors the picture in both directions, every pixel written.
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x)
            ASSERT_EQ(std::memcmp(Pixel(half, x, y), Pixel(in, in.Width() - 1 - x, in.Height() - 1 - y), 3), 0)
                << x << "," << y;
}

// The anchors pair one point of the destination with one of the source. With no turn or scaling
// the output is then a plain 4 x 3 cut-out of the input, starting at source pixel (5, 3).
TEST(TransformCommand, AnchorsAndSizePlaceTheSource)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    // Destination pixel (0, 0) samples the centre of source pixel (5, 3).
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "out.png", "--interp", "nearest", "--size", "4x3",
                     "--dst-anchor", "0,0", "--src-anchor", "5.5,3.5"});
    const bxpic::Picture in = bxpic::ReadPicture(dir / "in.png", nullptr);
    const bxpic::Picture out = bxpic::ReadPicture(dir / "out.png", nullptr);
    // The size is asserted first because the loop below indexes rows and pixels by the literal 4
    // and 3.
    ASSERT_EQ(out.Width(), 4);
    ASSERT_EQ(out.Height(), 3);
    // The last destination pixel (3, 2) corresponds to source pixel (8, 5), well inside the 24 x
    // 20 input, so no fill value enters the comparison.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(Pixel(out, x, y), Pixel(in, x + 5, y + 3), 3), 0) << x << "," << y;
}

// Both runs use the identity transform, so a written pixel equals the input at the same place and
// an unwritten one shows the fill value. Each run has its own fill, 7 or 9.
TEST(TransformCommand, RectAndFrameLimitWhatIsWritten)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "rect.png", "--interp", "nearest", "--fill", "7", "--rect",
                     "3,4,10,15"});
    // The part before the slash is the outer rectangle and the part after it the inner one; only
    // the ring between them is written.
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "frame.png", "--interp", "nearest", "--fill", "9", "--frame",
                     "2,2,22,18/5,6,12,14"});
    const bxpic::Picture in = bxpic::ReadPicture(dir / "in.png", nullptr);
    const bxpic::Picture rect = bxpic::ReadPicture(dir / "rect.png", nullptr);
    const bxpic::Picture frame = bxpic::ReadPicture(dir / "frame.png", nullptr);
    // A single --fill number goes into all three components of a colour pixel.
    const unsigned char seven[3] = {7, 7, 7}, nine[3] = {9, 9, 9};
    for (int y = 0; y < in.Height(); ++y) {
        for (int x = 0; x < in.Width(); ++x) {
            // Rectangles are left, top, right, bottom with right and bottom excluded: 3,4,10,15
            // covers columns 3 to 9 and rows 4 to 14.
            const bool inRect = x >= 3 && x < 10 && y >= 4 && y < 15;
            ASSERT_EQ(std::memcmp(Pixel(rect, x, y), inRect ? Pixel(in, x, y) : seven, 3), 0) << x << "," << y;
            const bool inOuter = x >= 2 && x < 22 && y >= 2 && y < 18;
            // The inner rectangle is half open too. On row 6, pixel (4, 6) is copied, (5, 6) to
            // (11, 6) hold the fill, and (12, 6) is copied again.
            const bool inInner = x >= 5 && x < 12 && y >= 6 && y < 14;
            ASSERT_EQ(std::memcmp(Pixel(frame, x, y), inOuter && !inInner ? Pixel(in, x, y) : nine, 3), 0)
                << x << "," << y;
        }
    }
}

// The bands have a fixed height, so the bytes do not depend on the number of
// threads, for every method and both the rectangle and the frame form.
TEST(TransformCommand, OutputIsTheSameForAnyThreadCount)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png", 37, 150);
    bxpictest::WriteGreyPng(dir / "grey.png", 53, 131, [](int x, int y) { return (x * x + 3 * y * y) & 255; });
    // Each variant starts with the name of its input, followed by its options. The name is split
    // off below because the output path and the thread count go between the two.
    const std::vector<std::vector<std::string>> variants = {
        {"in.png", "--angle", "33", "--scale", "1.7", "--interp", "bicubic", "--fast", "--size", "61x140"},
        {"in.png", "--angle", "-71", "--scale", "0.6", "--interp", "bilinear"},
        {"grey.png", "--angle", "12", "--interp", "nearest", "--fast", "--frame", "0,5,53,120/10,37,40,90"},
        {"grey.png", "--angle", "200", "--scale", "2.5", "--interp", "bicubic", "--rect", "3,17,50,129"},
    };
    for (std::size_t v = 0; v < variants.size(); ++v) {
        // Holds the output of the one-thread run, the reference for the other thread counts. It is
        // declared inside the loop so that every variant starts with a new reference.
        std::string first;
        for (const char* threads : {"1", "2", "7"}) {
            std::vector<std::string> args = {"transform", dir / variants[v][0], dir / "out.png", "--threads", threads};
            // Starts at begin() + 1 to skip the input name, which is already in args as the full
            // path.
            args.insert(args.end(), variants[v].begin() + 1, variants[v].end());
            ExpectRuns(dir, args);
            // Whole files are compared, not decoded pixels, so the encoded output has to repeat
            // exactly as well. Every run overwrites the same out.png, hence the read straight
            // after the run.
            const std::string bytes = bxpictest::ReadAll(dir / "out.png");
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "variant " << v << " differs with " << threads << " threads";
        }
    }
}

// ---- conversions -----------------------------------------------------------

TEST(ConversionCommands, DepthGreyAndColourSpace)
{
    ScratchDir dir;
    bxpictest::WriteRgbPng(dir / "in.png", 2, 1, [](int x, int, int c) {
        // Pixel 0: red (255, 0, 0); pixel 1: red 30, green 20, blue 10.
        return x == 0 ? (c == 0 ? 255 : 0) : 30 - 10 * c;
    });
    ExpectRuns(dir, {"convert", dir / "in.png", dir / "grey.png", "--comp", "1"});
    // Starts from grey.png, not in.png, so the 16-bit value checked below derives from the grey
    // average of 85.
    ExpectRuns(dir, {"convert", dir / "grey.png", dir / "deep.png", "--bpc", "16"});
    ExpectRuns(dir, {"yuv", dir / "in.png", dir / "yuv.png"});
    ExpectRuns(dir, {"rgb", dir / "yuv.png", dir / "back.png"});

    const bxpic::Picture grey = bxpic::ReadPicture(dir / "grey.png", nullptr);
    ASSERT_EQ(grey.Comp(), 1);
    EXPECT_EQ(grey.Row(0)[0], 85);  // (0 + 0 + 255) / 3
    EXPECT_EQ(grey.Row(0)[1], 20);
    const bxpic::Picture deep = bxpic::ReadPicture(dir / "deep.png", nullptr);
    ASSERT_EQ(deep.Bpc(), 16u);
    unsigned short word;
    std::memcpy(&word, deep.Row(0), 2);
    // Going from 8 to 16 bits shifts the sample up and leaves the low byte zero: 85 becomes 21760,
    // not 85 * 257 = 21845.
    EXPECT_EQ(word, 85 << 8);

    const bxpic::Picture yuv = bxpic::ReadPicture(dir / "yuv.png", nullptr);
    // The converted planes are stored as Y, V, U. For pure red the usual weights give Y = 0.299 *
    // 255 = 76, V at its upper limit of 255 and U = 85. A grey pixel would have 128 in both V and
    // U.
    const unsigned char redYuv[3] = {76, 255, 85}, darkYuv[3] = {22, 134, 121};
    EXPECT_EQ(std::memcmp(Pixel(yuv, 0, 0), redYuv, 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(yuv, 1, 0), darkYuv, 3), 0);
    const bxpic::Picture back = bxpic::ReadPicture(dir / "back.png", nullptr);
    // Back in blue, green, red order. The 8-bit round trip costs red one step: 76 + 1.402 * (255 -
    // 128) is 254.05, so 254 is expected and not 255. The darker pixel survives unchanged.
    const unsigned char redBack[3] = {0, 0, 254}, darkBack[3] = {10, 20, 30};
    EXPECT_EQ(std::memcmp(Pixel(back, 0, 0), redBack, 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(back, 1, 0), darkBack, 3), 0);
}

// Runs yuv and extract one after the other on 16-bit input and checks exact samples, so a step
// that dropped to 8 bits on the way would show.
TEST(ConversionCommands, SixteenBitPicturesKeepTheirDepth)
{
    ScratchDir dir;
    // White and red, big-endian in the file.
    bxpictest::WriteRawPng(dir / "in.png", 2, 1, PNG_COLOR_TYPE_RGB, 16,
                           {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}});
    ExpectRuns(dir, {"yuv", dir / "in.png", dir / "yuv.png"});
    // Plane 1 of the converted picture is V, the second of Y, V, U.
    ExpectRuns(dir, {"extract", dir / "yuv.png", dir / "v.png", "--comp", "1"});
    const bxpic::Picture v = bxpic::ReadPicture(dir / "v.png", nullptr);
    ASSERT_EQ(v.Bpc(), 16u);
    unsigned short words[2];
    std::memcpy(words, v.Row(0), sizeof words);
    // White has no colour, so its V is the middle of the 16-bit range, 32768.
    EXPECT_EQ(words[0], 32768);
    // This value can only come from 16-bit arithmetic: an 8-bit 255 widened afterwards would be
    // 65280 by shifting or 65535 by repeating the byte.
    EXPECT_EQ(words[1], 65523);
}

// All four commands start from the same picture, and blend also takes the output of insert, so the
// insert has to run before it.
TEST(PlaneCommands, ExtractInsertAddAndBlend)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    // Has the same 24 x 20 size as the colour picture because insert refuses a plane of another
    // size.
    bxpictest::WriteGreyPng(dir / "flat.png", 24, 20, [](int, int) { return 200; });
    ExpectRuns(dir, {"extract", dir / "in.png", dir / "red.png", "--comp", "2"});
    ExpectRuns(dir, {"insert", dir / "in.png", dir / "flat.png", dir / "green.png", "--comp", "1"});
    ExpectRuns(dir, {"add", dir / "in.png", dir / "in.png", dir / "sum.png"});
    ExpectRuns(dir, {"blend", dir / "in.png", dir / "green.png", dir / "blend.png", "--alpha", "0.5", "--rect",
                     "2,3,9,8"});
    const bxpic::Picture in = bxpic::ReadPicture(dir / "in.png", nullptr);
    const bxpic::Picture red = bxpic::ReadPicture(dir / "red.png", nullptr);
    const bxpic::Picture green = bxpic::ReadPicture(dir / "green.png", nullptr);
    const bxpic::Picture sum = bxpic::ReadPicture(dir / "sum.png", nullptr);
    const bxpic::Picture blend = bxpic::ReadPicture(dir / "blend.png", nullptr);
    ASSERT_EQ(red.Comp(), 1);
    for (int y = 0; y < in.Height(); ++y) {
        for (int x = 0; x < in.Width(); ++x) {
            const unsigned char* p = Pixel(in, x, y);
            ASSERT_EQ(Pixel(red, x, y)[0], p[2]);
            // The pixel expected after the insert: blue and red untouched, green replaced by 200.
            // The blend check below uses it again as the second operand.
            const unsigned char g[3] = {p[0], 200, p[2]};
            ASSERT_EQ(std::memcmp(Pixel(green, x, y), g, 3), 0);
            for (int c = 0; c < 3; ++c) {
                // The sum saturates instead of wrapping: at x = 13 red is 130, and 260 is held at
                // 255.
                ASSERT_EQ(Pixel(sum, x, y)[c], std::min(2 * p[c], 255));
                const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
                // At alpha 0.5 the result is the average rounded down. Only green differs between
                // the operands: at (2, 3) it is 36 and 200, giving 236 >> 1 = 118. Outside the
                // rectangle the first picture shows through unchanged.
                ASSERT_EQ(Pixel(blend, x, y)[c], inside ? (p[c] + g[c]) >> 1 : p[c]) << x << "," << y << "," << c;
            }
        }
    }
}

// ---- draw ------------------------------------------------------------------

TEST(DrawCommand, ShapesLandWhereAndInTheColourAsked)
{
    ScratchDir dir;
    bxpictest::WriteRgbPng(dir / "rgb.png", 20, 12, [](int, int, int) { return 0; });
    bxpictest::WriteGreyPng(dir / "grey.png", 20, 12, [](int, int) { return 0; });
    // The rectangle starts off the picture and must be clipped, leaving the 2 x 2 corner. The
    // first line gives a width before its colour; the second leaves it out and is one pixel thick.
    ExpectRuns(dir, {"draw", dir / "rgb.png", dir / "r.png", "--rect", "-5,-5,2,2,#0a141e", "--line",
                     "2,8,6,8,2,white", "--line", "10,1,14,1,#102030"});
    // The spline's four points all lie on row 5, but only the stretch between the second and third
    // is drawn, here columns 3 to 9. The outer two serve the curve without being reached.
    ExpectRuns(dir, {"draw", dir / "grey.png", dir / "g.png", "--spline", "0,5,3,5,9,5,20,5,#0ac81e", "--line",
                     "0,0,4,2,grey"});
    const bxpic::Picture r = bxpic::ReadPicture(dir / "r.png", nullptr);
    // The expected bytes are in blue, green, red order, so #0a141e, which is red 10, green 20,
    // blue 30, reads 30, 20, 10 in memory.
    const unsigned char fill[3] = {30, 20, 10}, white[3] = {255, 255, 255}, thin[3] = {0x30, 0x20, 0x10};
    const unsigned char none[3] = {0, 0, 0};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // The three shapes do not overlap, so the order of the cases does not matter. The line
            // of width 2 on row 8 covers rows 7 to 9, one on each side of its axis, and both end
            // columns, 2 and 6, belong to it.
            const unsigned char* want = x < 2 && y < 2                          ? fill
                                        : x >= 2 && x <= 6 && y >= 7 && y <= 9 ? white
                                        : x >= 10 && x <= 14 && y == 1         ? thin
                                                                               : none;
            ASSERT_EQ(std::memcmp(Pixel(r, x, y), want, 3), 0) << x << "," << y;
        }
    const bxpic::Picture g = bxpic::ReadPicture(dir / "g.png", nullptr);
    for (int x = 3; x <= 9; ++x)
        EXPECT_EQ(g.Row(5)[x], 200) << x;  // the largest byte of the colour
    // The pixels of the line from (0, 0) to (4, 2), which rises half a row per column. At x = 1
    // and x = 3 the exact heights are 0.5 and 1.5, and both go to the larger row.
    const int line[5][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& p : line)
        EXPECT_EQ(g.Row(p[1])[p[0]], 128);
    // Column 10 lies between the third point and the fourth, where nothing may be drawn.
    EXPECT_EQ(g.Row(5)[10], 0);
}

// ---- demo ------------------------------------------------------------------

TEST(DemoCommand, WritesTheGalleryAndItsContactSheet)
{
    ScratchDir dir;
    // The test does not make the gallery folder; the command has to create it.
    const bxpictest::RunResult r = RunBxpic(dir, {"demo", dir / "gallery"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("index.html"), std::string::npos);
    const std::string html = bxpictest::ReadAll(dir / "gallery/index.html");
    int pictures = 0;
    // Apart from index.html the folder may hold PNG files only, and each must be the source of an
    // image in the page. A picture written but not shown, or a stray file, fails here.
    for (const auto& e : std::filesystem::directory_iterator(dir / "gallery")) {
        const std::string name = e.path().filename().string();
        if (name == "index.html")
            continue;
        ASSERT_EQ(e.path().extension(), ".png") << name;
        EXPECT_NE(html.find("src=\"" + name + "\""), std::string::npos) << name;
        const bxpic::Picture pic = bxpic::ReadPicture(e.path().string(), nullptr);
        EXPECT_EQ(pic.Width(), 320) << name;
        ++pictures;
    }
    // A lower bound, so that pictures can be added to the gallery without touching this test.
    EXPECT_GE(pictures, 16);
    // The page quotes the library calls behind its pictures. These fragments must match its text
    // exactly, spaces included, so rewording a caption can break the test.
    for (const char* call : {"eBxConstant, false", "eBxConstant, true", "eBxBilinear, true", "eBxBicubic, false",
                             "{80,60,240,180}", "ConvertBpcComp(pic, 8, 1)", "ExtractComponent(plane, 2, yuv)",
                             "TransparentCopy", "DrawSplineSegment", "FillRect"})
        EXPECT_NE(html.find(call), std::string::npos) << call;
}

// The README's tour shows gallery pictures with the commands that remake them.
TEST(DemoCommand, TheTourCommandsRemakeTheGalleryPictures)
{
    ScratchDir dir;
    ASSERT_EQ(RunBxpic(dir, {"demo", dir / "g"}).exitCode, 0);
    const std::string pic = dir / "g/test-picture.png";
    // Each step holds a full command line and the gallery picture it has to reproduce. All write
    // to t.png, so the result is read before the next step overwrites it. The blend step takes
    // transform-bicubic.png from the gallery itself.
    const struct
    {
        std::vector<std::string> args;
        const char* gallery;
    } tour[] = {
        {{"transform", pic, dir / "t.png", "--angle", "15", "--scale", "2.5", "--interp", "nearest"},
         "transform-nearest.png"},
        {{"transform", pic, dir / "t.png", "--angle", "15", "--scale", "2.5", "--interp", "bicubic", "--fast"},
         "transform-bicubic-fast.png"},
        {{"transform", pic, dir / "t.png", "--angle", "-30", "--scale", "1.6", "--interp", "bicubic", "--fill", "40",
          "--frame", "0,0,320,240/80,60,240,180"},
         "transform-frame.png"},
        {{"convert", pic, dir / "t.png", "--comp", "1"}, "convert-grey.png"},
        {{"blend", pic, dir / "g/transform-bicubic.png", dir / "t.png", "--alpha", "0.5", "--rect", "40,30,280,210"},
         "blend.png"},
    };
    for (const auto& step : tour) {
        ExpectRuns(dir, step.args);
        const bxpic::Picture made = bxpic::ReadPicture(dir / "t.png", nullptr);
        // The slash binds tighter than the plus, so the folder path is built first and the file
        // name is then appended to that string.
        const bxpic::Picture shown = bxpic::ReadPicture(dir / "g/" + step.gallery, nullptr);
        ASSERT_EQ(made.Buf().nSize, shown.Buf().nSize) << step.gallery;
        EXPECT_EQ(std::memcmp(made.Buf().pData, shown.Buf().pData, static_cast<std::size_t>(made.Buf().nSize)), 0)
            << step.gallery;
    }
    ExpectRuns(dir, {"yuv", pic, dir / "yuv.png"});
    ExpectRuns(dir, {"extract", dir / "yuv.png", dir / "v.png", "--comp", "1"});
    // Unlike the steps above, this compares the files themselves, encoding included.
    EXPECT_EQ(bxpictest::ReadAll(dir / "v.png"), bxpictest::ReadAll(dir / "g/yuv-v.png"));
}

// Without --quality a JPEG is written at 90, in one file as in a batch.
TEST(ConversionCommands, TheDefaultJpegQualityIsNinety)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png", 64, 48);
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "default.jpg"});
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "q90.jpg", "--quality", "90"});
    ExpectRuns(dir, {"transform", dir / "in.png", dir / "q89.jpg", "--quality", "89"});
    // The batch form keeps the base name and takes the new extension from --ext, so in.png becomes
    // batch/in.jpg.
    ExpectRuns(dir, {"transform", dir / "in.png", "--out-dir", dir / "batch", "--ext", "jpg"});
    const std::string q90 = bxpictest::ReadAll(dir / "q90.jpg");
    // Without this check, the comparisons below could succeed on nothing but empty strings.
    ASSERT_FALSE(q90.empty());
    EXPECT_TRUE(bxpictest::ReadAll(dir / "default.jpg") == q90);
    EXPECT_TRUE(bxpictest::ReadAll(dir / "batch/in.jpg") == q90);
    // One step of quality must change the file; otherwise the equalities above would prove nothing
    // about which quality was used.
    EXPECT_FALSE(bxpictest::ReadAll(dir / "q89.jpg") == q90);
}

// ---- bad input -------------------------------------------------------------

TEST(BadInput, ClearMessageNonZeroExitAndNothingWritten)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    bxpictest::WriteGreyPng(dir / "grey.png", 24, 20, [](int x, int y) { return x + y; });
    bxpictest::WriteGreyPng(dir / "small.png", 8, 8, [](int x, int y) { return x * y; });
    // A row is 12 bytes: two pixels of three components at two bytes each.
    bxpictest::WriteRawPng(dir / "deep.png", 2, 2, PNG_COLOR_TYPE_RGB, 16, {std::vector<unsigned char>(12, 1), std::vector<unsigned char>(12, 2)});
    const std::string good = bxpictest::ReadAll(dir / "in.png");
    // The closing IEND chunk of a PNG takes 12 bytes, so cutting 30 also damages the chunk before
    // it.
    bxpictest::WriteAll(dir / "cut.png", good.substr(0, good.size() - 30));
    bxpictest::WriteAll(dir / "text.png", "plain text, not a PNG\n");
    bxpictest::WriteAll(dir / "unreadable.png", good);
    std::filesystem::permissions(dir / "unreadable.png", std::filesystem::perms::none);
    const bool canReadAnything = bxpictest::ReadAll(dir / "unreadable.png").size() != 0;  // root reads anything
    // Two folders for two different refusals: outdir has no extension to choose a format by, while
    // folder.png has a valid one and is refused for being a folder.
    std::filesystem::create_directory(dir / "outdir");
    std::filesystem::create_directory(dir / "folder.png");
    const std::string in = dir / "in.png", grey = dir / "grey.png", out = dir / "out.png";

    // Each row gives the arguments, a piece of the expected message and the exit code. Code 2 goes
    // with a command line that cannot be used, such as --spin, and 1 with one that does not fit
    // the files, such as a rectangle 25 wide on a 24-wide picture. A --comp beyond the planes
    // counts as 2, although its limit comes from the picture.
    bxpictest::ExpectRefused(dir, {
        {{"transform", dir / "missing.png", out}, "cannot open", 1},
        {{"transform", dir / "cut.png", out}, "damaged or truncated", 1},
        {{"transform", dir / "text.png", out}, "is not a picture file of a kind bxpic reads (PNG (.png), JPEG", 1},
        {{"transform", in, out, "--spin", "3"}, "not expected: --spin", 2},
        {{"transform", in, out, "--angle", "ten"}, "--angle expects a number", 2},
        {{"transform", in, out, "--angle", "nan"}, "--angle expects a number", 2},
        {{"transform", in, out, "--scale", "0"}, "--scale must be from", 2},
        {{"transform", in, out, "--threads", "0"}, "--threads must be from 1", 2},
        {{"transform", in, out, "--fill", "256"}, "--fill must be from 0 to 255", 2},
        {{"transform", in, out, "--interp", "cubic"}, "--interp expects nearest", 2},
        {{"transform", in, out, "--size", "10x0"}, "--size height must be from 1", 2},
        {{"transform", in, out, "--rect", "0,0,25,10"}, "reaches outside the 24x20 destination", 1},
        {{"transform", in, out, "--rect", "-1,0,5,5"}, "reaches outside", 1},
        {{"transform", in, out, "--rect", "0,0,4"}, "--rect expects LEFT,TOP,RIGHT,BOTTOM", 2},
        {{"transform", in, out, "--frame", "0,0,24,20/5,5,30,10"}, "reaches outside the outer rectangle", 1},
        {{"transform", in, out, "--frame", "0,0,24,20"}, "--frame expects OUTER/INNER", 2},
        {{"transform", dir / "deep.png", out, "--fast"}, "--fast serves 8-bit pictures", 1},
        {{"transform", in}, "takes IN OUT, or several inputs with --out-dir DIR; got 1 file name", 2},
        {{"convert", in, out}, "needs --bpc, --comp or both", 2},
        {{"convert", in, out, "--bpc", "32"}, "--bpc must be from 8 to 16", 2},
        {{"convert", in, out, "--comp", "2"}, "--comp must be 1 (grey) or 3", 2},
        {{"yuv", grey, out}, "needs an RGB picture", 1},
        {{"extract", in, out, "--comp", "3"}, "--comp must be from 0 to 2", 2},
        {{"extract", grey, out, "--comp", "1"}, "--comp must be from 0 to 0, got 1", 2},
        {{"insert", in, grey, out, "--comp", "3"}, "--comp must be from 0 to 2", 2},
        {{"insert", grey, grey, out, "--comp", "1"}, "--comp must be from 0 to 0, got 1", 2},
        {{"insert", in, dir / "small.png", out, "--comp", "0"}, "the plane " + dir / "small.png" + " is 8x8", 1},
        {{"insert", in, in, out, "--comp", "0"}, "must be grey", 1},
        {{"add", in, grey, out}, "must have one format", 1},
        {{"add", grey, dir / "small.png", out}, "the pictures must have one size", 1},
        {{"blend", in, in, out}, "--alpha is required", 2},
        {{"blend", in, in, out, "--alpha", "1.5"}, "--alpha must be from 0 to 1", 2},
        {{"blend", grey, dir / "small.png", out, "--alpha", "0.5"}, "reaches outside the 8x8 picture", 1},
        {{"blend", grey, grey, out, "--alpha", "0.5", "--rect", "0,0,24,21"}, "reaches outside the 24x20", 1},
        {{"draw", in, out}, "needs at least one of", 2},
        {{"draw", grey, out, "--rect", "1,1,5,5,red"}, "--rect needs an RGB picture", 1},
        {{"draw", grey, out, "--line", "1,1,5,5,3,red"}, "with a width above 1 needs an RGB picture", 1},
        {{"draw", in, out, "--line", "1,1,5,red"}, "--line expects X0,Y0,X1,Y1[,WIDTH],COLOUR", 2},
        {{"draw", in, out, "--line", "1,1,5,5,0,red"}, "--line width must be from 1", 2},
        {{"draw", in, out, "--rect", "1,1,5,5,#12"}, "--rect colour expects a colour", 2},
        {{"draw", in, out, "--point", "1,1,99999999999,1,red,blue"}, "--point must be from", 2},
        {{"demo", dir / "in.png/gallery"}, "cannot make the folder", 1},
        {{"transform", in, dir / "outdir"}, "has no extension to say its kind", 2},
        {{"transform", in, dir / "folder.png"}, "it is a folder", 1},
        {{"transform", in, dir / "nowhere/out.png"}, "No such file or directory", 1},
        {{"frobnicate", in, out}, "unknown command 'frobnicate'", 2},
    });
    // Kept out of the table because it depends on who runs the tests: a user who can read the file
    // regardless of its permissions would see the command succeed.
    if (!canReadAnything) {
        const bxpictest::RunResult r = RunBxpic(dir, {"transform", dir / "unreadable.png", out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    }
}

// The output already exists and the command fails on a rectangle that is too wide. The old content
// has to survive, so the output must not be opened for writing before the arguments have been
// checked against the picture.
TEST(BadInput, AFailedCommandKeepsAnEarlierOutput)
{
    ScratchDir dir;
    WriteColourPicture(dir / "in.png");
    bxpictest::WriteAll(dir / "out.png", "earlier result");
    const bxpictest::RunResult r = RunBxpic(dir, {"transform", dir / "in.png", dir / "out.png", "--rect", "0,0,99,9"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(bxpictest::ReadAll(dir / "out.png"), "earlier result");
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "out.png"}));
}

// Takes the command names from the program's own table, so a newly added command is covered
// without a change here.
TEST(Help, EveryCommandExplainsItselfWithExamples)
{
    ScratchDir dir;
    for (const bxpic::Command& c : bxpic::Commands()) {
        const std::string command = c.name;
        const bxpictest::RunResult r = RunBxpic(dir, {command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        // Searching backwards from position 0 can only match at the very start, so the usage line
        // has to open the output.
        EXPECT_EQ(r.out.rfind(std::string("usage: bxpic ") + command, 0), 0u) << command;
        EXPECT_NE(r.out.find("example"), std::string::npos) << command;
    }
    const bxpictest::RunResult overview = RunBxpic(dir, {"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("demo"), std::string::npos);
    // Running without any arguments is an error, unlike asking for --help.
    EXPECT_NE(RunBxpic(dir, {}).exitCode, 0);
}

// The README's tour turns a JPEG and a 16-bit TIFF made from the gallery.
TEST(DemoCommand, TheTourTurnsAJpegAndASixteenBitTiff)
{
    ScratchDir dir;
    ASSERT_EQ(RunBxpic(dir, {"demo", dir / "g"}).exitCode, 0);
    const std::string pic = dir / "g/test-picture.png";
    // The convert command insists on --bpc or --comp, so --comp 3 is given even though the aim
    // here is only to change the file format.
    ExpectRuns(dir, {"convert", pic, dir / "photo.jpg", "--comp", "3", "--quality", "92"});
    ExpectRuns(dir, {"transform", dir / "photo.jpg", dir / "turned.jpg", "--angle", "10", "--interp", "bicubic"});
    ExpectRuns(dir, {"convert", pic, dir / "scan.tif", "--bpc", "16"});
    ExpectRuns(dir, {"transform", dir / "scan.tif", dir / "scan-turned.tif", "--angle", "-2.5", "--interp", "bicubic"});
    EXPECT_STREQ(bxpic::DescribePicture(dir / "turned.jpg").format->Name(), "JPEG");
    const bxpic::Picture scan = bxpic::ReadPicture(dir / "scan-turned.tif", nullptr);
    EXPECT_EQ(scan.Bpc(), 16u);
    EXPECT_EQ(scan.Width(), 320);
    // The turned 16-bit scan is the turned 8-bit picture to within the rounding of the depths.
    ExpectRuns(dir, {"transform", pic, dir / "turned8.png", "--angle", "-2.5", "--interp", "bicubic"});
    const bxpic::Picture eight = bxpic::ReadPicture(dir / "turned8.png", nullptr);
    int worst = 0;
    for (int y = 0; y < eight.Height(); ++y)
        for (int x = 0; x < 3 * eight.Width(); ++x) {
            // The 16-bit samples are copied out of the byte rows with memcpy, which needs no
            // alignment. The loop counts samples, not pixels, so sample x starts at byte 2 * x.
            std::uint16_t w;
            std::memcpy(&w, scan.Row(y) + 2 * x, 2);
            // Scales 16 bits to 8 with rounding, 65535 giving 255. The sum is done in int, so
            // adding 128 cannot wrap. Since widening shifts by 8, a white sample of 255 becomes
            // 65280 and returns as 254, which is why a difference of 1 is allowed.
            worst = std::max(worst, std::abs((w + 128) / 257 - eight.Row(y)[x]));
        }
    EXPECT_LE(worst, 1);
    const bxpictest::RunResult info = RunBxpic(dir, {"info", dir / "photo.jpg", dir / "scan-turned.tif"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.out.find("scan-turned.tif: TIFF, 320x240, 3 components of 16 bits"), std::string::npos) << info.out;
}

// The man page documents every command that the program has.
TEST(Help, TheManPageDocumentsEveryCommand)
{
    // The path is a macro that the build has to define.
    const std::string page = bxpictest::ReadAll(BXPIC_MAN_PAGE);
    ASSERT_FALSE(page.empty());
    // A command counts as documented only if its name follows the bold macro .B at the start of a
    // line; a mention in running text is not enough.
    for (const bxpic::Command& c : bxpic::Commands())
        EXPECT_NE(page.find(std::string("\n.B ") + c.name), std::string::npos) << c.name;
}
