// Vector loop of the fast Rgb8 nearest-neighbour kernel for AVX2 (the file gets -mavx2, never FMA).
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/Avx2Ops.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace avx2 {

std::int64_t NearestRowGray8(const FastSpan& span) { return FastRows<Ops>::NearestGray8(span); }
std::int64_t NearestRowRgb8(const FastSpan& span) { return FastRows<Ops>::NearestRgb8(span); }

}  // namespace avx2
}  // namespace bxpicbuf
#endif
