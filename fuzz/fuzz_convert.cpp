// Addition, depth and component-count conversion, colour-space conversion
// and component planes, on pictures of every format (and of none), with any
// requested depth, count and component index, and with allocations failing
// on demand. Every result is compared with an expected picture; a refused
// call must leave both pictures byte for byte as they were.
#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzsupport;
namespace fh = bxpicbuf::fuzzheap;

namespace {

// Depths 9 to 16 are held in two-byte words; 8 is left out because its values are single bytes and
// take their own branches.
bool IsWord(unsigned b) { return b >= 9 && b <= 16; }

// Copying through memcpy lets a value be read at any byte offset of a block, with no alignment
// needed and no aliasing rule broken.
template <class T>
T Load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// T follows the argument, so the argument's type sets how many bytes are written. Callers cast to
// std::uint16_t for words; a plain int would overwrite the next value as well.
template <class T>
void Store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Owned or window, of a format from the table or a count of 0 to 4.
bool MakeAny(FuzzInput& in, TestPic& p, Format f, int w, int h, bool allowWindow)
{
    // With allowWindow false the byte is not read at all, so the flag also shifts what the later
    // reads of the input see.
    const bool window = allowWindow && in.U8() % 3 == 0;
    const bool ok = window ? MakeWindow(p, w, h, f, static_cast<int>(in.Range(0, 2)), static_cast<int>(in.Range(0, 2)))
                           : MakeOwned(p, w, h, f);
    // The whole block is filled, not just the picture, so that bytes outside a window also hold
    // varied values and a stray write there shows up in the comparison. Four input bytes seed it,
    // which keeps inputs short.
    if (ok)
        Rng(in.U32()).Fill(p.block, p.blockSize);
    return ok;
}

Format PickFormat(FuzzInput& in)
{
    // About one pick in six pairs a table depth with a component count of 0 to 4, which reaches
    // combinations the table may lack, such as no components at all.
    if (in.U8() % 6 == 0)
        return Format{static_cast<int>(in.Range(0, 4)), kFormats[in.U8() % kFormatCount].nBpc};
    return kFormats[in.U8() % kFormatCount];
}

// Predicts the sum from snapshots taken before the call, then compares the whole block of the
// target and, when it is a separate picture, of the addend. In the self case one picture plays
// both parts, so each value should double.
void FuzzPlus(FuzzInput& in)
{
    const Format f = PickFormat(in);
    const int w = static_cast<int>(in.Range(0, 20)), h = static_cast<int>(in.Range(0, 20));
    TestPic a, b;
    if (!MakeAny(in, a, f, w, h, true))
        return;
    const bool self = in.U8() % 4 == 0;
    if (!self) {
        // Same format and size, or anything else (which must change nothing).
        const bool other = in.U8() % 3 == 0;
        const Format g = other ? PickFormat(in) : f;
        const int bw = other ? static_cast<int>(in.Range(0, 22)) : w, bh = other ? static_cast<int>(in.Range(0, 22)) : h;
        if (!MakeAny(in, b, g, bw, bh, true)) {
            Release(a);
            return;
        }
    }
    TestPic& add = self ? a : b;
    std::vector<unsigned char> exp = a.Snap();
    const std::vector<unsigned char> addImg = add.Snap();
    // The addend may be larger than the target but not smaller: a 6x5 addend runs on a 4x4 target,
    // a 3x5 one does not. Even then only single-component pictures of depth 8 or 64 are expected
    // to change.
    const bool runs = add.rec.nBpc == a.rec.nBpc && add.rec.nComp == a.rec.nComp && add.rec.nWidth >= w &&
                      add.rec.nHeight >= h;
    if (runs && a.rec.nComp == 1 && (a.rec.nBpc == 8 || a.rec.nBpc == 64))
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* pa = exp.data() + a.Offset(x, y);
                // The addend is read from its snapshot, so the model does not depend on what the
                // call writes, even when both arguments are the same picture.
                const unsigned char* pb = addImg.data() + add.Offset(x, y);
                // The bytes are added as int and capped: 200 + 100 gives 300, stored as 255 rather
                // than wrapping to 44.
                if (a.rec.nBpc == 8)
                    *pa = static_cast<unsigned char>(std::min(*pa + *pb, 255));
                else
                    Store(pa, Load<double>(pb) + Load<double>(pa));
            }
    CBxPicBufAPI::Plus(a.rec, add.rec);
    for (std::size_t i = 0; i < a.blockSize; ++i)
        if (a.block[i] != exp[i]) {  // NaN sums may keep either payload
            // Finds the start of the 8-byte sample that holds byte i, counted from pData and not
            // from the block. With pData at offset 16, byte 29 lies 5 bytes into its sample, so at
            // is 24.
            const std::size_t at = i - (i - static_cast<std::size_t>(a.rec.pData - a.block)) % 8;
            FUZZ_CHECK(a.rec.nBpc == 64 && std::isnan(Load<double>(a.block + at)) &&
                       std::isnan(Load<double>(exp.data() + at)));
        }
    // In the self case b was never made, and a is released once below.
    if (!self) {
        FUZZ_CHECK(b.Same(addImg));
        Release(b);
    }
    Release(a);
}

