// Vector loop of the fast Rgb8 nearest-neighbour kernel for SSE2.
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/SseOps.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace sse2 {

std::int64_t NearestRowRgb8(const FastSpan& span) { return FastRows<Ops>::NearestRgb8(span); }

}  // namespace sse2
}  // namespace bxpicbuf
#endif
