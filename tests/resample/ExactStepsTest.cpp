// Stretches of a chain of rounded additions held against the chain itself:
// every value the stretch promises must be the one the additions reach, both
// as x(0) + k * r and as x(k - 4) + 4 * r, for positions of every magnitude
// and sign, steps of turned and scaled maps, tiny steps, and ties.
#include "SimdTestLevels.h"
#include "resample/ExactSteps.h"
#include "resample/simd/SimdRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

using bxpicbuf::ExactStretch;
using bxpicbuf::ExactStretchOf;

namespace {

// Walks the chain from x by d and expects every promised value; returns the
// number of steps promised.
std::int64_t ExpectChainFollowsStretch(double x, double d, std::int64_t most)
{
    const ExactStretch s = ExactStretchOf(x, d, most);
    EXPECT_GE(s.steps, 0);
    EXPECT_LE(s.steps, most);
    double chain = x;
    double byFour[4] = {x, x + s.step, x + 2 * s.step, x + 3 * s.step};
    for (std::int64_t k = 1; k <= s.steps; ++k) {
        chain = chain + d;
        const double direct = x + static_cast<double>(k) * s.step;
        if (chain != direct) {
            ADD_FAILURE() << "x " << x << " d " << d << " step " << k << " of " << s.steps << ": chain " << chain
                          << ", stretch " << direct;
            return s.steps;
        }
        if (k >= 4) {
            byFour[k % 4] = byFour[k % 4] + 4 * s.step;
            EXPECT_EQ(byFour[k % 4], chain) << "x " << x << " d " << d << " step " << k;
        }
    }
    return s.steps;
}

}  // namespace

TEST(ExactSteps, PromisedValuesAreTheChainsOnRandomPositionsAndSteps)
{
    std::mt19937_64 rng(2412);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> binade(-30, 40);
    std::int64_t promised = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const double x = std::ldexp(unit(rng), binade(rng));
        const double angle = unit(rng) * 3.2;
        const double scale = std::ldexp(1.0 + unit(rng) * 0.5, binade(rng) / 8);
        const double d = trial % 2 == 0 ? std::cos(angle) / scale : std::sin(angle) / scale;
        promised += ExpectChainFollowsStretch(x, d, 5000);
    }
    // Most stretches are long: the test would mean little otherwise.
    EXPECT_GT(promised, 20000 * 10);
}

TEST(ExactSteps, EdgesOfBinadesSignsAndSpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case
    {
        double x, d;
    };
    const Case cases[] = {
        {1.0, 0.1},           {1.0, -0.1},           {2.0 - 1e-12, 1e-13}, {1024.0, -0.866},
        {-1024.0, 0.866},     {-0.75, 0.25},         {0.5, -0.5},          {3.0, 1e-17},
        {2.0, -1e-17},        {2.0, 1e-17},          {4503599627370496.0, 0.5},  // a tie at q = 1
        {4503599627370497.0, 0.5}, {9007199254740990.0, 1.5}, {1e300, 1e284},  {tiny, tiny},
        {1e-310, 1e-311},     {0.0, 1.0},            {-0.0, 1.0},          {inf, 1.0},
        {1.0, inf},           {nan, 1.0},            {1.0, nan},           {1.0, 0.0},
        {1.0, -0.0},          {1.5, 0.75},           {1.5, 1e300},         {-3.25, -0.125},
    };
    for (const Case& c : cases)
        ExpectChainFollowsStretch(c.x, c.d, 100000);
    // Values that cannot be stepped give no stretch at all.
    EXPECT_EQ(ExactStretchOf(0.0, 1.0, 10).steps, 0);
    EXPECT_EQ(ExactStretchOf(nan, 1.0, 10).steps, 0);
    EXPECT_EQ(ExactStretchOf(1.0, inf, 10).steps, 0);
    EXPECT_EQ(ExactStretchOf(4503599627370496.0, 0.5, 10).steps, 0);  // tie
    EXPECT_EQ(ExactStretchOf(1.0, 0.1, 0).steps, 0);
    // A zero step keeps x, inside its binade, for as long as asked.
    EXPECT_EQ(ExactStretchOf(1.5, 0.0, 77).steps, 77);
}

TEST(ExactSteps, TypicalRowsAreCoveredByFewStretches)
{
    // From 1 to 2000 by cos 30 degrees (sqrt(3) / 2): one stretch per binade.
    const double d = std::sqrt(3.0) / 2;
    double x = 1.0 + 1.0 / 3;
    int stretches = 0;
    std::int64_t columns = 0;
    while (columns < 2300 && stretches < 100) {
        const ExactStretch s = ExactStretchOf(x, d, 2300 - columns);
        ++stretches;
        const std::int64_t n = s.steps > 0 ? s.steps : 1;
        for (std::int64_t k = 0; k < n; ++k)
            x = x + d;
        columns += n;
    }
    EXPECT_LE(stretches, 24);
}

