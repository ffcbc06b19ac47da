// The resampling rows of each level: the instruction sets' own rows over
// those of the levels below them (core/Dispatch.h). The plain level has no
// vector rows: its kernels' own loops do every column.
#include "resample/ResampleRows.h"

#include "core/Dispatch.h"

namespace bxpicbuf {
namespace {

using Members = TableMembers<&ResampleRows::nearestFast, &ResampleRows::bilinearFast, &ResampleRows::bicubicFast,
                             &ResampleRows::nearest, &ResampleRows::bilinear, &ResampleRows::bicubic>;

}  // namespace

const ResampleRows& ResampleRowsAt(SimdLevel level) noexcept
{
    return ResolvedTables<Members>(ResampleRows{}).At(level);
}

const ResampleRows& ResampleRowsActive() noexcept { return ResolvedTables<Members>(ResampleRows{}).Active(); }

}  // namespace bxpicbuf
