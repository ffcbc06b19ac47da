// bxpic end to end on pictures over its memory budget: forced to stream by a
// small --memory, every command gives the pixels it gives in memory; the
// budget holds for one large file and for a batch; damage found midway, a
// full disk and an interruption leave nothing behind; and a picture of more
// than 2 GiB, wider than 32767 pixels, goes through, and an output of more
// than 4 GiB is written as BigTIFF.
#include "FormatFiles.h"
#include "PictureFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <random>

using bxpictest::RunBxpic;
using bxpictest::ScratchDir;

namespace {

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Smooth gradients with noise on top, so that every method's taps differ.
bxpic::Picture Pattern(int w, int h, int comp, int bpc, unsigned int seed)
{
    bxpic::Picture pic(w, h, comp, bpc);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < comp; ++c) {
                const unsigned int v = static_cast<unsigned int>(x * (3 + c) + y * (5 - c)) * 1031u + random() % 4096u;
                if (bpc == 8) {
                    pic.Row(y)[x * comp + c] = static_cast<unsigned char>(v >> 6);
                } else {
                    const auto word = static_cast<std::uint16_t>(v);
                    std::memcpy(pic.Row(y) + 2 * (x * comp + c), &word, 2);
                }
            }
    return pic;
}

// pic as a TIFF of strips of 3 rows, written by libtiff itself.
void WriteStripTiff(const std::string& path, const bxpic::Picture& pic)
{
    bxpictest::TiffLayout l{pic.Width(), pic.Height(), static_cast<std::uint16_t>(pic.Comp()),
                            static_cast<std::uint16_t>(pic.Bpc()),
                            static_cast<std::uint16_t>(pic.Comp() == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB),
                            COMPRESSION_LZW};
    std::vector<unsigned char> samples;
    const std::size_t pixel = static_cast<std::size_t>(pic.Comp()) * (pic.Bpc() / 8);
    for (int y = 0; y < pic.Height(); ++y) {
        const unsigned char* row = pic.Row(y);
        for (int x = 0; x < pic.Width(); ++x) {
            // The file holds red first; the picture blue first.
            for (int c = 0; c < pic.Comp(); ++c) {
                const int from = pic.Comp() == 3 ? 2 - c : c;
                const std::size_t bytes = pixel / static_cast<std::size_t>(pic.Comp());
                samples.insert(samples.end(), row + x * pixel + from * bytes, row + x * pixel + (from + 1) * bytes);
            }
        }
    }
    bxpictest::WriteRawTiff(path, l, samples);
}

bool SamePixels(const std::string& a, const std::string& b)
{
    const bxpic::Picture pa = bxpic::ReadPicture(a, nullptr);
    const bxpic::Picture pb = bxpic::ReadPicture(b, nullptr);
    return pa.Width() == pb.Width() && pa.Height() == pb.Height() && pa.Comp() == pb.Comp() &&
           pa.Bpc() == pb.Bpc() &&
           std::memcmp(pa.Buf().pData, pb.Buf().pData, static_cast<std::size_t>(pa.Buf().nSize)) == 0;
}

// Runs args (the command, then its files and options) whole, then streaming
// under a budget of the input's own size, which holds less than the input
// and its result, and expects the same output: the same pixels for TIFF, the
// same bytes for PNG and JPEG (the same rows give the same encoding).
void ExpectStreamedLikeWhole(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& out,
                             long long budget, const std::string& what)
{
    const std::string whole = dir / ("whole" + out), streamed = dir / ("streamed" + out);
    std::vector<std::string> a = args, b = args;
    std::size_t files = 0;
    while (files < args.size() && args[files].compare(0, 2, "--") != 0)
        ++files;
    a.insert(a.begin() + static_cast<long>(files), whole);
    b.insert(b.begin() + static_cast<long>(files), streamed);
    b = Concat(b, {"--memory", std::to_string(budget), "--tile", "16x16", "--threads", "3"});
    const bxpictest::RunResult ra = RunBxpic(dir, a);
    ASSERT_EQ(ra.exitCode, 0) << what << ": " << ra.err;
    const bxpictest::RunResult rb = RunBxpic(dir, b);
    ASSERT_EQ(rb.exitCode, 0) << what << ": " << rb.err;
    if (out == ".tif")
        EXPECT_TRUE(SamePixels(whole, streamed)) << what;
    else
        EXPECT_TRUE(bxpictest::ReadAll(whole) == bxpictest::ReadAll(streamed)) << what;
    std::remove(whole.c_str());
    std::remove(streamed.c_str());
}

