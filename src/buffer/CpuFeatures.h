// Instruction-set levels of x86-64 that fast paths may use, detected once per
// process. Every level gives the same bytes as the plain code; the level only
// picks which loop runs.
#ifndef BXPICBUF_CPUFEATURES_H
#define BXPICBUF_CPUFEATURES_H

namespace bxpicbuf {

enum class SimdLevel : int
{
    kPlain = 0,  // portable C++ only
    kSse2 = 1,   // the x86-64 baseline
    kSse41 = 2,
    kAvx2 = 3,
};

// The best level this processor and build support. Detected on the first
// call; concurrent first calls are safe (a function-local static).
SimdLevel DetectedSimdLevel() noexcept;

// Whether a level can run here; tests compare every available level with
// the plain code.
inline bool LevelAvailable(SimdLevel level) noexcept
{
    return static_cast<int>(level) <= static_cast<int>(DetectedSimdLevel());
}

}  // namespace bxpicbuf

#endif
