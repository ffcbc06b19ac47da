// Built against the shipped library and its public header only, as a host is.
#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<SBxPicBuf>::value && std::is_trivially_default_constructible<SBxPicBuf>::value,
              "SBxPicBuf is a plain record");
static_assert(std::is_trivially_copyable<CBxRect<int>>::value &&
                  std::is_trivially_default_constructible<CBxRect<int>>::value,
              "CBxRect is a plain record");
static_assert(std::is_trivially_copyable<CBxPoint<int>>::value &&
                  std::is_trivially_default_constructible<CBxPoint<int>>::value,
              "CBxPoint is a plain record");
static_assert(std::is_trivially_copyable<CBxSize<int>>::value &&
                  std::is_trivially_default_constructible<CBxSize<int>>::value,
              "CBxSize is a plain record");
static_assert(std::is_trivially_copyable<CBxColor>::value && std::is_trivially_default_constructible<CBxColor>::value,
              "CBxColor is a plain record");
static_assert(std::is_trivially_copyable<CBxPicMap>::value, "CBxPicMap copies as plain bytes");

#if !defined(_WIN32)
// Off Windows the library's allocator is the C allocator: a block the host
// obtains with malloc is released by the library, and a block the library
// obtains is released by the host with free.
TEST(HostHeap, LibraryReleasesAHostBlock)
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    pic.pData = static_cast<unsigned char*>(std::malloc(12));
    pic.nSize = pic.nStride = 12;
    pic.nWidth = 12;
    pic.nHeight = 1;
    pic.nComp = 1;
    pic.nBpc = 8;
    CBxPicBufAPI::DoneHeap(pic);
    EXPECT_EQ(pic.pData, nullptr);
    EXPECT_EQ(pic.nWidth, 0);
}

// Small blocks and blocks large enough for huge pages (advised on Linux)
// alike: the host releases them with free.
TEST(HostHeap, HostReleasesALibraryBlock)
{
    for (int width : {5, 3000}) {
        SBxPicBuf pic;
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::ReinitHeap(pic, width, 3000 / width, 3, 8);
        ASSERT_NE(pic.pData, nullptr);
        std::memset(pic.pData, 7, static_cast<std::size_t>(pic.nSize));
        std::free(pic.pData);
    }
}
#endif

TEST(HostHeap, OversizedRequestGivesNoBlock)
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    CBxPicBufAPI::ReinitHeap(pic, 65536, 65536, 1, 8);
    EXPECT_EQ(pic.pData, nullptr);
    EXPECT_EQ(pic.nWidth, 65536);
    EXPECT_EQ(pic.nStride, 65536);
}
