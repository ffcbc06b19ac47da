// Vector loops of the fast bicubic kernels for AVX2 (the file gets -mavx2, never FMA).
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/Avx2Ops.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace avx2 {

std::int64_t BicubicRowGray8(const FastSpan& span) { return FastRows<Ops>::Bicubic<1>(span); }
std::int64_t BicubicRowRgb8(const FastSpan& span) { return FastRows<Ops>::Bicubic<3>(span); }

}  // namespace avx2
}  // namespace bxpicbuf
#endif