// Whether the program's resident memory is its own: under AddressSanitizer
// it is the sanitizer allocator's, with its quarantine and shadow.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnMemory = false;
#else
constexpr bool kOwnMemory = true;
#endif
#else
constexpr bool kOwnMemory = true;
#endif

// A w x h picture at path made by bxpic from a small pattern, so that the
// tests' own process stays small: a program started from it begins with its
// resident memory, which would hide the program's own peak.
void MakeLarge(const ScratchDir& dir, const std::string& path, int w, int h, int comp, unsigned int seed,
               const std::vector<std::string>& options = {})
{
    const std::string small = dir / "small.png";
    bxpic::SavePicture(small, Pattern(160, 120, comp, 8, seed).Buf());
    const bxpictest::RunResult r = RunBxpic(
        dir, Concat({"transform", small, path, "--size", std::to_string(w) + "x" + std::to_string(h), "--scale",
                     std::to_string(w / 150.0), "--angle", "3", "--interp", "bicubic"},
                    options));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::remove(small.c_str());
}

}  // namespace

// Every command, method, 8- and 16-bit format and input and output kind:
// streaming changes no pixel. The inputs are 72 x 56, their tiles or strips
// far smaller than the budget and the budget far smaller than the work.
TEST(Streaming, EveryCommandGivesTheInMemoryPixels)
{
    ScratchDir dir;
    const int w = 72, h = 56;
    struct Format
    {
        const char* name;
        int comp, bpc;
    };
    const Format formats[] = {{"Gray8", 1, 8}, {"Rgb8", 3, 8}, {"Gray16", 1, 16}, {"Rgb16", 3, 16}};
    bxpic::WriteSettings tiles16;
    tiles16.tileWidth = tiles16.tileHeight = 16;
    unsigned int seed = 1;
    for (const Format& f : formats) {
        const bxpic::Picture pic = Pattern(w, h, f.comp, f.bpc, seed++);
        const bxpic::Picture other = Pattern(w, h, f.comp, f.bpc, seed++);
        const bxpic::Picture plane = Pattern(w, h, 1, f.bpc, seed++);
        const long long budget = static_cast<long long>(pic.Buf().nSize);
        // The input kinds: PNG, JPEG (8-bit), tiled TIFF, TIFF in strips.
        std::vector<std::string> inputs = {dir / (std::string(f.name) + ".png")};
        bxpic::SavePicture(inputs.back(), pic.Buf());
        if (f.bpc == 8) {
            inputs.push_back(dir / (std::string(f.name) + ".jpg"));
            bxpic::SavePicture(inputs.back(), pic.Buf());
        }
        inputs.push_back(dir / (std::string(f.name) + "-tiles.tif"));
        bxpic::SavePicture(inputs.back(), pic.Buf(), tiles16);
        inputs.push_back(dir / (std::string(f.name) + "-strips.tif"));
        WriteStripTiff(inputs.back(), pic);
        const std::string otherPath = dir / (std::string(f.name) + "-other.tif");
        bxpic::SavePicture(otherPath, other.Buf(), tiles16);
        const std::string planePath = dir / (std::string(f.name) + "-plane.png");
        bxpic::SavePicture(planePath, plane.Buf());

        // Every method and speed, turned, shrunk and enlarged, the rectangle
        // and the frame forms, on the tiled TIFF.
        const std::vector<std::vector<std::string>> turns = {
            {"--angle", "30", "--interp", "bilinear"},
            {"--angle", "-71", "--scale", "0.45", "--interp", "nearest"},
            {"--angle", "200", "--scale", "2.6", "--interp", "bicubic", "--size", "90x61"},
            {"--angle", "12", "--interp", "bicubic", "--fill", "90", "--frame", "4,3,70,50/20,15,41,33"},
            {"--angle", "-5", "--scale", "1.3", "--interp", "bilinear", "--rect", "7,9,60,31"},
            {"--angle", "33", "--interp", "nearest", "--fast"},
            {"--angle", "-48", "--scale", "0.7", "--interp", "bilinear", "--fast"},
            {"--angle", "101", "--scale", "1.9", "--interp", "bicubic", "--fast", "--frame", "0,0,72,56/9,9,50,40"},
        };
        for (const auto& turn : turns) {
            if (f.bpc != 8 && std::find(turn.begin(), turn.end(), "--fast") != turn.end())
                continue;
            ExpectStreamedLikeWhole(dir, Concat({"transform", inputs[f.bpc == 8 ? 2 : 1]}, turn), ".tif", budget,
                                    std::string(f.name) + " transform " + turn[1] + " " + turn.back());
        }
        // Each command on each input kind, into each output kind.
        std::vector<std::vector<std::string>> commands = {
            {"transform", "", "--angle", "23", "--interp", "bicubic"},
            {"convert", "", "--comp", f.comp == 1 ? "3" : "1"},
            {"convert", "", "--bpc", f.bpc == 8 ? "12" : "8"},
            {"extract", "", "--comp", "0"},
            {"insert", "", planePath, "--comp", "0"},
        };
        if (f.comp == 3) {
            commands.push_back({"yuv", ""});
            commands.push_back({"rgb", ""});
        }
        if (f.bpc == 8) {
            commands.push_back({"add", "", otherPath});
            commands.push_back({"blend", "", otherPath, "--alpha", "0.3", "--rect", "5,7,61,50"});
            commands.push_back({"blend", "", otherPath, "--alpha", "0.8"});
        }
        for (const std::string& in : inputs) {
            for (auto command : commands) {
                command[1] = in;
                const bool eightBitOut = command[0] == "convert" && command[2] == "--bpc" ? command[3] == "8"
                                                                                            : f.bpc == 8;
                for (const char* out : {".png", ".tif", ".jpg"}) {
                    if (std::string(out) == ".jpg" && !eightBitOut)
                        continue;
                    ExpectStreamedLikeWhole(dir, command, out, budget,
                                            std::string(f.name) + " " + command[0] + " " + in + " to " + out);
                }
            }
        }
    }
}