// One pick in four is a raw 32-bit value. The rest come from a list of usable depths, their near
// neighbours and values with the top bit set, which random bits would seldom hit.
unsigned PickDepth(FuzzInput& in)
{
    static constexpr unsigned kDepths[] = {8, 9, 10, 12, 15, 16, 32, 64, 0, 1, 7, 17, 24, 31, 33, 63, 65,
                                           0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF9u};
    return in.U8() % 4 == 0 ? in.U32() : kDepths[in.U8() % (sizeof kDepths / sizeof kDepths[0])];
}
unsigned PickCount(FuzzInput& in)
{
    static constexpr unsigned kCounts[] = {1, 3, 2, 4, 0, 5, 100, 1000, 65536, 0x7FFFFFFFu, 0x80000000u,
                                           0xFFFFFFFFu, 0x55555556u};
    return in.U8() % 16 == 0 ? in.U32() : kCounts[in.U8() % (sizeof kCounts / sizeof kCounts[0])];
}

// The depth conversion as a model: true with the converted block when the
// request lies in the table of supported conversions.
bool ExpectConversion(const SBxPicBuf& pic, unsigned reqBpc, unsigned reqComp, std::vector<unsigned char>& out,
                      bool& modelled)
{
    // Cleared first so that every early return leaves it false. A true return with modelled still
    // false means that the conversion is supported but its values are not predicted.
    modelled = false;
    const unsigned cur = pic.nBpc;
    const long long c = pic.nComp, r = reqComp;
    const bool curOk = cur == 8 || IsWord(cur) || cur == 32 || cur == 64;
    // The count may stay as it is, go from one to several or from several to one; 3 to 4 is
    // refused. The upper limit is there because the record keeps the count as an int.
    if (!curOk || c < 1 || r < 1 || r > INT_MAX || !(c == 1 || r == c || r == 1))
        return false;
    // Depth changes only among 8 and 9 to 16. Depths 32 and 64 can only keep their own, so 8 to 12
    // passes and 8 to 32 does not.
    if (reqBpc != cur && !((cur == 8 || IsWord(cur)) && (reqBpc == 8 || IsWord(reqBpc))))
        return false;
    // One component is spread over several at integer depths only, while averaging several into
    // one also works at 32 but not at 64.
    if (c == 1 && r > 1 && (cur == 32 || cur == 64))
        return false;
    if (c > 1 && r == 1 && cur == 64)
        return false;
    const long long e = BytesPerComp(cur), e2 = BytesPerComp(reqBpc);
    const long long pixels = static_cast<long long>(pic.nWidth) * pic.nHeight;
    // The size is worked out in floating point and compared before anything is narrowed, since the
    // record's stride and size must both fit an int. The stride is tested separately because a
    // height of 0 would hide a stride that is too large.
    const long double newStride = static_cast<long double>(pic.nWidth) * e2 * r;
    if (newStride > INT_MAX || newStride * pic.nHeight > INT_MAX)
        return false;  // the record could not describe the result
    // The larger of the two depths counts because the working block has the new component count at
    // the old depth. Going from 16 to 8 bits, it is twice the size of the result.
    if (pixels * r * std::max(e, e2) > static_cast<long long>(fh::kCapBytes))
        return false;  // the heap cannot supply it: checked as a refusal elsewhere
    if (pixels * r > 4096)
        return true;  // supported; values compared only on smaller pictures, to keep runs fast
    modelled = true;
    // Component stage, at the old depth.
    std::vector<unsigned char> work(static_cast<std::size_t>(pixels * r * e));
    const unsigned char* in = pic.pData;
    // Pixels are addressed by a running index with no stride, so the rows must lie back to back.
    // That is why the caller asks for an owned picture and never a window.
    for (long long i = 0; i < pixels; ++i) {
        unsigned char* o = work.data() + i * r * e;
        const unsigned char* p = in + i * c * e;
        // Tested before r == 1, so that a single component staying single is copied and not
        // averaged.
        if (r == c) {
            std::memcpy(o, p, static_cast<std::size_t>(c * e));
        } else if (r == 1) {
            if (e == 1) {
                // The mean is cut off, not rounded: 10, 20 and 25 add up to 55 and give 18.
                unsigned long long s = 0;
                for (long long k = 0; k < c; ++k)
                    s += p[k];
                *o = static_cast<unsigned char>(s / static_cast<unsigned long long>(c));
            } else if (e == 2) {
                unsigned long long s = 0;
                for (long long k = 0; k < c; ++k)
                    s += Load<std::uint16_t>(p + 2 * k);
                Store(o, static_cast<std::uint16_t>(s / static_cast<unsigned long long>(c)));
            } else {
                // The order of the additions and the single-precision sum are part of the
                // expectation, because the results are compared bit for bit unless both are NaN.
                float s = 0.0f;
                for (long long k = 0; k < c; ++k)
                    s += Load<float>(p + 4 * k);
                Store(o, s / static_cast<float>(c));
            }
        } else {
            for (long long k = 0; k < r; ++k)
                std::memcpy(o + k * e, p, static_cast<std::size_t>(e));
        }
    }
    // Depth stage.
    const long long values = pixels * r;
    // Each value now converts on its own, whatever its component. Since the component stage ran
    // first, averages are taken at the old depth and only then shifted.
    out.assign(static_cast<std::size_t>(values * e2), 0);
    for (long long i = 0; i < values; ++i) {
        if (reqBpc == cur) {
            std::memcpy(out.data() + i * e, work.data() + i * e, static_cast<std::size_t>(e));
        } else if (reqBpc == 8) {
            // A word may hold more than its depth allows, as the blocks are filled with random
            // bytes. At depth 10, 1023 >> 2 is 255, but 4000 >> 2 is 1000 and needs the cap.
            const unsigned v = Load<std::uint16_t>(work.data() + 2 * i) >> (cur - 8);
            out[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >= 255 ? 255 : v);
        } else if (cur == 8) {
            Store(out.data() + 2 * i, static_cast<std::uint16_t>(work[static_cast<std::size_t>(i)] << (reqBpc - 8)));
        } else {
            // Between word depths there is no cap; the cast keeps the low 16 bits. From 10 to 16,
            // 5000 << 6 is 320000, which is stored as 57856. From 12 to 10, 4095 becomes 1023.
            const unsigned v = Load<std::uint16_t>(work.data() + 2 * i);
            Store(out.data() + 2 * i,
                  static_cast<std::uint16_t>(reqBpc > cur ? v << (reqBpc - cur) : v >> (cur - reqBpc)));
        }
    }
    return true;
}

