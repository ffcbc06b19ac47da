/*
 * Asks the processor and operating system whether AVX2 code can run here, and keeps the answer in
 * a function-local static for later callers.
 */
#include "buffer/simd/CpuFeatures.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#endif

namespace bxpicbuf {

namespace {

bool ReadAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Checks the CPUID bit and that the OS enables the YMM state (XCR0).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7)
        return false;
    __cpuid(r, 1);
    const bool osxsave = (r[2] & (1 << 27)) != 0;
    const bool avx = (r[2] & (1 << 28)) != 0;
    // The order counts: _xgetbv faults when OSXSAVE is clear, so the || chain must test that bit
    // first. Mask 6 selects the XMM and YMM state bits, and both must be set.
    if (!osxsave || !avx || (_xgetbv(0) & 6) != 6)
        return false;
    __cpuidex(r, 7, 0);
    return (r[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}

}  // namespace

bool CpuHasAvx2()
{
    static const bool has = ReadAvx2();
    return has;
}

}  // namespace bxpicbuf