// A Deflate TIFF output, made on one thread (its tiles compressed and
// written on a thread beside it) or on several, whole or streaming, under a
// budget that leaves room for one waiting tile or for many: the pixels of
// the uncompressed output made in memory, for each format, with tiles that
// reach past the picture's edges.
TEST(Streaming, DeflateOnOneThreadOrManyGivesTheInMemoryPixels)
{
    ScratchDir dir;
    const std::vector<std::string> turn = {"transform", "--angle", "17", "--scale", "1.4", "--size", "150x100",
                                           "--interp", "bicubic"};
    const struct
    {
        const char* name;
        int comp, bpc;
        std::vector<std::string> work;  // the command, then its options
    } formats[] = {{"Gray8", 1, 8, turn},
                   {"Rgb8", 3, 8, turn},
                   {"Rgb16", 3, 16, turn},
                   {"Gray12", 1, 16, {"convert", "--bpc", "12"}}};
    const std::vector<std::vector<std::string>> runs = {
        {"--threads", "1"},
        {"--threads", "1", "--memory", "20K"},
        {"--threads", "1", "--memory", "2M"},
        {"--threads", "4", "--memory", "20K"},
        {"--threads", "4"},
    };
    unsigned int seed = 40;
    for (const auto& f : formats) {
        const std::string in = dir / (std::string(f.name) + ".tif");
        bxpic::WriteSettings tiles16;
        tiles16.tileWidth = tiles16.tileHeight = 16;
        bxpic::SavePicture(in, Pattern(90, 70, f.comp, f.bpc, seed++).Buf(), tiles16);
        const auto line = [&](const std::string& out, const char* compression) {
            return Concat({f.work[0], in, out, "--tile", "48x32", "--compression", compression},
                          std::vector<std::string>(f.work.begin() + 1, f.work.end()));
        };
        const std::string reference = dir / "reference.tif", out = dir / "out.tif";
        bxpictest::RunResult r = RunBxpic(dir, line(reference, "none"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const auto& run : runs) {
            const std::string what = std::string(f.name) + " " + run[1] + (run.size() > 2 ? " " + run[3] : "");
            r = RunBxpic(dir, Concat(line(out, "deflate"), run));
            ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
            EXPECT_TRUE(SamePixels(reference, out)) << what;
            std::remove(out.c_str());
        }
    }
}

// A picture whose work passes the budget streams within it: a 2400 x 2000
// grey PNG turned into a picture of its size holds 9.6 MB whole, and under a
// budget of 1 MiB the run (copying the PNG's rows to a temporary file first)
// stays near the program's own size and leaves only its output.
TEST(Streaming, APictureOverTheBudgetStaysWithinIt)
{
    if (!kOwnMemory)
        GTEST_SKIP() << "resident memory is the sanitizer's";
    ScratchDir dir;
    MakeLarge(dir, dir / "in.png", 2400, 2000, 1, 3);
    const std::vector<std::string> turn = {"transform", dir / "in.png", dir / "out.tif", "--angle", "30"};
    long whole = 0, streamed = 0;
    ASSERT_EQ(bxpictest::RunBxpicUnder(dir, turn, bxpictest::Limits(), &whole).exitCode, 0);
    const bxpictest::RunResult r = bxpictest::RunBxpicUnder(dir, Concat(turn, {"--memory", "1M"}), bxpictest::Limits(),
                                                            &streamed);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(whole, 9600) << "KiB, whole";
    EXPECT_LT(streamed, whole - 6000) << "KiB, streamed; whole " << whole << " KiB";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "out.tif"}));
}

