// Small helpers for tests: pictures that release themselves, filled with
// seeded pseudo-random bytes, and byte snapshots to compare.
#ifndef BXPICBUF_TEST_PICTURES_H
#define BXPICBUF_TEST_PICTURES_H

#include "BxPicBufAPI.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace bxpicbuf::test {

// A picture with its own block, of exactly nSize bytes.
class OwnedPic
{
public:
    OwnedPic(int width, int height, int comp, int bpc, std::uint32_t seed = 1)
    {
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::ReinitHeap(pic, width, height, comp, bpc);
        std::mt19937 rng(seed);
        for (int i = 0; i < pic.nSize; ++i)
            pic.pData[i] = static_cast<unsigned char>(rng());
    }
    ~OwnedPic() { CBxPicBufAPI::DoneHeap(pic); }
    OwnedPic(const OwnedPic&) = delete;
    OwnedPic& operator=(const OwnedPic&) = delete;

    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(pic.pData, pic.pData + pic.nSize); }
    unsigned char& Byte(int x, int y, int bytesPerPixel, int k = 0)
    {
        return pic.pData[y * pic.nStride + x * bytesPerPixel + k];
    }
    template <class T> T Get(int x, int y) const
    {
        T v;
        std::memcpy(&v, pic.pData + y * pic.nStride + x * static_cast<int>(sizeof(T)) * pic.nComp, sizeof(T));
        return v;
    }
    template <class T> void Set(int x, int y, T v)
    {
        std::memcpy(pic.pData + y * pic.nStride + x * static_cast<int>(sizeof(T)) * pic.nComp, &v, sizeof(T));
    }

    SBxPicBuf pic;
};

}  // namespace bxpicbuf::test

#endif
