// Calls that read a second picture, given one of another format than the
// picture they write: each changes nothing, whatever the pair. Every picture
// is a block of exactly its own size, so that a read through the written
// picture's layout would leave the second block (seen under the sanitizers;
// the unchanged destination shows it in every build).
#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Format
{
    const char* name;
    int comp, bpc;
};

// One of each layout, a record of no format (a block of 0 bytes with 16 x 16
// geometry) and a cleared record.
const Format kFormats[] = {{"Gray8", 1, 8},   {"Rgb8", 3, 8},    {"Gray16", 1, 12}, {"Rgb16", 3, 16},
                           {"Gray32", 1, 32}, {"Rgb32", 3, 32},  {"Gray64", 1, 64}, {"NoFormat", 1, 0},
                           {"Cleared", 0, 0}};

constexpr int kSide = 16;

struct Pic
{
    SBxPicBuf pic;
    explicit Pic(const Format& f, unsigned char seed)
    {
        CBxPicBufAPI::Init(pic);
        if (f.comp == 0)
            return;
        CBxPicBufAPI::ReinitHeap(pic, kSide, kSide, f.comp, f.bpc);
        for (int i = 0; i < pic.nSize; ++i)
            pic.pData[i] = static_cast<unsigned char>(seed + 37 * i);
    }
    ~Pic() { CBxPicBufAPI::DoneHeap(pic); }
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;
    std::vector<unsigned char> Bytes() const { return {pic.pData, pic.pData + pic.nSize}; }
};

using TwoPictureCall = std::function<void(SBxPicBuf& dst, SBxPicBuf& src)>;

struct NamedCall
{
    std::string name;
    TwoPictureCall call;
};

std::vector<NamedCall> TwoPictureCalls()
{
    const CBxRect<int> whole(0, 0, kSide, kSide), inner(4, 4, 12, 12);
    const CBxPicMap identity(8.0, 8.0, 8.0, 8.0, 0.0, 1.0);
    const CBxPicMap turn(8.0, 8.0, 8.0, 8.0, 30.0, 0.8);
    std::vector<NamedCall> calls = {
        {"Copy rect", [=](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::Copy(d, s, whole); }},
        {"Copy frame", [=](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::Copy(d, s, whole, inner); }},
        {"CopyRect",
         [](SBxPicBuf& d, SBxPicBuf& s) {
             CBxPicBufAPI::CopyRect(d, s, CBxPoint<int>(0, 0), CBxPoint<int>(0, 0), CBxSize<int>(kSide, kSide));
         }},
        {"Plus", [](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::Plus(d, s); }},
        {"ConvertRGBtoYUV", [](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::ConvertRGBtoYUV(d, s); }},
        {"ConvertYUVtoRGB", [](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::ConvertYUVtoRGB(d, s); }},
    };
    for (const double alpha : {0.0, 0.25, 0.5, 0.75, 0.3})
        calls.push_back({"TransparentCopy " + std::to_string(alpha), [=](SBxPicBuf& d, SBxPicBuf& s) {
                             CBxPicBufAPI::TransparentCopy(d, s, whole, alpha);
                         }});
    using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
    const std::pair<const char*, Kernel> kernels[] = {
        {"TransformConstant", &CBxPicBufAPI::TransformConstant},
        {"TransformConstantFast", &CBxPicBufAPI::TransformConstantFast},
        {"TransformBilinear", &CBxPicBufAPI::TransformBilinear},
        {"TransformBilinearFast", &CBxPicBufAPI::TransformBilinearFast},
        {"TransformBicubic", &CBxPicBufAPI::TransformBicubic},
        {"TransformBicubicFast", &CBxPicBufAPI::TransformBicubicFast},
    };
    for (const auto& k : kernels)
        for (const CBxPicMap& map : {identity, turn})
            calls.push_back({k.first, [=](SBxPicBuf& d, SBxPicBuf& s) { k.second(d, s, map); }});
    for (const EBxInterpolation method : {eBxConstant, eBxBilinear, eBxBicubic})
        for (const bool fast : {false, true}) {
            const std::string name = "Transform " + std::to_string(method) + (fast ? " fast" : "");
            calls.push_back({name + " rect", [=](SBxPicBuf& d, SBxPicBuf& s) {
                                 CBxPicBufAPI::Transform(d, CBxRect<int>(2, 3, 14, 15), s, turn, method, fast);
                             }});
            calls.push_back({name + " frame", [=](SBxPicBuf& d, SBxPicBuf& s) {
                                 CBxPicBufAPI::Transform(d, whole, inner, s, turn, method, fast);
                             }});
        }
    return calls;
}

}  // namespace

TEST(TwoPictures, AnotherFormatChangesNothing)
{
    const std::vector<NamedCall> calls = TwoPictureCalls();
    for (const Format& written : kFormats)
        for (const Format& read : kFormats) {
            if (&written == &read)
                continue;
            for (const NamedCall& c : calls) {
                SCOPED_TRACE(c.name + " into " + written.name + " from " + read.name);
                Pic dst(written, 1), src(read, 2);
                const std::vector<unsigned char> dstBefore = dst.Bytes(), srcBefore = src.Bytes();
                c.call(dst.pic, src.pic);
                EXPECT_EQ(dst.Bytes(), dstBefore);
                EXPECT_EQ(src.Bytes(), srcBefore);
            }
        }
}

// Depths of 9 to 16 bits share one layout: a copy between two of them runs.
TEST(TwoPictures, WordDepthsShareALayout)
{
    Pic dst({"Gray16", 1, 10}, 1), src({"Gray16", 1, 16}, 2);
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 0, kSide, kSide));
    EXPECT_EQ(dst.Bytes(), src.Bytes());
}

// The whole-block copy looks at no format and reads no more than the source's
// nSize, also from a record of no format whose geometry claims more.
TEST(TwoPictures, WholeBlockCopyReadsNoMoreThanTheSourceBlock)
{
    for (const Format& read : kFormats) {
        SCOPED_TRACE(read.name);
        Pic dst({"Gray64", 1, 64}, 1), src(read, 2);
        std::vector<unsigned char> expected = dst.Bytes();
        const std::vector<unsigned char> srcBytes = src.Bytes();
        std::copy_n(srcBytes.begin(), std::min(srcBytes.size(), expected.size()), expected.begin());
        CBxPicBufAPI::Copy(dst.pic, src.pic);
        EXPECT_EQ(dst.Bytes(), expected);
    }
}
