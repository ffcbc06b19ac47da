// The colour-space rows of every instruction-set level against the plain
// rows on the inputs where an exact integer form could part from the double
// arithmetic: every byte pixel, and word pixels along whole lines of one
// component, which pass through every remainder of each numerator (the ties,
// whose double result may fall either way, and their neighbours), plus the
// extremes and random pixels. Each case runs into a separate row and in place.
//
// The exhaustive byte cases take about a second; the valgrind run skips
// tests named "*Exhaustively*".
#include "convert/simd/ColorAvx2.h"
#include "convert/simd/ConvertRows.h"
#include "SimdTestLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace bxpicbuf;

namespace {

struct Direction
{
    const char* name;
    RowFn ConvertRowTable::*bytes;
    RowFn ConvertRowTable::*words;
};

const Direction kDirections[] = {
    {"RGB to YUV", &ConvertRowTable::rgbToYuvBytes, &ConvertRowTable::rgbToYuvWords},
    {"YUV to RGB", &ConvertRowTable::yuvToRgbBytes, &ConvertRowTable::yuvToRgbWords},
};

// Converts `pixels` (three components of elementBytes each, back to back) in
// rows of `width` pixels (the last one shorter) with every level, into a
// separate row and in place, and compares each with the plain row.
void ExpectEveryLevelAsPlain(const std::vector<unsigned char>& pixels, int elementBytes, std::int64_t width,
                             RowFn ConvertRowTable::*row)
{
    const std::int64_t pixelBytes = 3 * elementBytes;
    const std::int64_t count = static_cast<std::int64_t>(pixels.size()) / pixelBytes;
    std::vector<unsigned char> expected(pixels.size());
    const RowFn plain = ConvertRowsAt(SimdLevel::kPlain).*row;
    for (std::int64_t x = 0; x < count; x += width)
        plain(expected.data() + x * pixelBytes, pixels.data() + x * pixelBytes, std::min(width, count - x));

    for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
        SCOPED_TRACE(::testing::Message() << "level " << LevelName(level));
        const RowFn fast = ConvertRowsAt(level).*row;
        std::vector<unsigned char> out(pixels.size()), same(pixels);
        for (std::int64_t x = 0; x < count; x += width) {
            // Each row in a block of exactly its size, so that reads past it show.
            const std::int64_t n = std::min(width, count - x);
            std::vector<unsigned char> src(pixels.begin() + x * pixelBytes, pixels.begin() + (x + n) * pixelBytes);
            std::vector<unsigned char> dst(src.size());
            fast(dst.data(), src.data(), n);
            std::memcpy(out.data() + x * pixelBytes, dst.data(), dst.size());
            fast(same.data() + x * pixelBytes, same.data() + x * pixelBytes, n);
        }
        for (std::int64_t i = 0; i < count; ++i) {
            const unsigned char* e = expected.data() + i * pixelBytes;
            if (std::memcmp(out.data() + i * pixelBytes, e, pixelBytes) != 0 ||
                std::memcmp(same.data() + i * pixelBytes, e, pixelBytes) != 0) {
                const unsigned char* in = pixels.data() + i * pixelBytes;
                auto component = [&](int c) { return elementBytes == 1 ? in[c] : in[2 * c] | in[2 * c + 1] << 8; };
                FAIL() << "pixel " << i << " (" << component(0) << ", " << component(1) << ", " << component(2)
                       << ") differs from the plain row";
            }
        }
    }
}

void PutWord(std::vector<unsigned char>& v, unsigned w)
{
    v.push_back(static_cast<unsigned char>(w));
    v.push_back(static_cast<unsigned char>(w >> 8));
}

// Pixels along lines: for each of `lines` random pairs of the other two
// components, one component runs through 0..65535; every component takes
// its turn.
std::vector<unsigned char> WordLines(int lines, std::mt19937& rng)
{
    std::vector<unsigned char> v;
    for (int swept = 0; swept < 3; ++swept)
        for (int line = 0; line < lines; ++line) {
            unsigned fixed[3];
            for (unsigned& f : fixed)
                f = static_cast<unsigned>(rng() & 0xFFFFu);
            for (unsigned t = 0; t <= 0xFFFF; ++t)
                for (int c = 0; c < 3; ++c)
                    PutWord(v, c == swept ? t : fixed[c]);
        }
    return v;
}

}  // namespace

