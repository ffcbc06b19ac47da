// On Windows the library's allocator is the process heap: a block the host
// obtains with HeapAlloc is released by the library, and a block the library
// obtains is released by the host with HeapFree. HeapValidate tells whether a
// pointer is a live block of the process heap.
#if defined(_WIN32)

#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

SBxPicBuf HostGray8(unsigned char* pData, int nWidth, int nHeight)
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    pic.pData = pData;
    pic.nSize = nWidth * nHeight;
    pic.nStride = nWidth;
    pic.nWidth = nWidth;
    pic.nHeight = nHeight;
    pic.nComp = 1;
    pic.nBpc = 8;
    return pic;
}

}  // namespace

TEST(WindowsProcessHeap, DoneHeapReleasesABlockTheHostObtained)
{
    HANDLE heap = GetProcessHeap();
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, 24));
    ASSERT_NE(block, nullptr);
    SBxPicBuf pic = HostGray8(block, 6, 4);

    CBxPicBufAPI::DoneHeap(pic);
    const BOOL stillLive = HeapValidate(heap, 0, block);

    EXPECT_FALSE(stillLive);
    EXPECT_EQ(pic.pData, nullptr);
    EXPECT_EQ(pic.nSize, 0);
}

TEST(WindowsProcessHeap, HostReleasesALibraryBlockWithHeapFree)
{
    HANDLE heap = GetProcessHeap();
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    CBxPicBufAPI::ReinitHeap(pic, 5, 3, 3, 8);
    ASSERT_NE(pic.pData, nullptr);

    // The block is exactly the picture's size and every byte of it is usable.
    ASSERT_TRUE(HeapValidate(heap, 0, pic.pData));
    EXPECT_EQ(HeapSize(heap, 0, pic.pData), static_cast<SIZE_T>(pic.nSize));
    std::memset(pic.pData, 0x5A, static_cast<std::size_t>(pic.nSize));

    EXPECT_TRUE(HeapFree(heap, 0, pic.pData));
}

#endif  // _WIN32