// A batch starts files only while the budget allows: eight such pictures on
// eight threads would hold 48 MB at once; with a budget of 7 MiB each goes
// whole, but one at a time.
TEST(Streaming, ABatchKeepsWithinTheBudget)
{
    if (!kOwnMemory)
        GTEST_SKIP() << "resident memory is the sanitizer's";
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(dir / ("in" + std::to_string(i) + ".tif"));
        MakeLarge(dir, inputs.back(), 2000, 1500, 1, static_cast<unsigned int>(i), {"--compression", "none"});
    }
    const std::vector<std::string> batch = Concat(
        Concat({"transform"}, inputs), {"--angle", "10", "--out-dir", dir / "o", "--threads", "8", "--compression", "none"});
    long unbounded = 0, bounded = 0;
    ASSERT_EQ(bxpictest::RunBxpicUnder(dir, batch, bxpictest::Limits(), &unbounded).exitCode, 0);
    ASSERT_EQ(bxpictest::RunBxpicUnder(dir, Concat(batch, {"--memory", "7M"}), bxpictest::Limits(), &bounded).exitCode,
              0);
    EXPECT_GT(unbounded, bounded + 20000) << "KiB";
    EXPECT_EQ(ScratchDir::NamesIn(dir / "o").size(), 8u);
}

// A batch with files that go whole and files that stream gives each the
// output it gives alone, whole.
TEST(Streaming, ABatchOfWholeAndStreamedFilesGivesEachItsOwnOutput)
{
    ScratchDir dir;
    bxpic::SavePicture(dir / "a.png", Pattern(300, 200, 3, 8, 1).Buf());
    bxpic::SavePicture(dir / "b.tif", Pattern(20, 10, 3, 8, 2).Buf());
    bxpic::SavePicture(dir / "c.tif", Pattern(260, 240, 3, 8, 3).Buf());
    const std::vector<std::string> turn = {"--angle", "33", "--interp", "bicubic"};
    const bxpictest::RunResult r = RunBxpic(
        dir, Concat({"transform", dir / "a.png", dir / "b.tif", dir / "c.tif", "--out-dir", dir / "o", "--ext", "tif",
                     "--memory", "100K", "--threads", "4"},
                    turn));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"a", "b", "c"}) {
        const std::string in = dir / (std::string(name) + (name[0] == 'a' ? ".png" : ".tif"));
        ASSERT_EQ(RunBxpic(dir, Concat({"transform", in, dir / "alone.tif"}, turn)).exitCode, 0);
        EXPECT_TRUE(SamePixels(dir / "alone.tif", dir / ("o/" + std::string(name) + ".tif"))) << name;
    }
}

