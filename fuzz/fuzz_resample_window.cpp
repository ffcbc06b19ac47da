// Pieces of a whole resampling from windows of the source, for any map
// (NaN, infinities, 1e300, zero steps), any sizes, rectangles and windows:
//   - the source rectangle lies in the source, or is empty (0, 0, 0, 0);
//   - a window that holds it gives, inside the piece, the whole call's
//     bytes, and nothing else changes;
//   - any other window is refused with nothing written;
//   - windows lie on blocks of exactly their size (reads past them fault).
#include "FuzzSupport.h"
#include "ResampleInputs.h"

#include <algorithm>

using namespace fuzzsupport;

namespace {

void Fuzz(FuzzInput& in)
{
    const int method = static_cast<int>(in.Range(0, 2));
    const int w = static_cast<int>(in.Range(0, 40)), h = static_cast<int>(in.Range(0, 40));
    const int wd = static_cast<int>(in.Range(1, 40)), hd = static_cast<int>(in.Range(1, 40));
    const CBxPicMap map = PickMap(in, w, h, wd, hd);
    const unsigned kind = in.U8() % 3;
    const Format f = kind == 0 ? Format{1, 8} : kind == 1 ? Format{3, 8} : Format{1, 64};
    const bool fast = in.Bool();
    const EBxInterpolation interp = static_cast<EBxInterpolation>(method);
    const int x0 = static_cast<int>(in.Range(0, wd - 1)), y0 = static_cast<int>(in.Range(0, hd - 1));
    const CBxRect<int> cell(x0, y0, static_cast<int>(in.Range(x0 + 1, wd)), static_cast<int>(in.Range(y0 + 1, hd)));
    const unsigned windowKind = in.U8() % 4;  // exact, grown, shrunk on a side, anywhere
    const int grow = static_cast<int>(in.Range(0, 3));
    const int side = static_cast<int>(in.Range(0, 3));
    const CBxRect<int> anywhere(static_cast<int>(in.Range(0, 40)), static_cast<int>(in.Range(0, 40)),
                                static_cast<int>(in.Range(0, 40)), static_cast<int>(in.Range(0, 40)));
    const std::uint32_t seed = in.U32();

    TestPic s, whole, piece, window;
    if (!MakeOwned(s, w, h, f))
        return;
    Rng(seed).Fill(s.block, s.blockSize);
    if (f.nBpc == 64)
        for (std::size_t k = 0; k + 8 <= s.blockSize; k += 8) {
            const double v = static_cast<double>(s.block[k]) - 100.0;  // finite samples
            std::memcpy(s.block + k, &v, 8);
        }
    if (!MakeOwned(whole, wd, hd, f) || !MakeWindow(piece, cell.Width(), cell.Height(), f, 1, 1)) {
        Release(whole);
        Release(s);
        return;
    }
    std::fill(whole.block, whole.block + whole.blockSize, 0x5C);
    // The whole call: the kernel of the method and speed (Gray64 has no fast one).
    kResampleEntries[method][fast && f.nBpc == 8 ? 1 : 0](whole.rec, s.rec, map);

    const CBxRect<int> need =
        CBxPicBufAPI::TransformSourceRect(cell, CBxSize<int>(wd, hd), CBxSize<int>(w, h), map, interp, fast);
    const bool none = need.left >= need.right;
    if (none)
        FUZZ_CHECK(need.left == 0 && need.top == 0 && need.right == 0 && need.bottom == 0);
    else
        FUZZ_CHECK(need.left >= 0 && need.top >= 0 && need.right <= w && need.bottom <= h && need.top < need.bottom);

    CBxRect<int> held = none ? anywhere : need;
    if (!none) {
        if (windowKind == 1)
            held = CBxRect<int>(std::max(need.left - grow, 0), std::max(need.top - grow, 0),
                                std::min(need.right + grow, w), std::min(need.bottom + grow, h));
        else if (windowKind == 2)
            (side == 0 ? held.left : side == 1 ? held.top : side == 2 ? held.right : held.bottom) += side < 2 ? 1 : -1;
        else if (windowKind == 3)
            held = anywhere;
    }
    held.right = std::min(std::max(held.right, held.left), w);
    held.bottom = std::min(std::max(held.bottom, held.top), h);
    held.left = std::min(held.left, held.right);
    held.top = std::min(held.top, held.bottom);
    if (!MakeWindow(window, held.Width(), held.Height(), f, 0, 0)) {
        Release(piece);
        Release(whole);
        Release(s);
        return;
    }
    const int bpp = s.Bpp();
    for (int y = held.top; y < held.bottom; ++y)
        std::memcpy(window.block + window.Offset(0, y - held.top), s.block + s.Offset(held.left, y),
                    static_cast<std::size_t>(held.Width()) * bpp);
    std::fill(piece.block, piece.block + piece.blockSize, 0x5C);
    const std::vector<unsigned char> before = piece.Snap();

    const char result = CBxPicBufAPI::TransformWindow(piece.rec, SBxPicWindow{cell.left, cell.top, wd, hd}, window.rec,
                                                      SBxPicWindow{held.left, held.top, w, h}, map, interp, fast);
    const bool holds = none || (held.left <= need.left && held.top <= need.top && held.right >= need.right &&
                                held.bottom >= need.bottom && held.left < held.right && held.top < held.bottom);
    if (!holds) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(piece.Same(before));
    } else {
        FUZZ_CHECK(result == 0);
        for (int y = 0; y < cell.Height(); ++y)
            FUZZ_CHECK(std::memcmp(piece.block + piece.Offset(0, y),
                                   whole.block + whole.Offset(cell.left, cell.top + y),
                                   static_cast<std::size_t>(cell.Width()) * bpp) == 0);
        // The bytes beside the piece's rows are left alone.
        std::vector<char> pixel(piece.blockSize, 0);
        for (int y = 0; y < cell.Height(); ++y)
            std::fill_n(pixel.begin() + static_cast<std::ptrdiff_t>(piece.Offset(0, y)), cell.Width() * bpp, 1);
        for (std::size_t k = 0; k < piece.blockSize; ++k)
            if (!pixel[k])
                FUZZ_CHECK(piece.block[k] == 0x5C);
    }
    Release(window);
    Release(piece);
    Release(whole);
    Release(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    Fuzz(in);
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}
