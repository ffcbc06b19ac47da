// Every row loop of every instruction-set level this processor has, against
// the plain loop, byte for byte: random rows of every width up to a few
// blocks and a long one, rows of values at the ends of their range, rows
// starting at every place within 32 bytes and ending exactly at the end of their block
// (AddressSanitizer sees any read past it), and the rows that may work in
// place.
#include "convert/simd/ConvertRows.h"

#include "BxPicBufAPI.h"
#include "ConvertPictures.h"
#include "SimdTestLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace bxpicbuf;

namespace {

using Run = std::function<void(const ConvertRowTable&, unsigned char*, const unsigned char*, std::int64_t)>;

// One row loop: bytes per element written and read, and whether the
// destination's old bytes take part (they are then random too).
struct RowCase
{
    std::string name;
    int dstBytes, srcBytes;
    bool inPlace;  // the loop may run with dst == src
    Run run;
    bool doubles = false;  // elements are doubles (Plus of Gray64)
};

std::vector<RowCase> RowCases()
{
    std::vector<RowCase> cases = {
        {"RGB to YUV, bytes", 3, 3, true, [](auto& t, auto d, auto s, auto n) { t.rgbToYuvBytes(d, s, n); }},
        {"YUV to RGB, bytes", 3, 3, true, [](auto& t, auto d, auto s, auto n) { t.yuvToRgbBytes(d, s, n); }},
        {"RGB to YUV, words", 6, 6, true, [](auto& t, auto d, auto s, auto n) { t.rgbToYuvWords(d, s, n); }},
        {"YUV to RGB, words", 6, 6, true, [](auto& t, auto d, auto s, auto n) { t.yuvToRgbWords(d, s, n); }},
        {"Plus, Gray8", 1, 1, true, [](auto& t, auto d, auto s, auto n) { t.plusGray8(d, s, n); }},
        {"Plus, Gray64", 8, 8, true, [](auto& t, auto d, auto s, auto n) { t.plusGray64(d, s, n); }, true},
        {"average of three bytes", 1, 3, false, [](auto& t, auto d, auto s, auto n) { t.averageRgb8(d, s, n); }},
        {"grey byte repeated", 3, 1, false, [](auto& t, auto d, auto s, auto n) { t.repeatGray8(d, s, n); }},
    };
    for (unsigned k = 0; k < 3; ++k) {
        cases.push_back({"extract " + std::to_string(k), 1, 3, false,
                         [k](auto& t, auto d, auto s, auto n) { t.extractRgb8(d, s, n, k); }});
        cases.push_back({"insert " + std::to_string(k), 3, 1, false,
                         [k](auto& t, auto d, auto s, auto n) { t.insertRgb8(d, s, n, k); }});
    }
    for (unsigned shift = 1; shift <= 8; ++shift)
        cases.push_back({"bytes to words << " + std::to_string(shift), 2, 1, false,
                         [shift](auto& t, auto d, auto s, auto n) { t.bytesToWords(d, s, n, shift); }});
    return cases;
}

// A row of `bytes` random bytes that starts `offset` bytes into its block and
// ends at the block's end.
class Row
{
public:
    Row(std::size_t bytes, std::size_t offset, std::mt19937& rng) : block_(offset + bytes)
    {
        for (auto& b : block_)
            b = static_cast<unsigned char>(rng());
        p = block_.data() + offset;
        size = bytes;
    }
    std::vector<unsigned char> Bytes() const { return {p, p + size}; }

