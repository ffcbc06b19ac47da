// A host that keeps a picture in memory and lets bxpicbuf work on it.
#include <BxPicBufAPI.h>

#include <cstdio>

int main()
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);                  // a fresh record starts cleared
    CBxPicBufAPI::ReinitHeap(pic, 64, 48, 1, 8);  // 64 x 48 Gray8
    if (pic.pData == nullptr)
        return 1;                             // the heap could not supply the block
    CBxPicBufAPI::SetConst(pic, 20);          // whole block
    CBxPicBufAPI::SetConst(pic, CBxRect<int>(8, 8, 24, 16), 200);

    SBxPicBuf window;                         // borrows pixels, owns nothing
    CBxPicBufAPI::Init(window);
    CBxPicBufAPI::SubPic(window, pic, CBxRect<int>(8, 8, 24, 16));

    SBxPicBuf copy;
    CBxPicBufAPI::Init(copy);
    CBxPicBufAPI::ReinitHeap(copy, window);   // same geometry as the window
    CBxPicBufAPI::Copy(copy, pic, CBxRect<int>(8, 8, 24, 16));

    std::printf("window %dx%d, first byte %d, corner byte %d\n", window.nWidth, window.nHeight,
                window.pData[0], pic.pData[0]);
    CBxPicBufAPI::DoneHeap(copy);
    CBxPicBufAPI::DoneHeap(pic);              // the window is forgotten, not released
    return 0;
}
