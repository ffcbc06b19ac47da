#include "ProcessHeap.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace bxpicbuf {

#if defined(_WIN32)

void* HeapAllocBlock(std::size_t n) noexcept { return HeapAlloc(GetProcessHeap(), 0, n); }

void HeapFreeBlock(void* p) noexcept { HeapFree(GetProcessHeap(), 0, p); }

#else

// malloc(0) may return null; a picture of no bytes still gets a block, as
// HeapAlloc gives one.
void* HeapAllocBlock(std::size_t n) noexcept { return std::malloc(n != 0 ? n : 1); }

void HeapFreeBlock(void* p) noexcept { std::free(p); }

#endif

}  // namespace bxpicbuf
