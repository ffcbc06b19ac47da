// The processor's features, the level chain and the BXPICBUF_SIMD override.
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"

#include <gtest/gtest.h>

#include <climits>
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
        // Names are matched whole and case by case: a name that would lower
        // the level if case or a prefix were ignored leaves it.
        {"PLAIN", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"Plain", SimdLevel::kSse2, SimdLevel::kSse2},
        {"SSE2", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"Sse41", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"NEON", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"plain ", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {" plain", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"plainx", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"pla", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"sse", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"sse4", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"sse2\n", SimdLevel::kAvx2, SimdLevel::kAvx2},
        // Numbers name no level, in range or beyond it.
        {"0", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"1", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"3", SimdLevel::kSse41, SimdLevel::kSse41},
        {"5", SimdLevel::kAvx2, SimdLevel::kAvx2},
        {"-1", SimdLevel::kAvx2, SimdLevel::kAvx2},
        // A best level beyond the enumeration has no features: a named level
        // falls to plain.
        {"avx2", static_cast<SimdLevel>(kSimdLevelCount), SimdLevel::kPlain},
        {"sse2", static_cast<SimdLevel>(kSimdLevelCount), SimdLevel::kPlain},
        {"neon", static_cast<SimdLevel>(kSimdLevelCount), SimdLevel::kPlain},
        {"sse41", static_cast<SimdLevel>(-1), SimdLevel::kPlain},
        {"avx2", static_cast<SimdLevel>(INT_MAX), SimdLevel::kPlain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelForOverride(c.value, c.best), c.expected)
            << (c.value ? c.value : "(unset)") << " on " << LevelName(c.best);
}

// Every function that takes a level treats one beyond the enumeration (or
// below it) as plain, so that no table is indexed with it.
TEST(CpuFeatures, LevelsOutsideTheEnumerationAreTakenAsPlain)
{
    const int outside[] = {kSimdLevelCount, kSimdLevelCount + 1, 100, INT_MAX, -1, INT_MIN};
    for (int value : outside) {
        const SimdLevel l = static_cast<SimdLevel>(value);
        SCOPED_TRACE(value);
        EXPECT_EQ(AvailableAtOrBelow(l), SimdLevel::kPlain);
        EXPECT_EQ(LevelBelow(l), SimdLevel::kPlain);
        EXPECT_EQ(FeaturesOf(l), 0u);
        EXPECT_STREQ(LevelName(l), "plain");
        test::ActiveLevelScope scope(l);
        EXPECT_EQ(ActiveSimdLevel(), SimdLevel::kPlain);
    }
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