// Makes one conversion, at times with a failing allocation, and accepts two outcomes: a complete
// new picture, or a refusal that leaves the record and the block untouched.
void FuzzConvertBpcComp(FuzzInput& in)
{
    const Format f = PickFormat(in);
    const unsigned reqBpc = PickDepth(in), reqComp = PickCount(in);
    // Large counts on tiny pictures only, so that a run stays fast.
    const int side = reqComp == 0 ? 16 : std::max(1, std::min(16, static_cast<int>(std::sqrt(4096.0 / reqComp))));
    TestPic p;
    // The side shrinks with the requested count: 100 components allow sides up to 6, so at most
    // 3600 values. For 65536 it stays at 1, and a 1x1 picture then passes the model's limit of
    // 4096 values, so only its record is checked.
    if (!MakeAny(in, p, f, static_cast<int>(in.Range(0, side)), static_cast<int>(in.Range(0, side)), false))
        return;
    const long fail = in.U8() % 4 == 0 ? static_cast<long>(in.Range(0, 2)) : -1;
    const SBxPicBuf before = p.rec;
    const std::vector<unsigned char> img = p.Snap();
    std::vector<unsigned char> expected;
    bool modelled = false;
    // The model has to run before the call, because a successful conversion replaces the block it
    // reads from.
    const bool supported = ExpectConversion(p.rec, reqBpc, reqComp, expected, modelled);
    const long live = fh::LiveBlocks();
    // An armed failure need not strike, since the call may allocate fewer times than the chosen
    // count. Only a change in this counter shows that an allocation really failed.
    const long failuresBefore = fh::Failures();
    if (fail >= 0)
        fh::FailAfter(fail);
    const char result = CBxPicBufAPI::ConvertBpcComp(p.rec, reqBpc, reqComp);
    if (std::getenv("BXPICBUF_FUZZ_VERBOSE"))
        std::fprintf(stderr, "ConvertBpcComp(%dx%d comp %d bpc %u stride %d size %d; %u, %u) = %d\n", before.nWidth,
                     before.nHeight, before.nComp, before.nBpc, before.nStride, before.nSize, reqBpc, reqComp, result);
    const bool heapFailed = fh::Failures() != failuresBefore;
    fh::Reset();
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(fh::LiveBlocks() == live);  // old block out, new block in, working block released
    // A refusal needs a reason, either an unsupported request or a failed allocation. Without that
    // condition a conversion that refused everything would pass.
    if (result == 1) {
        // Refused or out of memory: the picture is exactly as it was.
        FUZZ_CHECK(std::memcmp(&before, &p.rec, sizeof before) == 0);
        FUZZ_CHECK(p.Same(img));
        FUZZ_CHECK(!supported || heapFailed);
    } else {
        FUZZ_CHECK(!heapFailed);
        FUZZ_CHECK(p.rec.nWidth == before.nWidth && p.rec.nHeight == before.nHeight);
        FUZZ_CHECK(p.rec.nBpc == reqBpc && p.rec.nComp == static_cast<int>(reqComp));
        // Computed in 64 bits, so that a wrapped stride or size in the record cannot agree with an
        // equally wrapped expectation.
        const long long stride = static_cast<long long>(p.rec.nWidth) * BytesPerComp(reqBpc) * reqComp;
        FUZZ_CHECK(p.rec.nStride == stride && p.rec.nSize == stride * p.rec.nHeight);
        FUZZ_CHECK(p.rec.pData != nullptr);
        if (modelled) {
            FUZZ_CHECK(expected.size() == static_cast<std::size_t>(p.rec.nSize));
            // An empty expectation skips memcmp. For depth 32 this check lets differences through,
            // and the loop below then compares value by value, accepting a pair of NaNs with
            // different bits.
            FUZZ_CHECK(expected.empty() || std::memcmp(expected.data(), p.rec.pData, expected.size()) == 0 ||
                       f.nBpc == 32);  // float sums that round to NaN are compared below
            if (f.nBpc == 32)
                for (std::size_t i = 0; i + 4 <= expected.size(); i += 4) {
                    const float a = Load<float>(expected.data() + i), b = Load<float>(p.rec.pData + i);
                    FUZZ_CHECK(std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b)));
                }
        }
        // The new block is of the record's size (AddressSanitizer checks the ends).
        if (p.rec.nSize > 0) {
            p.rec.pData[0] ^= 1;
            p.rec.pData[p.rec.nSize - 1] ^= 1;
        }
        // The test picture takes over the new block, so that Release acts on the block the record
        // now points to and not on the old one.
        p.block = p.rec.pData;
        p.blockSize = static_cast<std::size_t>(p.rec.nSize);
    }
    Release(p);
}

