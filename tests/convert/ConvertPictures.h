// Pictures for the conversion tests: blocks of exactly their size (so that
// AddressSanitizer sees any overrun), element access, windows into a larger
// picture, and snapshots that tell whether a call left a picture alone.
#ifndef BXPICBUF_TESTS_CONVERT_PICTURES_H
#define BXPICBUF_TESTS_CONVERT_PICTURES_H

#include "BxPicBufAPI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace convert_test {

// An owning picture, released at the end of its scope.
class Picture
{
public:
    Picture(int width, int height, int comps, int bpc)
    {
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::ReinitHeap(pic, width, height, comps, bpc);
        EXPECT_NE(pic.pData, nullptr);
    }
    ~Picture() { CBxPicBufAPI::DoneHeap(pic); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    SBxPicBuf pic;
};

inline std::size_t BytesPerComponent(const SBxPicBuf& p) { return (p.nBpc + 7) / 8; }

// Element i, counted in components from pData (rows back to back).
template <class T> T Get(const SBxPicBuf& p, std::size_t i)
{
    T v;
    std::memcpy(&v, p.pData + i * sizeof(T), sizeof v);
    return v;
}

template <class T> void Set(SBxPicBuf& p, std::size_t i, T v) { std::memcpy(p.pData + i * sizeof(T), &v, sizeof v); }

template <class T> std::vector<T> Elements(const SBxPicBuf& p)
{
    std::vector<T> out(static_cast<std::size_t>(p.nSize) / sizeof(T));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = Get<T>(p, i);
    return out;
}

template <class T> void SetElements(SBxPicBuf& p, const std::vector<T>& values)
{
    EXPECT_EQ(values.size() * sizeof(T), static_cast<std::size_t>(p.nSize));
    for (std::size_t i = 0; i < values.size(); ++i)
        Set(p, i, values[i]);
}

inline void FillRandom(SBxPicBuf& p, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < p.nSize; ++i)
        p.pData[i] = static_cast<unsigned char>(rng());
}

// A record describing the w x h pixels at (left, top) of parent, with the
// parent's row step and block size, as a sub-picture of any format has.
inline SBxPicBuf Window(const SBxPicBuf& parent, int left, int top, int w, int h)
{
    SBxPicBuf sub = parent;
    const std::size_t pixelBytes = BytesPerComponent(parent) * static_cast<std::size_t>(parent.nComp);
    sub.pData = parent.pData + static_cast<std::size_t>(top) * parent.nStride + left * pixelBytes;
    sub.nWidth = w;
    sub.nHeight = h;
    return sub;
}

// A copy of the window's pixels as a picture of its own with rows back to back.
inline void CopyOut(SBxPicBuf& out, const SBxPicBuf& window)
{
    const std::size_t rowBytes =
        BytesPerComponent(window) * static_cast<std::size_t>(window.nComp) * static_cast<std::size_t>(window.nWidth);
    for (int y = 0; y < window.nHeight; ++y)
        std::memcpy(out.pData + y * rowBytes, window.pData + static_cast<std::size_t>(y) * window.nStride, rowBytes);
}

inline std::vector<unsigned char> Bytes(const SBxPicBuf& p) { return {p.pData, p.pData + p.nSize}; }

// The parent's bytes as they are once the window's pixels equal those of
// flat, a picture of the window's size with rows back to back.
inline std::vector<unsigned char> ParentWithWindow(const SBxPicBuf& parent, const SBxPicBuf& window,
                                                   const SBxPicBuf& flat)
{
    std::vector<unsigned char> bytes = Bytes(parent);
    const std::size_t offset = static_cast<std::size_t>(window.pData - parent.pData);
    for (int y = 0; y < flat.nHeight; ++y)
        std::memcpy(bytes.data() + offset + static_cast<std::size_t>(y) * window.nStride,
                    flat.pData + static_cast<std::size_t>(y) * flat.nStride, static_cast<std::size_t>(flat.nStride));
    return bytes;
}

// The record and every byte of its block, as they were when taken.
class Snapshot
{
public:
    explicit Snapshot(const SBxPicBuf& p) : rec_(p), bytes_(p.pData, p.pData == nullptr ? p.pData : p.pData + p.nSize)
    {}

    ::testing::AssertionResult Unchanged(const SBxPicBuf& p) const
    {
        if (std::memcmp(&p, &rec_, sizeof p) != 0)
            return ::testing::AssertionFailure() << "the record changed";
        if (!bytes_.empty() && std::memcmp(p.pData, bytes_.data(), bytes_.size()) != 0)
            return ::testing::AssertionFailure() << "the pixels changed";
        return ::testing::AssertionSuccess();
    }

private:
    SBxPicBuf rec_;
    std::vector<unsigned char> bytes_;
};

}  // namespace convert_test

#endif
