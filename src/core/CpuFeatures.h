// The processor's features as bits, and the instruction-set levels that the
// fast paths are built for. Features are detected once per process; the
// level in use is the best one the processor has, lowered by the
// environment variable BXPICBUF_SIMD (plain, sse2, sse41, avx2, neon), read
// at the first call. Every level gives the same bytes as the plain code; the
// level only picks which loop runs.
#ifndef BXPICBUF_CORE_CPUFEATURES_H
#define BXPICBUF_CORE_CPUFEATURES_H

#include <cstdint>

namespace bxpicbuf {

// Feature bits. x86-64 and 64-bit ARM each have their own; a build for one
// never reports the other's.
enum CpuFeature : std::uint32_t
{
    kCpuSse2 = 1u << 0,
    kCpuSse41 = 1u << 1,
    kCpuAvx2 = 1u << 2,
    kCpuNeon = 1u << 16,
};

// What this processor offers of the features this build has code for.
std::uint32_t DetectedCpuFeatures() noexcept;

// A level names the features its rows need. The levels of one architecture
// form a chain (see LevelBelow); a row that a level does not speed up is
// taken from the level below it, down to the plain rows.
enum class SimdLevel : int
{
    kPlain = 0,  // portable C++ only
    kSse2 = 1,   // the x86-64 baseline
    kSse41 = 2,
    kAvx2 = 3,
    kNeon = 4,  // 64-bit ARM's baseline (no rows of its own yet)
};
constexpr int kSimdLevelCount = 5;

// The features a level needs.
std::uint32_t FeaturesOf(SimdLevel level) noexcept;

// The level below in this architecture's chain (kPlain gives kPlain).
SimdLevel LevelBelow(SimdLevel level) noexcept;

// The levels of this architecture's chain, plain first; returns how many.
int LevelChain(const SimdLevel** levels) noexcept;

// Whether this processor can run a level. Independent of the override:
// tests hold every level the processor has against the plain code.
bool LevelAvailable(SimdLevel level) noexcept;

// The best level this processor has.
SimdLevel DetectedSimdLevel() noexcept;

// The level that the entry points use: the detected one, lowered by
// BXPICBUF_SIMD or by SetActiveSimdLevel.
SimdLevel ActiveSimdLevel() noexcept;

// For tests: makes the entry points use the best available level at or
// below `level` from now on (thread-safe; the environment is then no longer
// consulted). Returns the level in use before.
SimdLevel SetActiveSimdLevel(SimdLevel level) noexcept;

// The level that a BXPICBUF_SIMD value asks for on a processor whose best
// level is `best`: the best available level at or below the named one; an
// unknown or missing value gives `best`. Exposed for tests.
SimdLevel LevelForOverride(const char* value, SimdLevel best) noexcept;

// The best available level at or below `level` in this architecture's chain.
SimdLevel AvailableAtOrBelow(SimdLevel level) noexcept;

// Short lower-case name of a level: "plain", "sse2", "sse41", "avx2", "neon".
const char* LevelName(SimdLevel level) noexcept;

}  // namespace bxpicbuf

#endif
