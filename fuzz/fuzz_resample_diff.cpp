// Differential resampling on maps where different paths must give the same
// bytes: positions and steps that are exact in double and in 16.16 (whole
// and half pixels; for nearest neighbour also eighths and the mirror steps).
//   - each fast kernel against its double kernel, pixel for pixel, also on
//     spans far longer than 1310 columns;
//   - Transform into a rectangle, and into a frame, against the kernel run
//     over the whole destination: the same pixels inside, nothing outside;
//   - each instruction-set level of a kernel against the plain one (see kLevels).
#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzsupport;

namespace {


// Instruction-set levels of the kernels. The resampling kernels have only
// their plain loops so far; when they gain loops per bxpicbuf::SimdLevel,
// add one entry per level that LevelAvailable() reports, with a way to run
// the kernels at that level, and every comparison below runs at each of them
// against the plain kernels.
struct Level
{
    const char* name;
    void (*select)();  // makes the library use this level from now on
};
void SelectPlain() {}
const Level kLevels[] = {{"plain", SelectPlain}};

CBxPicMap ExactMap(FuzzInput& in, int method, int w, int h)
{
    CBxPicMap m;
    const unsigned kind = in.U8() % (method == 0 ? 3 : 1);
    if (kind == 0) {
        // Whole steps and half-pixel offsets: every fraction is 0.
        m.dCos = static_cast<double>(in.Range(0, 2));
        m.dSin = static_cast<double>(in.Range(0, 2));
        m.dX0 = static_cast<double>(in.Range(-8, w + 8)) + 0.5;
        m.dY0 = static_cast<double>(in.Range(-8, h + 8)) + 0.5;
    } else if (kind == 1) {
        // Eighths of a pixel: exact in double and in 16.16 (non-negative steps).
        m.dCos = static_cast<double>(in.Range(0, 24)) / 8;
        m.dSin = static_cast<double>(in.Range(0, 24)) / 8;
        m.dX0 = static_cast<double>(in.Range(-64, 8 * w + 64)) / 16;
        m.dY0 = static_cast<double>(in.Range(-64, 8 * h + 64)) / 16;
    } else {
        // Mirrors: a step of -1 is -65535 in 16.16, which keeps each pixel for rows up to 32768.
        const unsigned axis = in.U8() % 3;
        m.dCos = axis == 1 ? 0.0 : -1.0;
        m.dSin = axis == 0 ? 0.0 : -1.0;
        m.dX0 = static_cast<double>(in.Range(-8, w + 8)) + 0.5;
        m.dY0 = static_cast<double>(in.Range(-8, h + 8)) + 0.5;
    }
    return m;
}

bool Inside(const CBxRect<int>& r, int i, int j) { return i >= r.left && i < r.right && j >= r.top && j < r.bottom; }

void Fuzz(FuzzInput& in)
{
    const int method = static_cast<int>(in.Range(0, 2));
    int w = static_cast<int>(in.Range(0, 24)), h = static_cast<int>(in.Range(0, 24));
    int wd = static_cast<int>(in.Range(0, 24)), hd = static_cast<int>(in.Range(0, 24));
    if (in.U8() % 16 == 0) {  // spans far beyond 1310 columns
        w = static_cast<int>(in.Range(1300, 5000)), h = static_cast<int>(in.Range(1, 6));
        wd = static_cast<int>(in.Range(1300, 5000)), hd = static_cast<int>(in.Range(1, 3));
    }
    const CBxPicMap map = ExactMap(in, method, w, h);
    const unsigned kind = in.U8() % 3;
    const Format f = kind == 0 ? Format{1, 8} : kind == 1 ? Format{3, 8} : Format{1, 64};
    const CBxRect<int> rect(in.AnyInt(-2, wd + 2), in.AnyInt(-2, hd + 2), in.AnyInt(-2, wd + 2), in.AnyInt(-2, hd + 2));
    const CBxRect<int> inner(in.AnyInt(-2, wd + 2), in.AnyInt(-2, hd + 2), in.AnyInt(-2, wd + 2), in.AnyInt(-2, hd + 2));
    const bool fast = in.Bool();
    const std::uint32_t seed = in.U32();

    TestPic s, d;
    if (!MakeOwned(s, w, h, f))
        return;
    if (f.nBpc == 64) {
        Rng rng(seed);
        for (std::size_t k = 0; k + 8 <= s.blockSize; k += 8) {
            const double v = static_cast<double>(rng.Next() >> 40) / 7.0;  // any finite samples
            std::memcpy(s.block + k, &v, 8);
        }
    } else {
        Rng(seed).Fill(s.block, s.blockSize);
    }
    if (!(in.U8() % 3 == 0 ? MakeWindow(d, wd, hd, f, 1, 1) : MakeOwned(d, wd, hd, f))) {
        Release(s);
        return;
    }
    const auto run = [&](auto call) {
        std::fill(d.block, d.block + d.blockSize, 0x5C);
        call();
        return d.Snap();
    };
    const std::vector<unsigned char> prefill = run([] {});
    const ResampleEntry plainKernel = kResampleEntries[method][0];
    // The kernel the table gives for this kind, speed and format (Gray64 has no fast one).
    const ResampleEntry tableKernel = kResampleEntries[method][fast && f.nBpc == 8 ? 1 : 0];

    for (const Level& level : kLevels) {
        level.select();
        const std::vector<unsigned char> whole = run([&] { tableKernel(d.rec, s.rec, map); });
        if (f.nBpc == 8 && fast) {
            const std::vector<unsigned char> plain = run([&] { plainKernel(d.rec, s.rec, map); });
            FUZZ_CHECK(plain == whole);
        }
        const std::vector<unsigned char> full = run([&] {
            CBxPicBufAPI::Transform(d.rec, CBxRect<int>(0, 0, wd, hd), s.rec, map, static_cast<EBxInterpolation>(method),
                                    fast);
        });
        FUZZ_CHECK(full == whole);
        const std::vector<unsigned char> part = run([&] {
            CBxPicBufAPI::Transform(d.rec, rect, s.rec, map, static_cast<EBxInterpolation>(method), fast);
        });
        const std::vector<unsigned char> frame = run([&] {
            CBxPicBufAPI::Transform(d.rec, rect, inner, s.rec, map, static_cast<EBxInterpolation>(method), fast);
        });
        const CBxRect<int> strips[] = {{rect.left, rect.top, rect.right, inner.top},
                                       {rect.left, inner.bottom, rect.right, rect.bottom},
                                       {rect.left, inner.top, inner.left, inner.bottom},
                                       {inner.right, inner.top, rect.right, inner.bottom}};
        const int bpp = d.Bpp();
        std::vector<char> pixelByte(d.blockSize, 0);
        for (int j = 0; j < hd; ++j)
            for (int i = 0; i < wd; ++i) {
                const std::size_t o = d.Offset(i, j);
                const bool inFrame = Inside(strips[0], i, j) || Inside(strips[1], i, j) || Inside(strips[2], i, j) ||
                                     Inside(strips[3], i, j);
                for (int k = 0; k < bpp; ++k) {
                    pixelByte[o + k] = 1;
                    FUZZ_CHECK(part[o + k] == (Inside(rect, i, j) ? whole : prefill)[o + k]);
                    FUZZ_CHECK(frame[o + k] == (inFrame ? whole : prefill)[o + k]);
                }
            }
        for (std::size_t k = 0; k < d.blockSize; ++k)
            if (!pixelByte[k])
                FUZZ_CHECK(whole[k] == 0x5C && part[k] == 0x5C && frame[k] == 0x5C);
    }
    Release(d);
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
