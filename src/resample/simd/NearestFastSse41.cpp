// Vector loop of the fast Rgb8 nearest-neighbour kernel for SSE4.1 (the file gets -msse4.1).
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/SseOps.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace sse41 {

std::int64_t NearestRowGray8(const FastSpan& span) { return FastRows<Ops>::NearestGray8(span); }
std::int64_t NearestRowRgb8(const FastSpan& span) { return FastRows<Ops>::NearestRgb8(span); }

}  // namespace sse41
}  // namespace bxpicbuf
#endif
