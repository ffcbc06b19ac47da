// Huge-page advice on the real allocator (Linux, glibc): a large block that
// glibc maps on its own is advised, and the advice goes with it; a block
// carved from glibc's heap is not, since the advice would stay on that
// memory after the block is released. The kernel shows the advice as the
// "hg" flag of the mapping in /proc/self/smaps.
#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#if defined(__linux__) && defined(__GLIBC__)

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

struct Mapping
{
    std::uintptr_t start = 0, end = 0;
    std::string flags;
};

// The mapping of this process that holds the address, from /proc/self/smaps.
Mapping MappingAt(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping m;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = start <= address && address < end;
            if (inside)
                m.start = start, m.end = end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            m.flags = line.substr(8) + " ";
            return m;
        }
    }
    return m;
}

bool Advised(const Mapping& m) { return m.flags.find(" hg ") != std::string::npos; }

// Transparent huge pages are built into the kernel and not switched off.
bool HugePagesOn()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(enabled, modes) && modes.find("[never]") == std::string::npos;
}

// Allocators put in glibc's place (the sanitizers', valgrind's) are not
// advised.
bool GlibcAllocator()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    const char* preload = std::getenv("LD_PRELOAD");
    return preload == nullptr || std::string(preload).find("vgpreload") == std::string::npos;
#endif
}

// Whether a picture's block begins its mapping, as a block that the
// allocator mapped on its own does (behind a header of a few bytes).
bool BeginsAMapping(const SBxPicBuf& p)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p.pData);
    return MappingAt(at).start + 4096 > at;
}

// Whether this system shows advice in smaps at all (an emulator of another
// processor may take the advice and drop it): a mapping of this test's own
// is advised directly and looked at.
bool AdviceShows()
{
    const std::size_t bytes = 3 * kHugePage;
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return false;
    const std::uintptr_t page = (reinterpret_cast<std::uintptr_t>(map) + kHugePage - 1) & ~(kHugePage - 1);
    const bool shown = madvise(reinterpret_cast<void*>(page), kHugePage, MADV_HUGEPAGE) == 0 &&
                       Advised(MappingAt(page));
    munmap(map, bytes);
    return shown;
}

// The first huge page inside a picture's block.
std::uintptr_t FirstHugePage(const SBxPicBuf& p)
{
    return (reinterpret_cast<std::uintptr_t>(p.pData) + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

TEST(HugePageAdvice, OnlyBlocksThatAreTheirOwnMapping)
{
    if (!HugePagesOn() || !GlibcAllocator() || !AdviceShows())
        GTEST_SKIP() << "no transparent huge pages, advice not shown, or another allocator in glibc's place";
    const int bytes = 4 << 20;

    // A fresh process maps a 4 MiB request on its own.
    SBxPicBuf own;
    CBxPicBufAPI::Init(own);
    CBxPicBufAPI::ReinitHeap(own, bytes, 1, 1, 8);
    ASSERT_NE(own.pData, nullptr);
    ASSERT_TRUE(BeginsAMapping(own));
    const Mapping ownMapping = MappingAt(FirstHugePage(own));
    EXPECT_TRUE(Advised(ownMapping)) << "flags:" << ownMapping.flags;
    CBxPicBufAPI::DoneHeap(own);

    // Releasing a larger mapped block raises glibc's threshold for mapping
    // requests on their own above it: the next 4 MiB come from the heap.
    std::free(std::malloc(16 << 20));
    SBxPicBuf carved;
    CBxPicBufAPI::Init(carved);
    CBxPicBufAPI::ReinitHeap(carved, bytes, 1, 1, 8);
    ASSERT_NE(carved.pData, nullptr);
    if (BeginsAMapping(carved))
        GTEST_SKIP() << "glibc mapped the second block on its own too (a fixed threshold)";
    const Mapping heap = MappingAt(FirstHugePage(carved));
    EXPECT_FALSE(Advised(heap)) << "flags:" << heap.flags;
    CBxPicBufAPI::DoneHeap(carved);
}

#endif
