// A host that does not include the library's header: it declares the records
// and the entry points itself (HostDeclarations.h), links against the shared
// library, calls every entry point on small pictures of each format and folds
// every output byte, result and count into one hash. The same source is built
// on Linux against the .so, with mingw-w64 against the DLL, and with clang-cl
// for the Microsoft ABI against bxpicbuf.lib (freestanding: no C runtime);
// each build must print the committed hash.
#include "HostDeclarations.h"

namespace {

// The hash every build must reach: pinned from the Linux build.
constexpr unsigned long long kExpectedHash = 0x2a0addacea4e7557ull;

// FNV-1a over bytes.
struct Hash
{
    unsigned long long value = 1469598103934665603ull;

    // The running value carries over from call to call, so the order of the hashed calls, and not
    // just their bytes, decides the final hash.
    void Bytes(const void* data, unsigned long n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (unsigned long i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    // Widening to long long first makes an int, an unsigned or a bool result contribute eight
    // bytes alike, so the hash does not depend on which of them a call returns.
    void Int(long long v) { Bytes(&v, sizeof v); }
    // The counts of pic and the pixel bytes of each row (not what lies
    // between rows).
    void Pic(const SBxPicBuf& pic)
    {
        // The counts go in before the null test, so a released picture still adds its six counts
        // to the hash.
        Int(pic.nSize);
        Int(pic.nStride);
        Int(pic.nWidth);
        Int(pic.nHeight);
        Int(pic.nComp);
        Int(pic.nBpc);
        if (pic.pData == nullptr)
            return;
        // Depths between whole bytes round up: 13 pixels of 3 components at 10 bits take 13 * 3 *
        // 2 = 78 bytes. FillRandom leaves anything past that up to nStride unset, so hashing it
        // could differ from run to run.
        const int rowBytes = pic.nWidth * pic.nComp * static_cast<int>((pic.nBpc + 7) / 8);
        for (int y = 0; y < pic.nHeight; ++y)
            Bytes(pic.pData + static_cast<long long>(y) * pic.nStride, static_cast<unsigned long>(rowBytes));
    }
};

struct Format
{
    int nComp;
    int nBpc;
};
// Together these reach each storage branch of FillRandom: one byte, a two-byte word (10 and 12
// bits), float and double.
constexpr Format kFormats[] = {{1, 8}, {3, 8}, {1, 12}, {3, 10}, {1, 32}, {3, 32}, {1, 64}};

// One stream serves every fill and is never reset. Adding, dropping or reordering a FillRandom or
// NewPic call changes all later pictures, and with them the expected hash.
unsigned g_seed = 12345u;
unsigned Next()
{
    g_seed = g_seed * 1103515245u + 12345u;
    // The upper half gives values from 0 to 65535. The first draw from seed 12345 leaves
    // 3554416254 in g_seed and returns 54236, so the first Gray8 component becomes 54236 mod 256 =
    // 220.
    return g_seed >> 16;
}

// Every component of pic set to a pseudo-random value of its format: bytes,
// words of nBpc bits, or small floats and doubles (exact in both).
void FillRandom(SBxPicBuf& pic)
{
    const int bytes = static_cast<int>((pic.nBpc + 7) / 8);
    for (int y = 0; y < pic.nHeight; ++y) {
        unsigned char* row = pic.pData + static_cast<long long>(y) * pic.nStride;
        for (int i = 0; i < pic.nWidth * pic.nComp; ++i) {
            // Exactly one draw is made per component whatever the format, so pictures of equal
            // width, height and component count advance the generator equally.
            const unsigned r = Next();
            unsigned char* c = row + i * bytes;
            if (bytes == 1) {
                c[0] = static_cast<unsigned char>(r);
            } else if (bytes == 2) {
                // The mask keeps the word within its depth: at 12 bits 54236 becomes 988, and at
                // 10 bits the largest value is 1023.
                const unsigned v = r & ((1u << pic.nBpc) - 1u);
                const unsigned short w = static_cast<unsigned short>(v);
                const unsigned char* s = reinterpret_cast<const unsigned char*>(&w);
                c[0] = s[0];
                c[1] = s[1];
            } else if (bytes == 4) {
                // Values run from 0 to 255.75 in quarters, so no rounding enters here: 54236 gives
                // 988 * 0.25 = 247. Bytes are then copied singly, which needs neither an aligned
                // destination nor a library call.
                const float f = static_cast<float>(r % 1024u) * 0.25f;
                const unsigned char* s = reinterpret_cast<const unsigned char*>(&f);
                for (int k = 0; k < 4; ++k)
                    c[k] = s[k];
            } else {
                const double d = static_cast<double>(r % 1024u) * 0.25;
                const unsigned char* s = reinterpret_cast<const unsigned char*>(&d);
                for (int k = 0; k < 8; ++k)
                    c[k] = s[k];
            }
        }
    }
}

// Init must come first because callers pass an uninitialised record. The caller owns the block
// afterwards and gives it back with DoneHeap.
void NewPic(SBxPicBuf& pic, int w, int h, const Format& f)
{
    CBxPicBufAPI::Init(pic);
    CBxPicBufAPI::ReinitHeap(pic, w, h, f.nComp, f.nBpc);
    FillRandom(pic);
}

void MapCalls(Hash& hash)
{
    CBxPicMap identity;
    // Hashing the object's raw bytes makes its size, its member order and the last bit of each
    // value count, so a build that merely rounds differently is noticed.
    hash.Bytes(&identity, sizeof identity);
    CBxPicMap turned(8.0, 7.0, 6.5, 5.5, 30.0, 1.25);
    hash.Bytes(&turned, sizeof turned);
    CBxPicMap computed;
    computed.Compute(3.0, 2.0, 10.0, 11.0, -75.0, 0.8);
    hash.Bytes(&computed, sizeof computed);
    double x = 0.0;
    double y = 0.0;
    computed.MapPointDstToSrc(&x, &y, 5, -4);
    hash.Bytes(&x, sizeof x);
    hash.Bytes(&y, sizeof y);
    int i = 0;
    int j = 0;
    computed.MapPointSrcToDst(&i, &j, 7.25, -3.5);
    hash.Int(i);
    hash.Int(j);
}

// Each call works on what the one before left in b, and b is hashed after each step, so the
// sequence cannot be reordered without changing the hash.
void StorageAndCopies(Hash& hash, const Format& f)
{
    SBxPicBuf a;
    SBxPicBuf b;
    SBxPicBuf sub;
    NewPic(a, 13, 11, f);
    CBxPicBufAPI::Init(b);
    CBxPicBufAPI::ReinitHeap(b, a);
    FillRandom(b);
    hash.Pic(a);
    hash.Pic(b);
    // Unlike a and b, sub gets no DoneHeap, and it is read only while a still holds its block.
    CBxPicBufAPI::Init(sub);
    CBxPicBufAPI::SubPic(sub, a, CBxRect<int>{2, 1, 9, 8});
    hash.Pic(sub);

    const CBxRect<int> rect{3, 2, 10, 9};
    CBxPicBufAPI::Zero(b, rect);
    hash.Pic(b);
    CBxPicBufAPI::SetConst(b, rect, 77);
    hash.Pic(b);
    CBxPicBufAPI::SetConst(b, 5);
    hash.Pic(b);
    CBxPicBufAPI::Zero(b);
    hash.Pic(b);
    CBxPicBufAPI::Copy(b, a);
    hash.Pic(b);
    // After the whole copy b equals a, and copying a rectangle would change nothing. Fresh
    // contents make the pixels inside and outside the rectangle distinguishable.
    FillRandom(b);
    CBxPicBufAPI::Copy(b, a, rect);
    hash.Pic(b);
    FillRandom(b);
    CBxPicBufAPI::Copy(b, a, CBxRect<int>{1, 1, 12, 10}, CBxRect<int>{4, 3, 8, 7});
    hash.Pic(b);
    CBxPicBufAPI::CopyRect(b, a, CBxPoint<int>{1, 2}, CBxPoint<int>{4, 3}, CBxSize<int>{6, 5});
    hash.Pic(b);
    // Source and destination overlap within b: columns 2 to 8 go to 3 to 9 and rows 1 to 6 to 3 to
    // 8, sharing 6 by 4 pixels. The order in which pixels are moved therefore shows in the hash.
    CBxPicBufAPI::Copy(b, CBxPoint<int>{2, 1}, CBxPoint<int>{3, 3}, CBxSize<int>{7, 6});
    hash.Pic(b);
    CBxPicBufAPI::TransparentCopy(b, a, rect, 0.3);
    hash.Pic(b);

    CBxPicBufAPI::DoneHeap(b);
    // Only the counts are hashed here, since DoneHeap leaves a null pData.
    hash.Pic(b);
    CBxPicBufAPI::DoneHeap(a);
}

void Resampling(Hash& hash, const Format& f)
{
    SBxPicBuf src;
    SBxPicBuf dst;
    NewPic(src, 13, 11, f);
    NewPic(dst, 17, 15, f);
    const CBxPicMap map(8.0, 7.0, 6.5, 5.5, 30.0, 1.3);
    using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
    const Kernel kernels[] = {&CBxPicBufAPI::TransformConstant, &CBxPicBufAPI::TransformConstantFast,
                              &CBxPicBufAPI::TransformBilinear, &CBxPicBufAPI::TransformBilinearFast,
                              &CBxPicBufAPI::TransformBicubic,  &CBxPicBufAPI::TransformBicubicFast};
    for (Kernel kernel : kernels) {
        // Resetting the destination keeps one kernel's output from leaking into the next hash and
        // gives known bytes to pixels the kernel leaves alone.
        CBxPicBufAPI::SetConst(dst, 9);
        kernel(dst, src, map);
        hash.Pic(dst);
    }
    const EBxInterpolation kinds[] = {eBxConstant, eBxBilinear, eBxBicubic};
    for (EBxInterpolation kind : kinds) {
        for (int fast = 0; fast < 2; ++fast) {
            CBxPicBufAPI::SetConst(dst, 9);
            CBxPicBufAPI::Transform(dst, CBxRect<int>{2, 3, 15, 12}, src, map, kind, fast != 0);
            hash.Pic(dst);
            CBxPicBufAPI::SetConst(dst, 9);
            CBxPicBufAPI::Transform(dst, CBxRect<int>{1, 1, 16, 14}, CBxRect<int>{5, 4, 11, 10}, src, map, kind,
                                    fast != 0);
            hash.Pic(dst);
        }
        // A piece of the whole call, from the window of the source it reads.
        const CBxRect<int> need = CBxPicBufAPI::TransformSourceRect(CBxRect<int>{3, 2, 12, 9}, CBxSize<int>{17, 15},
                                                                   CBxSize<int>{13, 11}, map, kind, true);
        hash.Int(need.left);
        hash.Int(need.top);
        hash.Int(need.right);
        hash.Int(need.bottom);
        SBxPicBuf window;
        CBxPicBufAPI::Init(window);
        CBxPicBufAPI::SubPic(window, src, need);
        SBxPicBuf piece;
        NewPic(piece, 9, 7, f);
        CBxPicBufAPI::SetConst(piece, 9);
        // The offsets tie both pieces to the whole 17 by 15 and 13 by 11 pictures. They must match
        // the rectangle given to TransformSourceRect, whose 9 by 7 extent is also the size of
        // piece.
        const SBxPicWindow dstAt{3, 2, 17, 15}, srcAt{need.left, need.top, 13, 11};
        hash.Int(CBxPicBufAPI::TransformWindow(piece, dstAt, window, srcAt, map, kind, true));
        hash.Pic(piece);
        CBxPicBufAPI::DoneHeap(piece);
    }
    CBxPicBufAPI::DoneHeap(dst);
    CBxPicBufAPI::DoneHeap(src);
}

void Drawing(Hash& hash, const Format& f)
{
    SBxPicBuf pic;
    NewPic(pic, 23, 19, f);
    const CBxColor ink{10, 200, 30};
    const CBxColor edge{250, 4, 90};
    // Several shapes run past the 23 by 19 picture, here on the left and at the bottom, so
    // clipping is part of what is hashed. Later shapes draw over earlier ones, and one hash at the
    // end covers them all.
    CBxPicBufAPI::FillRect(pic, CBxRect<int>{-3, 2, 9, 30}, ink);
    CBxPicBufAPI::DrawRectBorder(pic, CBxRect<int>{4, 3, 20, 17}, 2, edge);
    CBxPicBufAPI::DrawRectPoint(pic, 12, 9, 3, 1, ink, edge);
    CBxPicBufAPI::DrawLine(pic, -5, 1, 30, 16, edge);
    CBxPicBufAPI::DrawLine(pic, 2, 18, 21, 0, 3, ink);
    CBxPicBufAPI::DrawSplineSegment(pic, CBxPoint<int>{0, 0}, CBxPoint<int>{3, 15}, CBxPoint<int>{20, 4},
                                    CBxPoint<int>{25, 18}, edge);
    hash.Pic(pic);
    CBxPicBufAPI::DoneHeap(pic);
}

void Conversions(Hash& hash, const Format& f)
{
    SBxPicBuf a;
    SBxPicBuf b;
    NewPic(a, 9, 7, f);
    NewPic(b, 9, 7, f);
    CBxPicBufAPI::Plus(a, b);
    hash.Pic(a);

    SBxPicBuf yuv;
    SBxPicBuf back;
    NewPic(yuv, 9, 7, f);
    NewPic(back, 9, 7, f);
    // The result is hashed as well as the picture. Because yuv and back were filled beforehand,
    // their bytes are determined even if a call declines a format and writes nothing.
    hash.Int(CBxPicBufAPI::ConvertRGBtoYUV(yuv, a));
    hash.Pic(yuv);
    hash.Int(CBxPicBufAPI::ConvertYUVtoRGB(back, yuv));
    hash.Pic(back);

    SBxPicBuf plane;
    NewPic(plane, 9, 7, Format{1, f.nBpc});
    hash.Int(CBxPicBufAPI::ExtractComponent(plane, 1, a));
    hash.Pic(plane);
    // One-component formats have no component 2, so for them the returned value and the state of b
    // record how such a request is answered.
    hash.Int(CBxPicBufAPI::InsertComponent(b, 2, plane));
    hash.Pic(b);

    const unsigned depths[] = {8, 12, 16, 32, 64};
    const unsigned comps[] = {1, 3};
    for (unsigned bpc : depths) {
        for (unsigned comp : comps) {
            // The conversion changes its picture in place, so each of the ten depth and component
            // pairs starts from a new copy of a.
            SBxPicBuf c;
            CBxPicBufAPI::Init(c);
            CBxPicBufAPI::ReinitHeap(c, a);
            CBxPicBufAPI::Copy(c, a);
            hash.Int(CBxPicBufAPI::ConvertBpcComp(c, bpc, comp));
            hash.Pic(c);
            CBxPicBufAPI::DoneHeap(c);
        }
    }
    CBxPicBufAPI::DoneHeap(plane);
    CBxPicBufAPI::DoneHeap(back);
    CBxPicBufAPI::DoneHeap(yuv);
    CBxPicBufAPI::DoneHeap(b);
    CBxPicBufAPI::DoneHeap(a);
}

unsigned long long RunHost()
{
    Hash hash;
    MapCalls(hash);
    for (const Format& f : kFormats) {
        StorageAndCopies(hash, f);
        Resampling(hash, f);
        Drawing(hash, f);
        Conversions(hash, f);
    }
    return hash.value;
}

// "declared host: hash 0123456789abcdef ok" (or "MISMATCH, expected ...").
int Report(unsigned long long hash, void (*write)(const char*, int))
{
    // Nothing checks the bound: the longest text, the mismatch line, takes 20 + 16 + 20 + 16 + 1 =
    // 73 characters. No terminator is stored, so the writer must use the length n.
    char line[96];
    int n = 0;
    auto put = [&](const char* s) {
        while (*s != '\0')
            line[n++] = *s++;
    };
    auto hex = [&](unsigned long long v) {
        // Going from the top four bits down always yields 16 digits, leading zeros included.
        for (int shift = 60; shift >= 0; shift -= 4)
            line[n++] = "0123456789abcdef"[(v >> shift) & 15u];
    };
    put("declared host: hash ");
    hex(hash);
    const bool ok = hash == kExpectedHash;
    if (ok) {
        put(" ok\n");
    } else {
        put(" MISMATCH, expected ");
        hex(kExpectedHash);
        put("\n");
    }
    write(line, n);
    return ok ? 0 : 1;
}

}  // namespace

#if defined(BX_FREESTANDING)
// No C runtime: the entry point, output and exit come from kernel32, and the
// two memory routines a compiler may call are written out here.
extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long nStdHandle);
__declspec(dllimport) int __stdcall WriteFile(void* hFile, const void* pBuffer, unsigned long nBytes,
                                              unsigned long* pnWritten, void* pOverlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int uExitCode);

// Compilers for the Microsoft ABI refer to this symbol when code uses floating point. The C
// runtime normally defines it, and without it the link would fail.
int _fltused = 0;

void* memset(void* dst, int value, decltype(sizeof 0) n)
{
    // The volatile access keeps the compiler from recognising the loop as a fill and replacing it
    // with a call to memset, which would recurse without end. The same holds for memcpy below.
    volatile unsigned char* d = static_cast<unsigned char*>(dst);
    while (n-- != 0)
        *d++ = static_cast<unsigned char>(value);
    return dst;
}

void* memcpy(void* dst, const void* src, decltype(sizeof 0) n)
{
    volatile unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    while (n-- != 0)
        *d++ = *s++;
    return dst;
}

// Nothing runs before this entry point to construct globals, so the ones used here must be
// constant-initialised, as g_seed and kFormats are. It must end in ExitProcess, which passes on
// Report's status.
void mainCRTStartup()
{
    const int status = Report(RunHost(), [](const char* text, int n) {
        unsigned long written = 0;
        WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, static_cast<unsigned long>(n), &written,
                  nullptr);
    });
    ExitProcess(static_cast<unsigned int>(status));
}
}
#else
#include <cstdio>

int main()
{
    // The lambda captures nothing, which lets it convert to the plain function pointer Report
    // takes. The exit status is 0 on a match and 1 otherwise.
    return Report(RunHost(), [](const char* text, int n) {
        std::fwrite(text, 1, static_cast<std::size_t>(n), stdout);
        std::fflush(stdout);
    });
}
#endif
