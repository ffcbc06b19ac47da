// Vector loops of the fast bilinear kernels for SSE4.1 (the file gets -msse4.1).
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/SseOps.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace sse41 {

std::int64_t BilinearRowGray8(const FastSpan& span) { return FastRows<Ops>::Bilinear<1>(span); }
std::int64_t BilinearRowRgb8(const FastSpan& span) { return FastRows<Ops>::Bilinear<3>(span); }

}  // namespace sse41
}  // namespace bxpicbuf
#endif
