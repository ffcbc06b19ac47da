// One table of row functions per family, resolved once per level: each
// instruction set supplies only the rows it speeds up (null for the others)
// and every row it leaves out is taken from the level below it, down to the
// plain rows. The resolved tables are constants after their first use, so
// reading them is safe from any thread.
//
// A family's table is a struct of function pointers (or arrays of them, or
// a name) that lists its members once, where the family resolves it:
//
//     using Members = TableMembers<&Table::a, &Table::b>;
//     const Table& TableAt(SimdLevel l) { return ResolvedTables<Members>(kPlain).At(l); }
//
// The list must name every member (checked when it is used), and each
// instruction set's rows are found through OwnRows (core/OwnRows.h): adding
// an instruction set touches OwnRowsAt below and its own files.
#ifndef BXPICBUF_CORE_DISPATCH_H
#define BXPICBUF_CORE_DISPATCH_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"

#include <cstddef>

namespace bxpicbuf {

// into takes the row of `rows` where that one is given.
template <class Fn> inline void TakeRows(Fn& into, Fn rows)
{
    if (rows != nullptr)
        into = rows;
}

template <class Fn, std::size_t N> inline void TakeRows(Fn (&into)[N], const Fn (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        TakeRows(into[i], rows[i]);
}

template <class Class, class Member> constexpr std::size_t MemberBytes(Member Class::*) { return sizeof(Member); }

// The members of a family's table.
template <auto... members> struct TableMembers
{
    // into takes every row that `rows` gives.
    template <class Table> static void Overlay(Table& into, const Table& rows)
    {
        (TakeRows(into.*members, rows.*members), ...);
    }

    // Whether the list covers the whole table: its members are pointers and
    // arrays of them, so there is no padding, and a member left out of the
    // list leaves bytes over.
    template <class Table> static constexpr bool CoversAll()
    {
        return (MemberBytes(members) + ... + 0) == sizeof(Table);
    }
};

// The rows that a level's own instruction set supplies to a family, or null.
template <class Table> const Table* OwnRowsAt(SimdLevel level) noexcept
{
    constexpr RowsOf<Table> family{};
    switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kSse2:
        return OwnRows(sse2::Isa{}, family);
    case SimdLevel::kSse41:
        return OwnRows(sse41::Isa{}, family);
    case SimdLevel::kAvx2:
        return OwnRows(avx2::Isa{}, family);
#endif
#if defined(__aarch64__)
    case SimdLevel::kNeon:
        return OwnRows(neon::Isa{}, family);
#endif
    default:
        return nullptr;
    }
}

template <class Table, class Members> class LevelTables
{
    static_assert(Members::template CoversAll<Table>(), "the member list of a table names every member");

public:
    explicit LevelTables(const Table& plain)
    {
        for (Table& t : resolved_)
            t = plain;
        const SimdLevel* chain = nullptr;
        const int n = LevelChain(&chain);
        for (int k = 1; k < n; ++k) {
            Table t = resolved_[Index(LevelBelow(chain[k]))];
            if (const Table* own = OwnRowsAt<Table>(chain[k]))
                Members::Overlay(t, *own);
            resolved_[Index(chain[k])] = t;
        }
    }

    // The rows of the best level this processor has at or below `level`.
    const Table& At(SimdLevel level) const { return resolved_[Index(AvailableAtOrBelow(level))]; }

    // The rows of the level in use (ActiveSimdLevel).
    const Table& Active() const { return resolved_[Index(ActiveSimdLevel())]; }

private:
    static int Index(SimdLevel level) { return static_cast<int>(level); }

    Table resolved_[kSimdLevelCount];
};

// A family's tables, resolved over `plain` at the first call.
template <class Members, class Table> const LevelTables<Table, Members>& ResolvedTables(const Table& plain)
{
    static const LevelTables<Table, Members> tables(plain);
    return tables;
}

}  // namespace bxpicbuf

#endif
