#include "ProcessHeap.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdint>
#include <cstdlib>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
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

#if defined(__GLIBC__)

// glibc serves a request of at least its mapping threshold with a mapping of
// its own: the block begins two size words (16 bytes) into a page and, with
// them, fills whole pages, so its usable size is 16 short of a whole number
// of pages. A block carved from a heap (the main heap or a thread's arena,
// whose memory outlives the block) has a usable size of 8 modulo 16, so it
// never looks like that. An allocator put in glibc's place reports other
// usable sizes and at worst gets no advice.
bool BlockIsOwnMapping(const void* p, std::size_t n) noexcept
{
    constexpr std::uintptr_t kPage = 4096;  // a whole number of pages of any larger size too
    if (p == nullptr)
        return false;
    const std::size_t usable = malloc_usable_size(const_cast<void*>(p));
    return (reinterpret_cast<std::uintptr_t>(p) & (kPage - 1)) == 16 && ((usable + 16) & (kPage - 1)) == 0 &&
           usable >= n;
}

#else

bool BlockIsOwnMapping(const void*, std::size_t) noexcept { return false; }

#endif

}  // namespace bxpicbuf