    unsigned char* p;
    std::size_t size;

private:
    std::vector<unsigned char> block_;
};

// Random doubles of every kind (including infinities, zeros of both signs,
// subnormals and one NaN operand) except two NaNs added together, whose
// result the hardware takes from either one.
void MakeDoublesAddable(unsigned char* a, unsigned char* b, std::size_t count)
{
    const double specials[] = {INFINITY, -INFINITY, 0.0, -0.0, 5e-324, -1.7976931348623157e308, NAN};
    for (std::size_t i = 0; i < count; ++i) {
        double x, y;
        std::memcpy(&x, a + 8 * i, 8);
        std::memcpy(&y, b + 8 * i, 8);
        if (i % 7 == 3)
            x = specials[(i / 7) % 7];
        if (std::isnan(x) && std::isnan(y))
            y = 1.0;
        std::memcpy(a + 8 * i, &x, 8);
        std::memcpy(b + 8 * i, &y, 8);
    }
}

// Sets most elements of a row to the ends of their range and the values next
// to them and to the colour offset, where clamps and saturations act.
void MakeExtreme(unsigned char* p, std::size_t bytes, std::size_t elementSize, std::mt19937& rng)
{
    const unsigned byteValues[] = {0, 1, 127, 128, 129, 254, 255};
    const unsigned wordValues[] = {0, 1, 32767, 32768, 32769, 65534, 65535};
    for (std::size_t i = 0; i + elementSize <= bytes; i += elementSize) {
        if (rng() % 4 == 0)
            continue;
        const std::size_t pick = rng() % 7;
        const unsigned v = elementSize == 1 ? byteValues[pick] : wordValues[pick];
        p[i] = static_cast<unsigned char>(v);
        if (elementSize == 2)
            p[i + 1] = static_cast<unsigned char>(v >> 8);
    }
}

void CopyBytes(unsigned char* to, const unsigned char* from, std::size_t n)
{
    if (n != 0)
        std::memcpy(to, from, n);
}

std::vector<std::int64_t> Widths()
{
    std::vector<std::int64_t> w;
    for (std::int64_t n = 0; n <= 70; ++n)
        w.push_back(n);
    // A head of up to 31 pixels, then two steps of 64 and what is left.
    for (std::int64_t n : {127, 128, 160, 161, 1001})
        w.push_back(n);
    return w;
}

}  // namespace

TEST(ConvertRowLevels, EveryLevelGivesThePlainBytes)
{
    const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
    std::mt19937 rng(20261222);
    for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
        const ConvertRowTable& fast = ConvertRowsAt(level);
        for (const RowCase& c : RowCases()) {
            for (std::int64_t n : Widths()) {
                for (std::size_t variant = 0; variant < 6; ++variant) {
                    // Starts at every place within 32 bytes of a boundary, where
                    // the rows that align their stores end their head.
                    const std::size_t offset = (variant * 13 + static_cast<std::size_t>(n) * 5) % 32;
                    const bool extreme = variant >= 4;
                    SCOPED_TRACE(::testing::Message() << LevelName(level) << ", " << c.name << ", width " << n
                                                      << ", offset " << offset << (extreme ? ", extreme values" : ""));
                    const auto count = static_cast<std::size_t>(n);
                    Row src(count * c.srcBytes, offset, rng), dst(count * c.dstBytes, 31 - offset, rng);
                    if (c.doubles) {
                        MakeDoublesAddable(dst.p, src.p, count);
                    } else if (extreme) {
                        const std::size_t elementSize = c.srcBytes == 6 ? 2 : 1;
                        MakeExtreme(src.p, src.size, elementSize, rng);
                        MakeExtreme(dst.p, dst.size, elementSize, rng);
                    }
                    Row expected(dst.size, 0, rng);
                    CopyBytes(expected.p, dst.p, dst.size);
                    const std::vector<unsigned char> srcBefore = src.Bytes();

                    c.run(plain, expected.p, src.p, n);
                    c.run(fast, dst.p, src.p, n);
                    ASSERT_EQ(dst.Bytes(), expected.Bytes());
                    ASSERT_EQ(src.Bytes(), srcBefore);

                    if (c.inPlace) {
                        Row same(dst.size, offset, rng), sameExpected(dst.size, 0, rng);
                        if (c.doubles)
                            MakeDoublesAddable(same.p, same.p, count);
                        else if (extreme)
                            MakeExtreme(same.p, same.size, c.srcBytes == 6 ? 2 : 1, rng);
                        CopyBytes(sameExpected.p, same.p, same.size);
                        c.run(plain, sameExpected.p, sameExpected.p, n);
                        c.run(fast, same.p, same.p, n);
                        ASSERT_EQ(same.Bytes(), sameExpected.Bytes());
                    }
                }
            }
        }
    }
}

