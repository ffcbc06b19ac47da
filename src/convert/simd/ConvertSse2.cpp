// The conversion rows of the SSE2 level (the x86-64 baseline): addition and
// widening. The rows that need byte shuffles come from the plain level.
#include "convert/simd/ConvertRows.h"
#include "convert/simd/Sse2Rows.h"

namespace bxpicbuf {
namespace sse2 {
namespace {

ConvertRowTable Make()
{
    ConvertRowTable t{};
    t.plusGray8 = FinishedRow<PlusGray8Sse2, PlusGray8Plain, 1, 1>;
    t.plusGray64 = FinishedRow<PlusGray64Sse2, PlusGray64Plain, 8, 8>;
    t.bytesToWords = FinishedRow<BytesToWordsSse2, BytesToWordsPlain, 2, 1>;
    return t;
}

}  // namespace

const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept { return TableMadeOnce<ConvertRowTable, Make>(); }

}  // namespace sse2
}  // namespace bxpicbuf
