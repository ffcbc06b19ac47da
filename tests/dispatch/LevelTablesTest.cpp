// The resolved row tables of every family at every level this processor has:
// each holds the rows that its own level supplies and, where the level has
// none, those of the level below it, so that a level's tests run that level's
// rows rather than the plain ones.
#include "SimdTestLevels.h"
#include "buffer/RowMoves.h"
#include "buffer/TransparentRows.h"
#include "convert/simd/ConvertRows.h"
#include "core/CpuFeatures.h"
#include "resample/ResampleRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace bxpicbuf;

namespace {

// A table as its entries, in order: every member is a pointer (to a row or
// to a name) or an array of them.
template <class Table> std::vector<std::uintptr_t> Entries(const Table& t)
{
    static_assert(std::is_trivially_copyable<Table>::value, "a table is a plain struct");
    static_assert(sizeof(void (*)()) == sizeof(std::uintptr_t) && sizeof(const char*) == sizeof(std::uintptr_t),
                  "entries are pointers of one size");
    static_assert(sizeof(Table) % sizeof(std::uintptr_t) == 0, "a table holds pointers only");
    std::vector<std::uintptr_t> entries(sizeof(Table) / sizeof(std::uintptr_t));
    std::memcpy(entries.data(), &t, sizeof(Table));
    return entries;
}

// One family: its resolved tables, the table of the level in use, and the
// rows each instruction set supplies itself (its own Make(), or null where
// the build left that instruction set out); a level without rows of the
// family has no function.
template <class Table> struct Family
{
    using OwnRows = const Table* (*)();

    const char* name;
    const Table& (*at)(SimdLevel);
    const Table& (*active)();
    OwnRows sse2, sse41, avx2;

    const Table* own(SimdLevel level) const
    {
        const OwnRows rows = level == SimdLevel::kSse2    ? sse2
                             : level == SimdLevel::kSse41 ? sse41
                             : level == SimdLevel::kAvx2  ? avx2
                                                          : nullptr;
        return rows != nullptr ? rows() : nullptr;
    }
};

template <class Table> void ExpectEachLevelHoldsItsOwnRows(const Family<Table>& family)
{
    SCOPED_TRACE(family.name);
    const std::vector<std::uintptr_t> plain = Entries(family.at(SimdLevel::kPlain));
    for (SimdLevel level : test::VectorLevelsToTest()) {
        SCOPED_TRACE(LevelName(level));
        const std::vector<std::uintptr_t> resolved = Entries(family.at(level));
        const std::vector<std::uintptr_t> below = Entries(family.at(LevelBelow(level)));
        const Table* own = family.own(level);
        const std::vector<std::uintptr_t> supplied =
            own != nullptr ? Entries(*own) : std::vector<std::uintptr_t>(plain.size(), 0);
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            if (supplied[i] != 0) {
                EXPECT_EQ(resolved[i], supplied[i]) << "entry " << i << " is not the level's own";
                EXPECT_NE(supplied[i], plain[i]) << "entry " << i << " of the level is the plain one";
            } else {
                EXPECT_EQ(resolved[i], below[i]) << "entry " << i << " is not the level below's";
            }
        }
        test::ActiveLevelScope scope(level);
        EXPECT_EQ(&family.active(), &family.at(level));
    }
}

const ConvertRowTable& ConvertAt(SimdLevel level) { return ConvertRowsAt(level); }
const ConvertRowTable& ConvertActive() { return ConvertRowsActive(); }
const RowMoveRows& RowMovesAtLevel(SimdLevel level) { return RowMovesAt(level); }
const RowMoveRows& RowMovesInUse() { return RowMovesActive(); }

// The instruction sets' own rows exist in x86-64 builds only.
#if defined(__x86_64__) || defined(_M_X64)
#define BXPICBUF_OWN_ROWS(sse2, sse41, avx2) sse2, sse41, avx2
#else
#define BXPICBUF_OWN_ROWS(sse2, sse41, avx2) nullptr, nullptr, nullptr
#endif

}  // namespace

TEST(LevelTables, EachLevelHoldsTheRowsOfThatLevel)
{
    ExpectEachLevelHoldsItsOwnRows(
        Family<ResampleRows>{"resample", ResampleRowsAt, ResampleRowsActive,
                             BXPICBUF_OWN_ROWS(sse2::ResampleRowsOf, sse41::ResampleRowsOf, avx2::ResampleRowsOf)});
    ExpectEachLevelHoldsItsOwnRows(
        Family<ConvertRowTable>{"convert", ConvertAt, ConvertActive,
                                BXPICBUF_OWN_ROWS(sse2::ConvertRowsOf, sse41::ConvertRowsOf, avx2::ConvertRowsOf)});
    ExpectEachLevelHoldsItsOwnRows(Family<RowMoveRows>{"row moves", RowMovesAtLevel, RowMovesInUse,
                                                       BXPICBUF_OWN_ROWS(sse2::RowMovesOf, nullptr, avx2::RowMovesOf)});
    ExpectEachLevelHoldsItsOwnRows(Family<Blend64Rows>{"transparent copy", Blend64RowsAt, Blend64RowsActive,
                                                       BXPICBUF_OWN_ROWS(nullptr, nullptr, avx2::Blend64RowsOf)});
}
