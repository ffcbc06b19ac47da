/*
 * Tests for the highest level first and caches the answer; without the GCC or Clang builtins
 * nothing is probed, so _M_X64 builds get the baseline and other targets plain code.
 */
#include "buffer/CpuFeatures.h"

namespace bxpicbuf {
namespace {

SimdLevel Detect() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::kAvx2;
    if (__builtin_cpu_supports("sse4.1"))
        return SimdLevel::kSse41;
    return SimdLevel::kSse2;
#elif defined(_M_X64)
    return SimdLevel::kSse2;
#else
    return SimdLevel::kPlain;
#endif
}

}  // namespace

SimdLevel DetectedSimdLevel() noexcept
{
    static const SimdLevel level = Detect();
    return level;
}

}  // namespace bxpicbuf