#if defined(__x86_64__) || defined(_M_X64)
// The AVX2 rows' positions, four columns a vector, against the chain of
// additions itself, bit for bit: rows that cross binades and zero, steps of
// either sign, zero steps, ties, rows of every length.
TEST(ExactSteps, VectorRowPositionsAreTheChainsBitForBit)
{
    if (!bxpicbuf::test::MachineHasLevel(bxpicbuf::SimdLevel::kAvx2))
        GTEST_SKIP() << "no AVX2";
    std::mt19937_64 rng(977);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> binade(-4, 16), length(0, 3000);
    const double steps[] = {0.0, 0.5, -0.25, 1.0, 0.125};
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = trial < 40 ? trial : length(rng);
        const double u = std::ldexp(unit(rng), binade(rng)), v = std::ldexp(unit(rng), binade(rng));
        const double angle = unit(rng) * 3.2, scale = std::ldexp(1.0 + unit(rng) * 0.5, binade(rng) / 4 - 2);
        double dCos = std::cos(angle) / scale, dSin = std::sin(angle) / scale;
        if (trial % 7 == 0)
            dSin = steps[trial / 7 % 5];
        if (trial % 11 == 0)
            dCos = steps[trial / 11 % 5];
        std::vector<double> us(n), vs(n);
        bxpicbuf::avx2::ChainPositions(u, v, dCos, dSin, n, us.data(), vs.data());
        double x = u, y = v;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(std::memcmp(&us[k], &x, sizeof x), 0)
                << "trial " << trial << " column " << k << ": " << us[k] << " against " << x;
            ASSERT_EQ(std::memcmp(&vs[k], &y, sizeof y), 0)
                << "trial " << trial << " column " << k << ": " << vs[k] << " against " << y;
            x = x + dCos;
            y = y + dSin;
        }
    }
}
#endif

// A jump along the chain lands bit for bit where the additions do, across
// zero, binade edges, ties, tiny and huge values, zeros of either sign,
// infinities and NaN, and it stays cheap where it must (a value that the
// additions leave alone).
TEST(ExactSteps, JumpsLandWhereTheAdditionsDo)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double x, d;
    };
    std::vector<Case> cases = {
        {-100.25, 0.7071067811865476},
        {1e-300, 1e-301},
        {-0.0, 0.0},
        {-0.0, -0.0},
        {0.0, 0.8660254037844386},
        {4503599627370496.0, 1.5},  // 2^52 with a tie of its grid: steps alternate with the parity
        {4503599627370496.0, 0.5},
        {1e300, 1e290},
        {1e300, 0.5},
        {inf, 1.0},
        {-inf, inf},
        {nan, 1.0},
        {5.0, nan},
        {1023.9999999999999, 1e-13},
        {-3.0000000000000004, 0.1},
        {0x1p-1022, -0x1p-1074},
    };
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 300; ++i)
        cases.push_back({std::ldexp(unit(rng), static_cast<int>(rng() % 40) - 10),
                         std::ldexp(unit(rng), -static_cast<int>(rng() % 30))});
    for (const Case& c : cases) {
        double chain = c.x;
        std::int64_t done = 0;
        for (const std::int64_t n : {0, 1, 2, 7, 100, 3000, 20000}) {
            for (; done < n; ++done)
                chain = chain + c.d;
            const double jumped = bxpicbuf::ChainJump(c.x, c.d, n);
            std::uint64_t a, b;
            std::memcpy(&a, &chain, sizeof a);
            std::memcpy(&b, &jumped, sizeof b);
            if (!(std::isnan(chain) && std::isnan(jumped))) {
                ASSERT_EQ(a, b) << "x " << c.x << " d " << c.d << " n " << n;
            }
        }
    }
    // Long jumps: the additions leave 10^300 alone, and a turned map's row
    // starts cross a few binades only.
    EXPECT_EQ(bxpicbuf::ChainJump(1e300, 0.5, INT64_MAX), 1e300);
    double chain = 12345.678;
    for (int k = 0; k < 2000000; ++k)
        chain = chain + (0.0 - 0.49999999999999994);
    EXPECT_EQ(bxpicbuf::ChainJump(12345.678, 0.0 - 0.49999999999999994, 2000000), chain);
}
