#include "core/CpuFeatures.h"

// The library is built with GCC or clang (the processor features below, the
// prefetches and the build's flags have no Microsoft forms); hosts built
// with Microsoft's compiler link the DLL.
#if defined(_MSC_VER)
#error "bxpicbuf is built with GCC or clang; hosts built with Visual C++ link its DLL (docs/windows.md)"
#endif

#include "core/ProcessSetting.h"

#include <cstdlib>
#include <cstring>

namespace bxpicbuf {
namespace {

std::uint32_t Detect() noexcept
{
    std::uint32_t bits = 0;
#if defined(__x86_64__)
    __builtin_cpu_init();
    bits |= kCpuSse2;  // part of x86-64 itself
    if (__builtin_cpu_supports("sse4.1"))
        bits |= kCpuSse41;
    if (__builtin_cpu_supports("avx2"))
        bits |= kCpuAvx2;
#elif defined(__aarch64__)
    bits |= kCpuNeon;  // part of AArch64 itself
#endif
    return bits;
}

// The chain of this build's architecture, plain first.
#if defined(__x86_64__)
constexpr SimdLevel kChain[] = {SimdLevel::kPlain, SimdLevel::kSse2, SimdLevel::kSse41, SimdLevel::kAvx2};
#elif defined(__aarch64__)
constexpr SimdLevel kChain[] = {SimdLevel::kPlain, SimdLevel::kNeon};
#else
constexpr SimdLevel kChain[] = {SimdLevel::kPlain};
#endif

// Indexed by the numeric value of SimdLevel, so the rows must stay in enum order. Each features
// mask includes the bits of the level below it.
constexpr struct
{
    const char* name;
    std::uint32_t features;
    SimdLevel below;
} kLevels[kSimdLevelCount] = {
    {"plain", 0, SimdLevel::kPlain},
    {"sse2", kCpuSse2, SimdLevel::kPlain},
    {"sse41", kCpuSse2 | kCpuSse41, SimdLevel::kSse2},
    {"avx2", kCpuSse2 | kCpuSse41 | kCpuAvx2, SimdLevel::kSse41},
    {"neon", kCpuNeon, SimdLevel::kPlain},
};

// An out-of-range value maps to 0, the plain row, so table lookups stay in bounds.
int IndexOf(SimdLevel level) noexcept
{
    const int i = static_cast<int>(level);
    return i >= 0 && i < kSimdLevelCount ? i : 0;
}

// The level in use: the best one, lowered by BXPICBUF_SIMD.
ProcessSetting g_active(
    []() noexcept { return static_cast<int>(LevelForOverride(std::getenv("BXPICBUF_SIMD"), DetectedSimdLevel())); });

}  // namespace

std::uint32_t DetectedCpuFeatures() noexcept
{
    static const std::uint32_t bits = Detect();
    return bits;
}

std::uint32_t FeaturesOf(SimdLevel level) noexcept { return kLevels[IndexOf(level)].features; }

SimdLevel LevelBelow(SimdLevel level) noexcept { return kLevels[IndexOf(level)].below; }

int LevelChain(const SimdLevel** levels) noexcept
{
    *levels = kChain;
    return static_cast<int>(sizeof kChain / sizeof kChain[0]);
}

bool LevelAvailable(SimdLevel level) noexcept
{
    const std::uint32_t need = FeaturesOf(level);
    return (DetectedCpuFeatures() & need) == need;
}

SimdLevel AvailableAtOrBelow(SimdLevel level) noexcept
{
    // An out-of-range level would pass the test below, since it borrows the plain row's empty
    // mask, and would be returned unchanged for callers to index with.
    if (IndexOf(level) != static_cast<int>(level))
        level = SimdLevel::kPlain;
    while (level != SimdLevel::kPlain && !LevelAvailable(level))
        level = LevelBelow(level);
    return level;
}

SimdLevel DetectedSimdLevel() noexcept
{
    static const SimdLevel best = [] {
        SimdLevel b = SimdLevel::kPlain;
        // The chain runs from plain upward, so the last available level is the best.
        for (SimdLevel l : kChain)
            if (LevelAvailable(l))
                b = l;
        return b;
    }();
    return best;
}

SimdLevel LevelForOverride(const char* value, SimdLevel best) noexcept
{
    if (value == nullptr)
        return best;
    for (int i = 0; i < kSimdLevelCount; ++i) {
        if (std::strcmp(value, kLevels[i].name) == 0) {
            // Down the chain from the named level to the first one whose
            // features the best level has.
            const std::uint32_t have = FeaturesOf(best);
            SimdLevel l = static_cast<SimdLevel>(i);
            // With best sse41 (mask 3), "avx2" needs 7 and 7 & 3 is 3, so it drops to sse41, which
            // fits. "neon" on x86-64 shares no bit and ends at plain. The walk stops at plain,
            // which is its own level below.
            while (l != SimdLevel::kPlain && (FeaturesOf(l) & have) != FeaturesOf(l))
                l = LevelBelow(l);
            return l;
        }
    }
    return best;
}

SimdLevel ActiveSimdLevel() noexcept { return static_cast<SimdLevel>(g_active.Get()); }

SimdLevel SetActiveSimdLevel(SimdLevel level) noexcept
{
    return static_cast<SimdLevel>(g_active.Set(static_cast<int>(AvailableAtOrBelow(level))));
}

const char* LevelName(SimdLevel level) noexcept { return kLevels[IndexOf(level)].name; }

}  // namespace bxpicbuf
