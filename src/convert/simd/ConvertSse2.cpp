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
    t.plusGray8 = PlusGray8Sse2;
    t.plusGray64 = PlusGray64Sse2;
    t.bytesToWords = BytesToWordsSse2;
    return t;
}

}  // namespace

const ConvertRowTable* ConvertRowsOf() noexcept
{
    static const ConvertRowTable rows = Make();
    return &rows;
}

}  // namespace sse2
}  // namespace bxpicbuf