TEST(ColorRowLevels, EveryBytePixelExhaustivelyAsThePlainRow)
{
    std::vector<unsigned char> all;
    all.reserve(3u << 24);
    for (std::uint32_t p = 0; p < (1u << 24); ++p)
        all.insert(all.end(), {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p >> 16)});
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.name);
        ExpectEveryLevelAsPlain(all, 1, 4099, d.bytes);
    }
}

// Along a line of G or R the luma numerator 587G + 299R + 114B + 500 takes
// every remainder modulo 1000 (587 and 299 are prime to 1000), ties and
// their neighbours included; along a line of V or U the numerators of R' and
// B' take every odd remainder modulo 1426 and 282 (steps 2000 and 500).
TEST(ColorRowLevels, WordLinesThroughEveryRemainderAsThePlainRow)
{
    std::mt19937 rng(4321);
    const std::vector<unsigned char> lines = WordLines(6, rng);
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.name);
        ExpectEveryLevelAsPlain(lines, 2, 1001, d.words);
    }
}

TEST(ColorRowLevels, WordExtremesAndRandomPixelsAsThePlainRow)
{
    const unsigned ends[] = {0, 1, 2, 32766, 32767, 32768, 32769, 65533, 65534, 65535};
    std::vector<unsigned char> v;
    for (unsigned a : ends)
        for (unsigned b : ends)
            for (unsigned c : ends)
                for (unsigned w : {a, b, c})
                    PutWord(v, w);
    std::mt19937 rng(97);
    for (int i = 0; i < 300000; ++i)
        for (int c = 0; c < 3; ++c)
            PutWord(v, rng() & 0xFFFFu);
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.name);
        // Rows of 64 pixels end exactly where a block does.
        for (std::int64_t width : {333, 64})
            ExpectEveryLevelAsPlain(v, 2, width, d.words);
    }
}

// Rows of every length up to seven blocks of the widest block loop (32
// pixels): the loops keep two blocks in flight, so they start, run and
// drain differently at each count of blocks, and the rest of the row goes
// through the plain code.
TEST(ColorRowLevels, EveryShortRowLengthAsThePlainRow)
{
    std::mt19937 rng(2024);
    for (const Direction& d : kDirections)
        for (int elementBytes : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << d.name << ", " << elementBytes << "-byte components");
            for (std::int64_t n = 1; n <= 7 * 32 + 1; ++n) {
                SCOPED_TRACE(::testing::Message() << n << " pixels");
                std::vector<unsigned char> v(static_cast<std::size_t>(3 * elementBytes * n));
                for (unsigned char& b : v)
                    b = static_cast<unsigned char>(rng());
                ExpectEveryLevelAsPlain(v, elementBytes, n, elementBytes == 1 ? d.bytes : d.words);
            }
        }
}

// The word rows take floor(m / 125) for 0 <= m < 2^23 as a truncated float
// product; the margin is thin, so every such m is checked. The sample (which
// valgrind runs) takes the multiples of 125 and their neighbours, where the
// product is nearest to an integer.
TEST(ColorRowLevels, FloatQuotientBy125ExhaustivelyExact)
{
    for (std::int32_t m = 0; m < (1 << 23); ++m)
        if (avx2::QuotientBy125(m) != m / 125)
            FAIL() << "m = " << m;
}

TEST(ColorRowLevels, FloatQuotientBy125ExactNextToMultiples)
{
    for (std::int32_t k = 0; 125 * k < (1 << 23); ++k)
        for (std::int32_t m = std::max(0, 125 * k - 1); m <= 125 * k + 1 && m < (1 << 23); ++m)
            ASSERT_EQ(avx2::QuotientBy125(m), m / 125) << "m = " << m;
    ASSERT_EQ(avx2::QuotientBy125((1 << 23) - 1), ((1 << 23) - 1) / 125);
}