// Rows long enough for the sums of bytes to run as two halves side by side
// (the second half's start, the steps left after both and the plain tail at
// several lengths and starts), apart and in place.
TEST(ConvertRowLevels, LongRowsOfByteSumsGiveThePlainBytes)
{
    const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
    std::mt19937 rng(20270104);
    const std::int64_t lengths[] = {(1 << 20) - 1, 1 << 20, (1 << 20) + 4095 + 37, (3 << 20) + 2111};
    for (std::int64_t n : lengths)
        for (std::size_t offset : {0u, 7u, 16u}) {
            const auto count = static_cast<std::size_t>(n);
            const Row sum(count, offset, rng), addend(count, 31 - offset, rng);
            Row work(count, offset, rng), expected(count, 0, rng), expectedSame(count, 0, rng);
            CopyBytes(expected.p, sum.p, count);
            plain.plusGray8(expected.p, addend.p, n);
            CopyBytes(expectedSame.p, addend.p, count);
            plain.plusGray8(expectedSame.p, expectedSame.p, n);
            for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
                SCOPED_TRACE(::testing::Message() << LevelName(level) << ", length " << n << ", offset " << offset);
                CopyBytes(work.p, sum.p, count);
                ConvertRowsAt(level).plusGray8(work.p, addend.p, n);
                ASSERT_EQ(work.Bytes(), expected.Bytes());
                CopyBytes(work.p, addend.p, count);
                ConvertRowsAt(level).plusGray8(work.p, work.p, n);
                ASSERT_EQ(work.Bytes(), expectedSame.Bytes());
            }
        }
}

// Pictures whose rows overlap with a shift (a window of the same block) are
// converted as the plain loops convert them, reading values that earlier
// pixels of the same call have already written.
TEST(ConvertRowLevels, OverlappingPicturesGiveThePlainResult)
{
    using convert_test::FillRandom;
    using convert_test::Picture;
    // Windows of 150 pixels in rows of 200, and pictures of two whole rows
    // back to back, which are added as one run.
    for (int bpc : {8, 64}) {
        for (int width : {150, 200}) {
            SCOPED_TRACE(::testing::Message() << bpc << " bits, width " << width);
            const int bytes = bpc / 8, height = width == 200 ? 2 : 3;
            Picture block(200, 3, 1, bpc), copy(200, 3, 1, bpc);
            FillRandom(block.pic, 5);
            if (bpc == 64)
                MakeDoublesAddable(block.pic.pData, block.pic.pData, 600);
            std::memcpy(copy.pic.pData, block.pic.pData, static_cast<std::size_t>(block.pic.nSize));

            // The accumulator starts one element after the addend.
            SBxPicBuf addend = block.pic, acc = block.pic;
            addend.nWidth = acc.nWidth = width;
            addend.nHeight = acc.nHeight = height;
            acc.pData += bytes;
            CBxPicBufAPI::Plus(acc, addend);

            const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
            for (int y = 0; y < height; ++y) {
                unsigned char* row = copy.pic.pData + y * copy.pic.nStride;
                (bpc == 8 ? plain.plusGray8 : plain.plusGray64)(row + bytes, row, width);
            }
            EXPECT_EQ(0, std::memcmp(block.pic.pData, copy.pic.pData, static_cast<std::size_t>(block.pic.nSize)));
        }
    }

    // A colour conversion into the same block three bytes further on.
    Picture block(64, 2, 3, 8), copy(64, 2, 3, 8);
    FillRandom(block.pic, 6);
    std::memcpy(copy.pic.pData, block.pic.pData, static_cast<std::size_t>(block.pic.nSize));
    SBxPicBuf src = block.pic, dst = block.pic;
    src.nWidth = dst.nWidth = 60;
    dst.pData += 3;
    ASSERT_EQ(0, CBxPicBufAPI::ConvertRGBtoYUV(dst, src));
    const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
    for (int y = 0; y < 2; ++y) {
        unsigned char* row = copy.pic.pData + y * copy.pic.nStride;
        plain.rgbToYuvBytes(row + 3, row, 60);
    }
    EXPECT_EQ(0, std::memcmp(block.pic.pData, copy.pic.pData, static_cast<std::size_t>(block.pic.nSize)));
}

