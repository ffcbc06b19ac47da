// Vector loops of the fast bilinear kernels for SSE2.
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/SseOps.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace sse2 {

std::int64_t BilinearRowRgb8(const FastSpan& span) { return FastRows<Ops>::Bilinear<3>(span); }

}  // namespace sse2
}  // namespace bxpicbuf
#endif
