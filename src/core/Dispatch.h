// One table of row functions per family, resolved once per level: each
// instruction set supplies only the rows it speeds up (null for the others)
// and every row it leaves out is taken from the level below it, down to the
// plain rows, which are complete. The resolved tables are constants after
// their first use, so reading them is safe from any thread.
//
// A family's table is a struct of function pointers (or arrays of them); it
// names how two tables combine with an Overlay(Table& into, const Table&
// rows) found by argument-dependent lookup, written with TakeRows for each
// member.
#ifndef BXPICBUF_CORE_DISPATCH_H
#define BXPICBUF_CORE_DISPATCH_H

#include "core/CpuFeatures.h"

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

template <class Table> class LevelTables
{
public:
    // The rows that one level supplies, or null when this build has none.
    using LevelRows = const Table* (*)(SimdLevel level);

    LevelTables(const Table& plain, LevelRows rowsOf)
    {
        for (Table& t : resolved_)
            t = plain;
        const SimdLevel* chain = nullptr;
        const int n = LevelChain(&chain);
        for (int k = 1; k < n; ++k) {
            Table t = resolved_[Index(LevelBelow(chain[k]))];
            if (const Table* own = rowsOf(chain[k]))
                Overlay(t, *own);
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

}  // namespace bxpicbuf

#endif
