// The resampling rows of the SSE4.1 level (the file gets -msse4.1): every
// fixed-point row over the SSE4.1 lane operations. The double rows are
// those of SSE2.
#include "resample/simd/SimdRows.h"
#include "resample/simd/SseOps.h"
#include "resample/simd/AddFastRows.h"

namespace bxpicbuf {
namespace sse41 {
namespace {

ResampleRows Make()
{
    ResampleRows r{};
    AddFastRows<Ops>(r);
    return r;
}

}  // namespace

const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept { return TableMadeOnce<ResampleRows, Make>(); }

}  // namespace sse41
}  // namespace bxpicbuf