// Damage found while a picture streams: the run fails naming the file and
// where it broke, and leaves no output and no temporary file, beside the
// output or in TMPDIR.
TEST(Streaming, DamageFoundMidwayLeavesNothingAndSaysWhere)
{
    ScratchDir dir, tmp;
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    const bxpic::Picture pic = Pattern(96, 64, 3, 8, 9);
    bxpic::WriteSettings tiles16;
    tiles16.tileWidth = tiles16.tileHeight = 16;
    bxpic::SavePicture(dir / "tiles.tif", pic.Buf(), tiles16);
    {
        // The stored bytes of tile 9 (the fourth across in the second row)
        // overwritten: what Deflate cannot decode.
        TIFF* t = TIFFOpen((dir / "tiles.tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        const std::uint64_t offset = TIFFGetStrileOffset(t, 9), count = TIFFGetStrileByteCount(t, 9);
        TIFFClose(t);
        ASSERT_GT(offset, 0u);
        std::string bytes = bxpictest::ReadAll(dir / "tiles.tif");
        for (std::uint64_t i = 2; i < count; ++i)
            bytes[offset + i] = static_cast<char>(0xa5 ^ i);
        bxpictest::WriteAll(dir / "tiles.tif", bytes);
    }
    bxpic::SavePicture(dir / "rows.png", pic.Buf());
    {
        const std::string bytes = bxpictest::ReadAll(dir / "rows.png");
        bxpictest::WriteAll(dir / "rows.png", bytes.substr(0, bytes.size() / 2));
    }
    bxpic::SavePicture(dir / "photo.jpg", pic.Buf());
    {
        const std::string bytes = bxpictest::ReadAll(dir / "photo.jpg");
        bxpictest::WriteAll(dir / "photo.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    }
    const std::vector<std::string> before = dir.Names();
    const struct
    {
        const char* in;
        std::string message;
    } cases[] = {
        {"tiles.tif", "tiles.tif: damaged or truncated TIFF at tile 9 (columns 48 to 63, rows 16 to 31)"},
        {"rows.png", "rows.png: damaged or truncated PNG at row "},
        {"photo.jpg", "photo.jpg: damaged or truncated JPEG at row "},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& run :
             {std::vector<std::string>{"out.tif", "1"}, {"out.tif", "3"}, {"out.png", "3"}}) {
            const std::string& out = run[0];
            const bxpictest::RunResult r = RunBxpic(
                dir, {"transform", dir / c.in, dir / out, "--angle", "20", "--memory", "4K", "--threads", run[1]});
            EXPECT_EQ(r.exitCode, 1) << c.in << ": " << r.err;
            EXPECT_NE(r.err.find(dir / c.message), std::string::npos) << r.err;
            EXPECT_EQ(dir.Names(), before) << c.in << " to " << out;
            EXPECT_TRUE(tmp.Names().empty()) << c.in;
        }
    }
    unsetenv("TMPDIR");
}

// A full disk, for the temporary copy of an input as for the output: a
// clear error, nothing left behind, the input untouched.
TEST(Streaming, AFullDiskLeavesNothingBehind)
{
    ScratchDir dir;
    const bxpic::Picture pic = Pattern(300, 200, 3, 8, 11);
    bxpic::SavePicture(dir / "in.png", pic.Buf());
    bxpic::WriteSettings raw;
    raw.compression = bxpic::TiffCompression::kNone;
    raw.tileWidth = raw.tileHeight = 16;
    bxpic::SavePicture(dir / "in.tif", pic.Buf(), raw);
    const std::string inPng = bxpictest::ReadAll(dir / "in.png"), inTif = bxpictest::ReadAll(dir / "in.tif");
    const std::string tooLarge = std::strerror(EFBIG);
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // The PNG's rows (180000 bytes) pass the limit while they are copied.
        {{"convert", dir / "in.png", dir / "out.tif", "--comp", "1"},
         "cannot write the temporary copy of " + dir / "in.png" + " in " + dir.Path() + ": " + tooLarge},
        // The TIFF is read in place; its output, uncompressed, passes it.
        {{"transform", dir / "in.tif", dir / "out.tif", "--compression", "none", "--size", "400x300"},
         "cannot write " + dir / "out.tif" + ": " + tooLarge},
        // Deflate tiles pass it too, written by the thread beside the one
        // that makes them, or by the pool's.
        {{"transform", dir / "in.tif", dir / "out.tif", "--size", "900x700", "--threads", "1"},
         "cannot write " + dir / "out.tif" + ": " + tooLarge},
        {{"transform", dir / "in.tif", dir / "out.tif", "--size", "900x700", "--threads", "3"},
         "cannot write " + dir / "out.tif" + ": " + tooLarge},
    };
    bxpictest::Limits limits;
    limits.fileSize = 150000;
    for (const auto& c : cases) {
        const bxpictest::RunResult r = bxpictest::RunBxpicUnder(dir, Concat(c.args, {"--memory", "16K"}), limits);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "in.tif"}));
    }
    EXPECT_TRUE(bxpictest::ReadAll(dir / "in.png") == inPng);
    EXPECT_TRUE(bxpictest::ReadAll(dir / "in.tif") == inTif);
}

