// The processor's features, the level chain and the BXPICBUF_SIMD override.
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace bxpicbuf;

// Every level the processor has is detected, and none that it lacks.
TEST(CpuFeatures, DetectionAgreesWithTheProcessor)
{
    const SimdLevel* chain = nullptr;
    const int n = LevelChain(&chain);
    ASSERT_GE(n, 1);
    EXPECT_EQ(chain[0], SimdLevel::kPlain);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(LevelAvailable(chain[i]), test::MachineHasLevel(chain[i])) << LevelName(chain[i]);
    EXPECT_TRUE(LevelAvailable(DetectedSimdLevel()));
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_NE(DetectedSimdLevel(), SimdLevel::kPlain);  // SSE2 is part of x86-64
#endif
}

TEST(CpuFeatures, EachLevelFallsBackAlongItsChain)
{
    EXPECT_EQ(LevelBelow(SimdLevel::kAvx2), SimdLevel::kSse41);
    EXPECT_EQ(LevelBelow(SimdLevel::kSse41), SimdLevel::kSse2);
    EXPECT_EQ(LevelBelow(SimdLevel::kSse2), SimdLevel::kPlain);
    EXPECT_EQ(LevelBelow(SimdLevel::kNeon), SimdLevel::kPlain);
    EXPECT_EQ(LevelBelow(SimdLevel::kPlain), SimdLevel::kPlain);
    // A level's features include those of the level below.
    for (SimdLevel l : {SimdLevel::kSse2, SimdLevel::kSse41, SimdLevel::kAvx2, SimdLevel::kNeon})
        EXPECT_EQ(FeaturesOf(l) & FeaturesOf(LevelBelow(l)), FeaturesOf(LevelBelow(l))) << LevelName(l);
}

TEST(CpuFeatures, OverrideValuesGiveTheBestLevelAtOrBelowThem)
{
    struct Case
    {
        const char* value;
        SimdLevel best, expected;
    };
    const Case cases[] = {
        {nullptr, SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"plain", SimdLevel::kAvx2, SimdLevel::kPlain},
        {"sse2", SimdLevel::kAvx2, SimdLevel::kSse2},
        {"sse41", SimdLevel::kAvx2, SimdLevel::kSse41},
        {"avx2", SimdLevel::kAvx2, SimdLevel::kAvx2},
        // A level the machine lacks: the best one below it.
        {"avx2", SimdLevel::kSse41, SimdLevel::kSse41},
        {"avx2", SimdLevel::kSse2, SimdLevel::kSse2},
        {"sse41", SimdLevel::kPlain, SimdLevel::kPlain},
        {"neon", SimdLevel::kAvx2, SimdLevel::kPlain},
        {"avx2", SimdLevel::kNeon, SimdLevel::kPlain},
        {"neon", SimdLevel::kNeon, SimdLevel::kNeon},
        // Unknown values, empty and differently spelt ones: the best level.
        {"", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"AVX2", SimdLevel::kSse41, SimdLevel::kSse41},
        {"avx512", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"sse4.1", SimdLevel::kSse2, SimdLevel::kSse2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelForOverride(c.value, c.best), c.expected)
            << (c.value ? c.value : "(unset)") << " on " << LevelName(c.best);
}

// The level in use starts as the environment says (the test runs once per
// value, see tests/CMakeLists.txt) and follows SetActiveSimdLevel.
TEST(CpuFeatures, TheActiveLevelFollowsTheOverride)
{
    const SimdLevel fromEnvironment = LevelForOverride(std::getenv("BXPICBUF_SIMD"), DetectedSimdLevel());
    EXPECT_EQ(ActiveSimdLevel(), fromEnvironment);
    for (SimdLevel l : test::LevelsToTest()) {
        test::ActiveLevelScope scope(l);
        EXPECT_EQ(ActiveSimdLevel(), l);
    }
    EXPECT_EQ(ActiveSimdLevel(), fromEnvironment);
    // A level the machine lacks gives the best one below it.
    test::ActiveLevelScope scope(SimdLevel::kAvx2);
    EXPECT_EQ(ActiveSimdLevel(), AvailableAtOrBelow(SimdLevel::kAvx2));
    EXPECT_TRUE(LevelAvailable(ActiveSimdLevel()));
}
