// Gray64 records that a host placed at an address off the 8-byte grid: every
// call that reads or writes their doubles gives the bytes it gives on an
// aligned record (the sanitizers' alignment check sees any typed access).
#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 37, kH = 11;

// A Gray64 picture in a host's block, its first byte `skew` bytes past an
// address that is a multiple of 8.
struct HostGray64
{
    std::vector<double> storage;
    SBxPicBuf pic;
    HostGray64(int skew, unsigned seed) : storage(kW * kH + 1)
    {
        CBxPicBufAPI::Init(pic);
        pic.pData = reinterpret_cast<unsigned char*>(storage.data()) + skew;
        pic.nStride = 8 * kW;
        pic.nSize = pic.nStride * kH;
        pic.nWidth = kW;
        pic.nHeight = kH;
        pic.nComp = 1;
        pic.nBpc = 64;
        std::mt19937 rng(seed);
        for (int i = 0; i < kW * kH; ++i) {
            const double v = static_cast<double>(static_cast<int>(rng() % 20001) - 10000) / 7.0;
            std::memcpy(pic.pData + 8 * i, &v, sizeof v);
        }
    }
    std::vector<unsigned char> Bytes() const { return {pic.pData, pic.pData + pic.nSize}; }
};

using Call = std::function<void(SBxPicBuf& dst, SBxPicBuf& src)>;

}  // namespace

TEST(UnalignedGray64, EveryCallGivesTheBytesOfAnAlignedRecord)
{
    const CBxRect<int> rect(2, 1, 35, 10);
    const CBxPicMap turn(18.5, 5.5, 18.0, 5.0, 20.0, 0.9);
    std::vector<std::pair<std::string, Call>> calls = {
        {"SetConst rect", [=](SBxPicBuf& d, SBxPicBuf&) { CBxPicBufAPI::SetConst(d, rect, 64); }},
        {"Copy rect", [=](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::Copy(d, s, rect); }},
        {"CopyRect",
         [](SBxPicBuf& d, SBxPicBuf& s) {
             CBxPicBufAPI::CopyRect(d, s, CBxPoint<int>(3, 2), CBxPoint<int>(1, 0), CBxSize<int>(30, 8));
         }},
        {"Move",
         [](SBxPicBuf& d, SBxPicBuf&) {
             CBxPicBufAPI::Copy(d, CBxPoint<int>(1, 1), CBxPoint<int>(0, 0), CBxSize<int>(30, 8));
         }},
        {"Plus", [](SBxPicBuf& d, SBxPicBuf& s) { CBxPicBufAPI::Plus(d, s); }},
    };
    for (const double alpha : {0.0, 0.25, 0.5, 0.75, 0.3})
        calls.push_back({"TransparentCopy " + std::to_string(alpha), [=](SBxPicBuf& d, SBxPicBuf& s) {
                             CBxPicBufAPI::TransparentCopy(d, s, rect, alpha);
                         }});
    for (const EBxInterpolation method : {eBxConstant, eBxBilinear, eBxBicubic})
        for (const bool fast : {false, true})
            calls.push_back({"Transform " + std::to_string(method) + (fast ? " fast" : ""),
                             [=](SBxPicBuf& d, SBxPicBuf& s) {
                                 CBxPicBufAPI::Transform(d, CBxRect<int>(0, 0, kW, kH), s, turn, method, fast);
                             }});

    for (const auto& call : calls)
        for (const int dstSkew : {1, 4, 0})
            for (const int srcSkew : {3, 0}) {
                SCOPED_TRACE(call.first + ", destination at +" + std::to_string(dstSkew) + ", source at +" +
                             std::to_string(srcSkew));
                HostGray64 dst(dstSkew, 1), src(srcSkew, 2), alignedDst(0, 1), alignedSrc(0, 2);
                call.second(alignedDst.pic, alignedSrc.pic);
                call.second(dst.pic, src.pic);
                EXPECT_EQ(dst.Bytes(), alignedDst.Bytes());
                EXPECT_NE(dst.Bytes(), HostGray64(0, 1).Bytes());  // the call did write
            }
}