int Clamp(int v, int max) { return v <= 0 ? 0 : (v >= max ? max : v); }

// Runs one colour conversion between two pictures or in place, and predicts every byte of the
// target from the source's snapshot when the depth is 8 to 16.
void FuzzColor(FuzzInput& in)
{
    const bool toYuv = in.Bool();
    const Format f = PickFormat(in);
    const int w = static_cast<int>(in.Range(0, 12)), h = static_cast<int>(in.Range(0, 12));
    TestPic d, s;
    if (!MakeAny(in, d, f, w, h, true))
        return;
    const bool self = in.U8() % 4 == 0;
    if (!self) {
        const bool other = in.U8() % 4 == 0;
        const Format g = other ? PickFormat(in) : f;
        if (!MakeAny(in, s, g, other ? static_cast<int>(in.Range(0, 12)) : w,
                     other ? static_cast<int>(in.Range(0, 12)) : h, true)) {
            Release(d);
            return;
        }
    }
    TestPic& src = self ? d : s;
    const std::vector<unsigned char> dImg = d.Snap(), sImg = src.Snap();
    const SBxPicBuf& a = d.rec;
    const SBxPicBuf& b = src.rec;
    // Formats admitted here with a depth outside 8 to 16 are still called, but their result and
    // values are left open; only a refusal is held to changing nothing.
    const bool admitted = a.nComp == 3 && b.nComp == 3 && a.nBpc == b.nBpc && a.nWidth == b.nWidth &&
                          a.nHeight == b.nHeight && a.nBpc != 32 && a.nBpc != 64;
    const char result = toYuv ? CBxPicBufAPI::ConvertRGBtoYUV(d.rec, src.rec) : CBxPicBufAPI::ConvertYUVtoRGB(d.rec, src.rec);
    if (result == 1) {
        FUZZ_CHECK(d.Same(dImg));
        if (!self)
            FUZZ_CHECK(s.Same(sImg));
    }
    if (!admitted || !(a.nBpc == 8 || IsWord(a.nBpc))) {
        // Outside the formats whose values are pinned: nothing may have been written unless admitted.
        if (!admitted)
            FUZZ_CHECK(result == 1);
    } else {
        FUZZ_CHECK(result == 0);
        const bool bytes = a.nBpc == 8;
        // All word depths share the full 16-bit range: a 10-bit picture is also clamped at 65535
        // and centred on 32768, not on 1023 and 512.
        const int max = bytes ? 255 : 65535, off = bytes ? 128 : 32768;
        std::vector<unsigned char> exp = dImg;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* ps = sImg.data() + src.Offset(x, y);
                int c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = bytes ? ps[k] : Load<std::uint16_t>(ps + 2 * k);
                int o[3];
                if (toYuv) {
                    const int B = c[0], G = c[1], R = c[2];
                    // The grouping of the sums is kept exact because the comparison is to the
                    // byte. Pure red (0, 0, 255) gives Y = 76; then V comes to 256 and is clamped
                    // to 255, and U is 85. Both differences use the clamped, whole-number Y.
                    const int Y = Clamp(static_cast<int>(((G * 0.587 + R * 0.299) + B * 0.114) + 0.5), max);
                    o[0] = Y;
                    o[1] = Clamp(static_cast<int>(((R - Y) * 0.713 + off) + 0.5), max);
                    o[2] = Clamp(static_cast<int>(((B - Y) * 0.564 + off) + 0.5), max);
                } else {
                    const int Y = c[0], V = c[1], U = c[2];
                    // R and B stay unclamped until G has been derived from them. Taking Y 76, V
                    // 255, U 85 back gives R 254, B 0 and G 0, so a round trip may lose a step.
                    const int R = static_cast<int>(((V - off) * 1.402524544179523 + Y) + 0.5);
                    const int B = static_cast<int>(((U - off) * 1.773049645390071 + Y) + 0.5);
                    const int G = static_cast<int>(((Y - B * 0.114) - R * 0.299) * 1.7035775127768313 + 0.5);
                    o[0] = Clamp(B, max);
                    o[1] = Clamp(G, max);
                    o[2] = Clamp(R, max);
                }
                unsigned char* pd = exp.data() + d.Offset(x, y);
                for (int k = 0; k < 3; ++k) {
                    if (bytes)
                        pd[k] = static_cast<unsigned char>(o[k]);
                    else
                        Store(pd + 2 * k, static_cast<std::uint16_t>(o[k]));
                }
            }
        // The expectation began as a copy of the whole target block, so this also proves that
        // bytes outside a window were left alone.
        FUZZ_CHECK(d.Same(exp));
        if (!self)
            FUZZ_CHECK(s.Same(sImg));
    }
    if (!self)
        Release(s);
    Release(d);
}