// A picture of 2.5 GB, 50000 pixels a side, stored as a few distinct
// Deflate tiles repeated: info says it streams, and pixels taken from far
// beyond 32767 and past the first 2 GiB come out as the file holds them.
TEST(Streaming, APictureOver2GiBAndWiderThan32767GoesThrough)
{
    ScratchDir dir;
    const std::uint32_t side = 50000, tile = 256;
    const std::uint32_t across = (side + tile - 1) / tile;
    // Tile t holds (x + 3 y + 17 (t mod 8)) mod 256 at its pixel (x, y).
    const auto value = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = y / tile * across + x / tile;
        return static_cast<unsigned char>((x % tile + 3 * (y % tile) + 17 * (t % 8)) & 255);
    };
    std::vector<std::vector<unsigned char>> stored(8);
    for (std::uint32_t k = 0; k < 8; ++k) {
        std::vector<unsigned char> pixels(tile * tile);
        for (std::uint32_t y = 0; y < tile; ++y)
            for (std::uint32_t x = 0; x < tile; ++x)
                pixels[y * tile + x] = static_cast<unsigned char>((x + 3 * y + 17 * k) & 255);
        uLongf size = compressBound(static_cast<uLong>(pixels.size()));
        stored[k].resize(size);
        ASSERT_EQ(compress2(stored[k].data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), 9), Z_OK);
        stored[k].resize(size);
    }
    TIFF* t = bxpictest::OpenGreyTiff(dir / "huge.tif", side, side, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
    for (std::uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i)
        TIFFWriteRawTile(t, i, stored[i % 8].data(), static_cast<tmsize_t>(stored[i % 8].size()));
    TIFFClose(t);

    const bxpictest::RunResult info = RunBxpic(dir, {"info", dir / "huge.tif"});
    EXPECT_NE(info.out.find("taken as it is, as Gray8; streams under the budget of 64 MiB (2.3 GiB of pixels)"),
              std::string::npos)
        << info.out;
    // 300 x 200 pixels from (45000, 43000) on, as they are.
    const bxpictest::RunResult r = RunBxpic(dir, {"transform", dir / "huge.tif", dir / "part.png", "--interp", "nearest",
                                                  "--size", "300x200", "--dst-anchor", "0,0", "--src-anchor",
                                                  "45000.5,43000.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bxpic::Picture part = bxpic::ReadPicture(dir / "part.png", nullptr);
    ASSERT_EQ(part.Width(), 300);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(part.Row(y)[x], value(45000 + x, 43000 + y)) << x << "," << y;
}

// An output of 4.4 GB of pixels, 66000 a side, nearly all fill, written as
// Deflate tiles on a pool: a BigTIFF file (version 43, offsets of 8 bytes)
// of the picture's size and tiles, with every tile stored, from which
// libtiff reads back the fill in the first and the last tile and the input,
// as it is, in the four tiles it lands across at (40180, 65500): beyond 32767
// and past the first 4 GiB of pixels (which end in row 65075).
TEST(Streaming, AnOutputOver4GiBIsWrittenAsBigTiff)
{
    ScratchDir dir;
    const std::uint32_t side = 66000, tile = 256, across = (side + tile - 1) / tile;
    const std::uint32_t left = 40180, top = 65500;
    const std::uint32_t w = 64, h = 48;
    const unsigned char fill = 77;
    const bxpic::Picture in = Pattern(static_cast<int>(w), static_cast<int>(h), 1, 8, 21);
    bxpic::SavePicture(dir / "in.png", in.Buf());
    const bxpictest::RunResult r = RunBxpic(
        dir, {"transform", dir / "in.png", dir / "out.tif", "--size", "66000x66000", "--fill", std::to_string(fill),
              "--interp", "nearest", "--dst-anchor", std::to_string(left) + "," + std::to_string(top), "--src-anchor",
              "0.5,0.5", "--threads", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The header: the byte order, version 43, offsets of 8 bytes, 0.
    unsigned char head[8] = {};
    std::FILE* file = std::fopen((dir / "out.tif").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    ASSERT_EQ(got, sizeof head);
    ASSERT_TRUE((head[0] == 'I' || head[0] == 'M') && head[1] == head[0]);
    const auto word = [&](int at) {
        return head[0] == 'I' ? head[at] | head[at + 1] << 8 : head[at] << 8 | head[at + 1];
    };
    EXPECT_EQ(word(2), 43);
    EXPECT_EQ(word(4), 8);
    EXPECT_EQ(word(6), 0);

    const std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen((dir / "out.tif").c_str(), "r"), TIFFClose);
    ASSERT_NE(tif, nullptr);
    TIFF* t = tif.get();
    std::uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    std::uint16_t samples = 0, bits = 0, compression = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    EXPECT_TRUE(TIFFIsBigTIFF(t));
    EXPECT_EQ(width, side);
    EXPECT_EQ(height, side);
    EXPECT_EQ(tileWidth, tile);
    EXPECT_EQ(tileHeight, tile);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_EQ(TIFFNumberOfTiles(t), across * across);
    std::uint32_t unstored = 0;
    for (std::uint32_t i = 0; i < across * across; ++i)
        unstored += TIFFGetStrileByteCount(t, i) == 0 ? 1 : 0;
    EXPECT_EQ(unstored, 0u);

    std::vector<unsigned char> pixels(static_cast<std::size_t>(TIFFTileSize(t)));
    const std::uint32_t corners[][2] = {{0, 0}, {side - 1, side - 1}, {left, top}, {left + w - 1, top},
                                        {left, top + h - 1}, {left + w - 1, top + h - 1}};
    for (const auto& corner : corners) {
        const std::uint32_t x0 = corner[0] / tile * tile, y0 = corner[1] / tile * tile;
        ASSERT_EQ(TIFFReadTile(t, pixels.data(), x0, y0, 0, 0), static_cast<tmsize_t>(pixels.size()))
            << x0 << "," << y0;
        for (std::uint32_t y = y0; y < std::min(y0 + tile, side); ++y)
            for (std::uint32_t x = x0; x < std::min(x0 + tile, side); ++x) {
                const bool input = x >= left && x < left + w && y >= top && y < top + h;
                ASSERT_EQ(pixels[(y - y0) * tile + (x - x0)],
                          input ? in.Row(static_cast<int>(y - top))[x - left] : fill)
                    << x << "," << y;
            }
    }
}
