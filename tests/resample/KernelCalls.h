// The whole call of a kernel, as the tests make it: all of dst from all of
// src, at a level and with index limits of the test's choosing.
#ifndef BXPICBUF_TESTS_KERNELCALLS_H
#define BXPICBUF_TESTS_KERNELCALLS_H

#include "resample/Kernels.h"

namespace bxpicbuf::test {

inline void RunWhole(ResampleKernel kernel, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map,
                     const KernelOptions& options = DefaultKernelOptions())
{
    kernel(dst, WholeTarget(dst), WholeSource(src), map, options);
}

inline void RunWhole(ResampleKernel kernel, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level)
{
    RunWhole(kernel, dst, src, map, KernelOptions{level, IndexLimit::kWhereNeeded});
}

inline void RunWhole(ResampleKernel kernel, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map,
                     IndexLimit limit)
{
    RunWhole(kernel, dst, src, map, KernelOptions{ActiveSimdLevel(), limit});
}

}  // namespace bxpicbuf::test

#endif