// The entry points at every level that the override can select give the
// bytes of the plain level: colour space both ways, addition, planes and the
// depth and component-count conversions.
TEST(ConvertRowLevels, EntryPointsGiveThePlainBytesAtEveryActiveLevel)
{
    using convert_test::FillRandom;
    using convert_test::Picture;
    struct Step
    {
        const char* name;
        int comps, bpc;        // format of the picture written
        int srcComps, srcBpc;  // of the one read (0: none)
        char (*run)(SBxPicBuf& dst, SBxPicBuf& src);
    };
    const Step steps[] = {
        {"RGB to YUV, bytes", 3, 8, 3, 8,
         [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::ConvertRGBtoYUV(d, s); }},
        {"YUV to RGB, bytes", 3, 8, 3, 8,
         [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::ConvertYUVtoRGB(d, s); }},
        {"RGB to YUV, words", 3, 16, 3, 16,
         [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::ConvertRGBtoYUV(d, s); }},
        {"YUV to RGB, words", 3, 16, 3, 16,
         [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::ConvertYUVtoRGB(d, s); }},
        {"Plus, Gray8", 1, 8, 1, 8,
         [](SBxPicBuf& d, SBxPicBuf& s) {
             CBxPicBufAPI::Plus(d, s);
             return char{0};
         }},
        {"extract 1", 1, 8, 3, 8, [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::ExtractComponent(d, 1, s); }},
        {"insert 2", 3, 8, 1, 8, [](SBxPicBuf& d, SBxPicBuf& s) { return CBxPicBufAPI::InsertComponent(d, 2, s); }},
        {"Rgb8 to Gray8", 3, 8, 0, 0, [](SBxPicBuf& d, SBxPicBuf&) { return CBxPicBufAPI::ConvertBpcComp(d, 8, 1); }},
        {"Gray8 to Rgb8", 1, 8, 0, 0, [](SBxPicBuf& d, SBxPicBuf&) { return CBxPicBufAPI::ConvertBpcComp(d, 8, 3); }},
        {"Gray8 to 12 bits", 1, 8, 0, 0,
         [](SBxPicBuf& d, SBxPicBuf&) { return CBxPicBufAPI::ConvertBpcComp(d, 12, 1); }},
    };
    for (const Step& step : steps) {
        const auto run = [&](SimdLevel level) {
            bxpicbuf::test::ActiveLevelScope scope(level);
            Picture dst(77, 9, step.comps, step.bpc),
                src(77, 9, step.srcComps ? step.srcComps : 1, step.srcBpc ? step.srcBpc : 8);
            FillRandom(dst.pic, 11);
            FillRandom(src.pic, 12);
            EXPECT_EQ(step.run(dst.pic, src.pic), 0) << step.name;
            return std::vector<unsigned char>(dst.pic.pData, dst.pic.pData + dst.pic.nSize);
        };
        const std::vector<unsigned char> plain = run(SimdLevel::kPlain);
        for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest())
            EXPECT_EQ(run(level), plain) << step.name << " at " << LevelName(level);
    }
}
