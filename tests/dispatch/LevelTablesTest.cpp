// The resolved row tables of every family at every level this processor has:
// each holds the rows that its own level supplies and, where the level has
// none, those of the level below it, so that a level's tests run that level's
// rows rather than the plain ones.
#include "SimdTestLevels.h"
#include "buffer/RowMoves.h"
#include "buffer/TransparentRows.h"
#include "convert/simd/ConvertRows.h"
#include "core/CpuFeatures.h"
#include "draw/PatternRows.h"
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
// levels whose instruction sets supply rows of it (core/OwnRows.h), each
// asked directly by its tag.
template <class Table> struct Family
{
    const char* name;
    const Table& (*at)(SimdLevel);
    const Table& (*active)();
    bool sse2, sse41, avx2;  // which instruction sets speed the family up

    const Table* own(SimdLevel level) const
    {
#if defined(__x86_64__)
        const RowsOf<Table> family{};
        if (level == SimdLevel::kSse2)
            return OwnRows(sse2::Isa{}, family);
        if (level == SimdLevel::kSse41)
            return OwnRows(sse41::Isa{}, family);
        if (level == SimdLevel::kAvx2)
            return OwnRows(avx2::Isa{}, family);
#endif
        (void)level;
        return nullptr;
    }
    bool supplies(SimdLevel level) const
    {
        return (level == SimdLevel::kSse2 && sse2) || (level == SimdLevel::kSse41 && sse41) ||
               (level == SimdLevel::kAvx2 && avx2);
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
#if defined(__x86_64__)
        // An instruction set's rows that no table declares would fall back to
        // none without a word.
        EXPECT_EQ(own != nullptr, family.supplies(level));
#endif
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

}  // namespace

TEST(LevelTables, EachLevelHoldsTheRowsOfThatLevel)
{
    ExpectEachLevelHoldsItsOwnRows(
        Family<ResampleRows>{"resample", ResampleRowsAt, ResampleRowsActive, true, true, true});
    ExpectEachLevelHoldsItsOwnRows(Family<ConvertRowTable>{"convert", ConvertAt, ConvertActive, true, true, true});
    ExpectEachLevelHoldsItsOwnRows(
        Family<RowMoveRows>{"row moves", RowMovesAtLevel, RowMovesInUse, true, false, true});
    ExpectEachLevelHoldsItsOwnRows(
        Family<Blend64Rows>{"transparent copy", Blend64RowsAt, Blend64RowsActive, false, false, true});
    ExpectEachLevelHoldsItsOwnRows(
        Family<PatternFillRows>{"pattern fills", PatternFillRowsAt, PatternFillRowsActive, true, false, true});
}