// Copies one component between an interleaved picture and a single-component one, in either
// direction, and checks both blocks in full, so the picture that is only read must stay unchanged.
void FuzzPlanes(FuzzInput& in)
{
    const bool extract = in.Bool();
    const Format multi = PickFormat(in);
    const int w = static_cast<int>(in.Range(0, 12)), h = static_cast<int>(in.Range(0, 12));
    const bool other = in.U8() % 4 == 0;
    const Format one = other ? PickFormat(in) : Format{1, multi.nBpc};
    TestPic m, o;
    if (!MakeAny(in, m, multi, w, h, true))
        return;
    if (!MakeAny(in, o, one, other && in.Bool() ? static_cast<int>(in.Range(0, 12)) : w,
                 other && in.Bool() ? static_cast<int>(in.Range(0, 12)) : h, true)) {
        Release(m);
        return;
    }
    // Indexes 0 to 4 lie around the valid limit; the raw 32-bit ones include values that would be
    // negative as an int.
    const unsigned k = in.U8() % 4 == 0 ? in.U32() : static_cast<unsigned>(in.Range(0, 4));
    const std::vector<unsigned char> mImg = m.Snap(), oImg = o.Snap();
    // With no components no index qualifies. Only depths 8, 16 and 32 are admitted, so a 12-bit
    // plane is refused even though it is stored in words like a 16-bit one.
    const bool admitted = o.rec.nComp == 1 && k < static_cast<unsigned>(m.rec.nComp) && o.rec.nHeight == m.rec.nHeight &&
                          o.rec.nWidth == m.rec.nWidth && o.rec.nBpc == m.rec.nBpc &&
                          (m.rec.nBpc == 8 || m.rec.nBpc == 16 || m.rec.nBpc == 32);
    const char result = extract ? CBxPicBufAPI::ExtractComponent(o.rec, k, m.rec)
                                : CBxPicBufAPI::InsertComponent(m.rec, k, o.rec);
    FUZZ_CHECK(result == (admitted ? 0 : 1));
    std::vector<unsigned char> mExp = mImg, oExp = oImg;
    if (admitted) {
        const int e = BytesPerComp(m.rec.nBpc);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Components of a pixel lie side by side: for k = 2 at depth 16 the value starts 4
                // bytes into the pixel.
                const std::size_t mi = m.Offset(x, y) + static_cast<std::size_t>(k) * e, oi = o.Offset(x, y);
                if (extract)
                    std::memcpy(oExp.data() + oi, mImg.data() + mi, static_cast<std::size_t>(e));
                else
                    std::memcpy(mExp.data() + mi, oImg.data() + oi, static_cast<std::size_t>(e));
            }
    }
    FUZZ_CHECK(m.Same(mExp) && o.Same(oExp));
    Release(m);
    Release(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    // The first byte chooses the operation and the rest is read in a fixed order. Adding or moving
    // a read changes what saved inputs mean.
    switch (in.U8() % 4) {
    case 0:
        FuzzPlus(in);
        break;
    case 1:
        FuzzConvertBpcComp(in);
        break;
    case 2:
        FuzzColor(in);
        break;
    default:
        FuzzPlanes(in);
        break;
    }
    // Holds for early returns too, so each path through the four functions has to release the
    // pictures it made.
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}
