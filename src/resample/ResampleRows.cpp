// The resampling rows of each level: the instruction sets' own rows over
// those of the levels below them (core/Dispatch.h). The plain level has no
// vector rows: its kernels' own loops do every column.
#include "resample/ResampleRows.h"

#include "core/Dispatch.h"

namespace bxpicbuf {
namespace {

const ResampleRows* RowsOf(SimdLevel level)
{
    switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kSse2:
        return sse2::ResampleRowsOf();
    case SimdLevel::kSse41:
        return sse41::ResampleRowsOf();
    case SimdLevel::kAvx2:
        return avx2::ResampleRowsOf();
#endif
    default:
        return nullptr;
    }
}

const LevelTables<ResampleRows>& Tables()
{
    static const LevelTables<ResampleRows> tables(ResampleRows{}, RowsOf);
    return tables;
}

}  // namespace

void Overlay(ResampleRows& into, const ResampleRows& rows)
{
    TakeRows(into.nearestFast, rows.nearestFast);
    TakeRows(into.bilinearFast, rows.bilinearFast);
    TakeRows(into.bicubicFast, rows.bicubicFast);
    TakeRows(into.nearest, rows.nearest);
    TakeRows(into.bilinear, rows.bilinear);
    TakeRows(into.bicubic, rows.bicubic);
}

const ResampleRows& ResampleRowsAt(SimdLevel level) { return Tables().At(level); }

const ResampleRows& ResampleRowsActive() { return Tables().Active(); }

}  // namespace bxpicbuf
