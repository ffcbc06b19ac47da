// subsystem: buffer
// ReinitHeap with dimensions whose true stride or size lies far beyond 64 bits:
// every such request must give a record without a block, with no undefined
// behaviour on the way (the byte count is computed in 64 bits there).
#include "FuzzHeap.h"
#include "BxPicBufAPI.h"

#include <climits>
#include <cstdio>

int main()
{
    struct Case { int w, h, comp, bpc; };
    const Case cases[] = {
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},  // (bpc + 7) / 8 * w is 2^59, times comp overflows
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, 1, INT_MAX},        // stride 2^59, times the height overflows
        {1 << 20, 1 << 20, 1 << 20, 64},
    };
    int failures = 0;
    for (const Case& c : cases) {
        SBxPicBuf pic;
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::ReinitHeap(pic, c.w, c.h, c.comp, c.bpc);
        if (pic.pData != nullptr) {
            std::printf("ReinitHeap(%d, %d, %d, %d) gave a block\n", c.w, c.h, c.comp, c.bpc);
            ++failures;
        }
        CBxPicBufAPI::DoneHeap(pic);
    }
    if (bxpicbuf::fuzzheap::LiveBlocks() != 0)
        ++failures;
    std::printf("%s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
