// The instruction-set levels that a test holds against the plain code: every
// level of this architecture's chain that the processor has, as the
// compiler's own query of the processor says. A level that the processor has
// but the library does not detect fails the test instead of being skipped.
#ifndef BXPICBUF_TEST_SIMDTESTLEVELS_H
#define BXPICBUF_TEST_SIMDTESTLEVELS_H

#include "core/CpuFeatures.h"

#include <gtest/gtest.h>

#include <vector>

namespace bxpicbuf::test {

// Whether the processor runs a level, asked without the library's detection.
inline bool MachineHasLevel(SimdLevel level)
{
    switch (level) {
    case SimdLevel::kPlain:
        return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    case SimdLevel::kSse2:
        return __builtin_cpu_supports("sse2");
    case SimdLevel::kSse41:
        return __builtin_cpu_supports("sse4.1");
    case SimdLevel::kAvx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.1");
#elif defined(_M_X64)
    case SimdLevel::kSse2:
        return true;
#elif defined(__aarch64__)
    case SimdLevel::kNeon:
        return true;
#endif
    default:
        return false;
    }
}

// Every level above plain of this architecture's chain that the processor
// has; a failure is recorded for each that the library does not detect.
inline std::vector<SimdLevel> VectorLevelsToTest()
{
    std::vector<SimdLevel> levels;
    const SimdLevel* chain = nullptr;
    const int n = LevelChain(&chain);
    for (int i = 1; i < n; ++i) {
        if (!MachineHasLevel(chain[i]))
            continue;
        EXPECT_TRUE(LevelAvailable(chain[i]))
            << "the processor has " << LevelName(chain[i]) << " but the library does not detect it";
        levels.push_back(chain[i]);
    }
    return levels;
}

// Every level of the chain that the processor has, plain first.
inline std::vector<SimdLevel> LevelsToTest()
{
    std::vector<SimdLevel> levels{SimdLevel::kPlain};
    for (SimdLevel l : VectorLevelsToTest())
        levels.push_back(l);
    return levels;
}

// Sets the level of the entry points for one scope, and restores it.
class ActiveLevelScope
{
public:
    explicit ActiveLevelScope(SimdLevel level) : before_(SetActiveSimdLevel(level)) {}
    ~ActiveLevelScope() { SetActiveSimdLevel(before_); }
    ActiveLevelScope(const ActiveLevelScope&) = delete;
    ActiveLevelScope& operator=(const ActiveLevelScope&) = delete;

private:
    SimdLevel before_;
};

}  // namespace bxpicbuf::test

#endif
