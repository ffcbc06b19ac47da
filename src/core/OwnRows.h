// How an instruction set hands a family its rows. Each family's header
// declares, in the namespace of every instruction set that speeds the
// family up,
//
//     const FamilyTable* OwnRows(Isa, RowsOf<FamilyTable>) noexcept;
//
// defined in that instruction set's own files (null when the build compiled
// them without the set). The dispatch (core/Dispatch.h) finds it by the
// instruction set's tag; a family an instruction set does not speed up gets
// the fallback below, no rows. Types and declarations only, so that files
// compiled for any instruction set may include it.
#ifndef BXPICBUF_CORE_OWNROWS_H
#define BXPICBUF_CORE_OWNROWS_H

namespace bxpicbuf {

// The tag of each instruction set, in its own namespace.
namespace sse2 {
struct Isa
{};
}  // namespace sse2
namespace sse41 {
struct Isa
{};
}  // namespace sse41
namespace avx2 {
struct Isa
{};
}  // namespace avx2
namespace neon {
struct Isa
{};
}  // namespace neon

// The tag of a family, by its table type.
template <class Table> struct RowsOf
{};

// The table that make() builds, built at the first call (safely from any
// thread) and kept: what an instruction set's OwnRows hands out.
template <class Table, Table (*make)()> const Table* TableMadeOnce() noexcept
{
    static const Table table = make();
    return &table;
}

// An instruction set that supplies no rows of a family.
template <class Isa, class Table> constexpr const Table* OwnRows(Isa, RowsOf<Table>) noexcept { return nullptr; }

}  // namespace bxpicbuf

#endif  // BXPICBUF_CORE_OWNROWS_H
