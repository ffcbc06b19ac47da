// Picture storage, fills, copies and the transparent copy on pictures of
// every format, owned or windows into wider rows. Each operation's result is
// compared with an expected picture built here, so a write outside the
// operation's rectangle (or into the bytes between a window's rows) shows as
// well as a wrong value.
#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzsupport;
namespace fh = bxpicbuf::fuzzheap;

namespace {

// Tells for which pictures the model expects Copy with a rectangle, Copy with a frame and CopyRect
// to change the destination. The set is wider than that of the rectangle fills: 12-bit samples
// with 3 components count, while 64-bit samples count only with 1 component.
bool IsCopyFormat(const SBxPicBuf& p)
{
    const bool depth = p.nBpc == 8 || (p.nBpc >= 9 && p.nBpc <= 16) || p.nBpc == 32;
    return (depth && (p.nComp == 1 || p.nComp == 3)) || (p.nBpc == 64 && p.nComp == 1);
}
bool IsGray8(const SBxPicBuf& p) { return p.nBpc == 8 && p.nComp == 1; }
bool IsRgb8(const SBxPicBuf& p) { return p.nBpc == 8 && p.nComp == 3; }
bool IsGray64(const SBxPicBuf& p) { return p.nBpc == 64 && p.nComp == 1; }

// A rectangle inside w x h, or now and then an empty one anywhere.
CBxRect<int> RectIn(FuzzInput& in, int w, int h)
{
    if (in.U8() % 8 == 0) {
        const int l = in.AnyInt(-5, 50), t = in.AnyInt(-5, 50);
        const int r = static_cast<int>(in.Range(INT_MIN, l)), b = in.AnyInt(-5, 50);
        // Since r <= l, the first form has its right edge at or before its left. The second uses l
        // as the top, and its bottom also comes out as l, so with l = 5 and r = -100 it is (t, 5,
        // b, 5).
        return in.Bool() ? CBxRect<int>(l, t, r, b) : CBxRect<int>(t, l, b, r < l ? l : r);  // empty either way
    }
    // The upper limit is w itself because right and bottom edges are exclusive. Two equal draws
    // give an empty rectangle here too, so callers still have to test with Empty.
    int l = static_cast<int>(in.Range(0, w)), r = static_cast<int>(in.Range(0, w));
    int t = static_cast<int>(in.Range(0, h)), b = static_cast<int>(in.Range(0, h));
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return {l, t, r, b};
}
bool Empty(const CBxRect<int>& r) { return r.left >= r.right || r.top >= r.bottom; }

// Address of byte `offset` of an image (an empty image has no bytes to address).
template <class V>
auto At(V& img, std::size_t offset) -> decltype(img.data())
{
    // The check runs before the pointer is formed, so a slip in the model stops here and does not
    // touch foreign memory. It also fails for an offset equal to the size, so callers must not ask
    // for an address when there are no pixels to move.
    FUZZ_CHECK(offset < img.size());
    return img.data() + offset;
}

// Block moves and fills of n bytes, where n may be 0 on an empty image.
void Move(void* d, const void* s, std::size_t n)
{
    if (n > 0)
        std::memmove(d, s, n);
}
void Set(void* d, int v, std::size_t n)
{
    if (n > 0)
        std::memset(d, v, n);
}

// Copies a block of cx by cy pixels from simg, an image of the block of s, into exp, the expected
// image of the block of d. Each side finds its rows through its own Offset, so the two strides may
// differ. The pixel size comes from d alone, hence callers use this only for pictures of the same
// layout.
void ExpectRows(const TestPic& d, std::vector<unsigned char>& exp, const TestPic& s,
                const std::vector<unsigned char>& simg, int dx, int dy, int sx, int sy, int cx, int cy)
{
    const int bpp = d.Bpp();
    // The test on cx keeps At from being called for rows without pixels, whose offset could be the
    // end of the image.
    for (int i = 0; i < cy && cx > 0; ++i)
        Move(At(exp, d.Offset(dx, dy + i)), At(simg, s.Offset(sx, sy + i)), static_cast<std::size_t>(cx) * bpp);
}

// Runs up to five storage calls on one record, so each call meets whatever state the previous one
// left: cleared, holding a block, or holding a geometry without one. Each step predicts the
// fields, whether a block exists and how the count of live blocks moves.
void CheckStorage(FuzzInput& in)
{
    SBxPicBuf pic;
    CBxPicBufAPI::Init(pic);
    FUZZ_CHECK(pic.pData == nullptr && pic.nSize == 0 && pic.nStride == 0 && pic.nWidth == 0 && pic.nHeight == 0 &&
               pic.nComp == 0 && pic.nBpc == 0);
    for (int step = 0, n = in.U8() % 6; step < n; ++step) {
        // Taken before the call, because each case checks the count as a difference from it.
        const long live = fh::LiveBlocks();
        const bool had = pic.pData != nullptr;
        const bool fail = in.U8() % 4 == 0;
        if (fail)
            fh::FailAfter(0);
        switch (in.U8() % 3) {
        case 0: {
            const int w = in.AnyInt(0, 40), h = in.AnyInt(0, 40), c = in.AnyInt(0, 4), b = in.AnyInt(0, 70);
            // The true stride and size (long double holds the magnitude; values
            // inside the 32-bit range are exact there).
            const long double strideL = std::trunc((static_cast<long double>(b) + 7) / 8) * w * c;
            // Worked example: w = 40, h = 40, c = 3, b = 12 gives trunc(19 / 8) = 2 bytes per
            // sample, a stride of 240 and a size of 9600. The truncation toward zero matches
            // integer division for negative b as well.
            const long double sizeL = strideL * h;
            // The stride may be negative as long as the size is not: w = -2, h = -3, c = 1, b = 8
            // gives stride -2 and size 6, which counts as fitting.
            const bool fits = strideL >= INT_MIN && strideL <= INT_MAX && sizeL >= 0 && sizeL <= INT_MAX;
            const long long stride = fits ? static_cast<long long>(strideL) : 0;
            const long long size = fits ? static_cast<long long>(sizeL) : 0;
            // A size of 0 also expects a block here, so pData is then non-null although there is
            // no byte to write.
            const bool expectBlock = fits && !fail && size <= static_cast<long long>(fh::kCapBytes);
            CBxPicBufAPI::ReinitHeap(pic, w, h, c, b);
            // The geometry is recorded as asked even when no block could be had, so only pData
            // tells whether there are pixels.
            FUZZ_CHECK(pic.nWidth == w && pic.nHeight == h && pic.nComp == c && pic.nBpc == static_cast<unsigned>(b));
            FUZZ_CHECK((pic.pData != nullptr) == expectBlock);
            if (fits)
                FUZZ_CHECK(pic.nStride == stride && pic.nSize == size);
            else
                FUZZ_CHECK(pic.nSize == 0);  // no wrapped size that a later call could take for a block
            // The old block goes whether or not a new one is obtained; a failed call does not keep
            // the former picture.
            FUZZ_CHECK(fh::LiveBlocks() == live - (had ? 1 : 0) + (expectBlock ? 1 : 0));
            if (pic.pData != nullptr && size > 0) {
                pic.pData[0] = 1;  // the whole block is there
                pic.pData[size - 1] = 2;
            }
            break;
        }
        case 1: {
            SBxPicBuf model;
            model.pData = reinterpret_cast<unsigned char*>(&model);  // never read
            model.nSize = in.AnyInt(0, 4000);
            model.nStride = in.AnyInt(0, 100);
            model.nWidth = in.AnyInt(0, 100);
            model.nHeight = in.AnyInt(0, 100);
            model.nComp = in.AnyInt(0, 4);
            model.nBpc = static_cast<unsigned>(in.AnyInt(0, 70));
            // A model whose rows need more bytes than its block gives no block.
            const bool pixels = model.nWidth > 0 && model.nHeight > 0 && model.nComp > 0 && model.nBpc > 0;
            const long double rowBytes =
                std::trunc((static_cast<long double>(model.nBpc) + 7) / 8) * model.nWidth * model.nComp;
            // The rows fit when one row is no longer than the stride and all strides together are
            // within nSize. With 10 x 4 pixels of 3 bytes and a stride of 32, a row takes 30 bytes
            // and the block must hold 128, so nSize = 100 gives no block. Without pixels, a size
            // that is not negative is enough.
            const bool rowsFit = model.nSize >= 0 && (!pixels || (rowBytes <= model.nStride &&
                                                                  static_cast<long double>(model.nStride) *
                                                                          model.nHeight <=
                                                                      model.nSize));
            // A plain copy of the record that keeps the former pointer and size for the
            // comparison; it does not own the block.
            const SBxPicBuf old = pic;
            CBxPicBufAPI::ReinitHeap(pic, model);
            FUZZ_CHECK(pic.nSize == (rowsFit ? model.nSize : 0) && pic.nStride == model.nStride &&
                       pic.nWidth == model.nWidth && pic.nHeight == model.nHeight && pic.nComp == model.nComp &&
                       pic.nBpc == model.nBpc);
            if (!rowsFit) {
                FUZZ_CHECK(pic.pData == nullptr && fh::LiveBlocks() == live - (had ? 1 : 0));
            } else if (old.nSize == model.nSize) {
                // Equal sizes keep the pointer as it is, with no allocation, so a pending failure
                // has no effect. This includes a null pointer: on a cleared record a model of size
                // 0 leaves pData null, unlike the call with dimensions above.
                FUZZ_CHECK(pic.pData == old.pData && fh::LiveBlocks() == live);
            } else {
                const bool expectBlock = model.nSize >= 0 && !fail &&
                                         static_cast<std::size_t>(model.nSize) <= fh::kCapBytes;
                FUZZ_CHECK((pic.pData != nullptr) == expectBlock);
                FUZZ_CHECK(fh::LiveBlocks() == live - (had ? 1 : 0) + (expectBlock ? 1 : 0));
                if (pic.pData != nullptr && model.nSize > 0)
                    pic.pData[model.nSize - 1] = 3;
            }
            break;
        }
        default: {
            const SBxPicBuf old = pic;
            CBxPicBufAPI::DoneHeap(pic);
            // Without a block, DoneHeap must leave the record byte for byte as it was, including a
            // geometry kept from a failed allocation. With one, it clears all fields and releases
            // exactly one block.
            if (old.pData == nullptr)
                FUZZ_CHECK(std::memcmp(&old, &pic, sizeof pic) == 0);
            else
                FUZZ_CHECK(pic.pData == nullptr && pic.nSize == 0 && pic.nStride == 0 && pic.nWidth == 0 &&
                           pic.nHeight == 0 && pic.nComp == 0 && pic.nBpc == 0 && fh::LiveBlocks() == live - 1);
            break;
        }
        }
        // Ends a failure set for this step, so that the next step's expectation depends only on
        // its own draw.
        fh::Reset();
    }
    CBxPicBufAPI::DoneHeap(pic);
}

// Makes a picture of up to 24 x 24 pixels, a window one time in three. The random fill covers the
// whole block, including bytes between a window's rows, so a stray write there is likely to change
// something. When ok comes back false the caller must not release p.
void MakePic(FuzzInput& in, TestPic& p, Format f, bool& ok)
{
    const int w = static_cast<int>(in.Range(0, 24)), h = static_cast<int>(in.Range(0, 24));
    const bool window = in.U8() % 3 == 0;
    ok = window ? MakeWindow(p, w, h, f, static_cast<int>(in.Range(0, 3)), static_cast<int>(in.Range(0, 3)))
                : MakeOwned(p, w, h, f);
    if (ok)
        Rng(in.U32()).Fill(p.block, p.blockSize);
}

double Alpha(FuzzInput& in)
{
    // The first five values select the special rules and the rest go through the general weight
    // int((1 - alpha) * 256 + 0.5). There 0.999 gives 0, which leaves the destination as it is,
    // and 1.0 / 512 lands exactly on 256, the full source. The values 2.0 and -1.0 give weights
    // outside 0..256.
    static constexpr double kRules[] = {0.0, 0.25, 0.5, 0.75, 1.0, 0.3, 0.001, 0.999, 2.0, -1.0, 1.0 / 512};
    if (in.U8() % 2 == 0)
        return kRules[in.U8() % (sizeof kRules / sizeof kRules[0])];
    return in.AnyDouble(-4.0, 4.0);
}

// The expected sample of the transparent copy, or false when alpha lies where
// only the footprint is checked (far outside 0..1, infinite).
template <class T>
bool BlendExpected(T d, T s, double alpha, T& r);

// Alpha is the share of the destination: 0 yields the source and 1 keeps the destination. The
// shifts round down, so d = 7, s = 10 at 0.25 gives 10 + (-3 >> 2) = 9. In the general rule alpha
// = 0.3 becomes the weight 179, and d = 100, s = 200 gives 100 + (17900 >> 8) = 169.
template <>
bool BlendExpected<unsigned char>(unsigned char d8, unsigned char s8, double alpha, unsigned char& r)
{
    const int d = d8, s = s8;
    int v;
    if (alpha == 0.0)
        v = s;
    else if (alpha == 0.25)
        v = s + ((d - s) >> 2);
    else if (alpha == 0.5)
        v = (s + d) >> 1;
    else if (alpha == 0.75)
        v = d + ((s - d) >> 2);
    else if (alpha == 1.0)
        v = d;
    else if (alpha >= -4.0 && alpha <= 4.0)
        v = d + ((static_cast<int>((1.0 - alpha) * 256.0 + 0.5) * (s - d)) >> 8);
    else
        return false;
    // Results outside a byte wrap and are not clamped. With alpha = -1 the weight is 512, so d =
    // 100 and s = 200 give 300, stored as 44.
    r = static_cast<unsigned char>(v & 0xFF);
    return true;
}

// The same rules in floating point. The general weight still moves in steps of 1 / 256, so alpha =
// 0.3 counts as 179 / 256 = 0.69921875 for the source. The results are compared bit for bit, so
// regrouping these expressions could change the rounding and break the match.
template <>
bool BlendExpected<double>(double d, double s, double alpha, double& r)
{
    if (alpha == 0.0)
        r = s;
    else if (alpha == 0.25)
        r = ((d - s) * 0.25) + s;
    else if (alpha == 0.5)
        r = (s + d) * 0.5;
    else if (alpha == 0.75)
        r = ((s - d) * 0.25) + d;
    else if (alpha == 1.0)
        r = d;
    else if (alpha >= -4.0 && alpha <= 4.0)
        r = (((s - d) * static_cast<double>(static_cast<int>((1.0 - alpha) * 256.0 + 0.5))) * 0.00390625) + d;
    else
        return false;
    return true;
}

// Compares a picture with its expected image; doubles that are NaN in both
// count as equal (which NaN an operation propagates is not pinned down).
void CheckImage(const TestPic& p, const std::vector<unsigned char>& exp)
{
    if (p.Same(exp))
        return;
    // A difference can be excused only in a Gray64 picture; for other formats the first differing
    // byte is already a failure.
    FUZZ_CHECK(IsGray64(p.rec) && exp.size() == p.blockSize);
    for (std::size_t i = 0; i < p.blockSize; ++i) {
        if (p.block[i] == exp[i])
            continue;
        // Find the double that holds byte i; window leads are whole pixels.
        const std::size_t start = i - i % 8;
        double a, b;
        // Copying the bytes out avoids reading a double through a byte pointer that may not be
        // aligned for it.
        std::memcpy(&a, p.block + start, 8);
        std::memcpy(&b, exp.data() + start, 8);
        FUZZ_CHECK(std::isnan(a) && std::isnan(b));
    }
}

// Blends into exp in place. Each pixel is visited once, so the value read from exp is still the
// one from before the call.
template <class T>
void ExpectBlend(const TestPic& d, std::vector<unsigned char>& exp, const TestPic& s,
                 const std::vector<unsigned char>& simg, const CBxRect<int>& rc, double alpha, bool& modelled)
{
    modelled = true;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            T dv, sv, r;
            std::memcpy(&dv, At(exp, d.Offset(x, y)), sizeof(T));
            std::memcpy(&sv, At(simg, s.Offset(x, y)), sizeof(T));
            // Whether a value can be predicted depends on alpha alone, so a refusal comes at the
            // first pixel, before anything is written. The caller therefore gets exp back
            // unchanged.
            if (!BlendExpected<T>(dv, sv, alpha, r)) {
                modelled = false;
                return;
            }
            std::memcpy(At(exp, d.Offset(x, y)), &r, sizeof(T));
        }
}

// Applies one to eight random operations to picture d. Each step takes a snapshot, runs the
// library call, applies the same change to the snapshot by plain means and compares whole blocks.
// Results stay in d, so later steps work on what earlier ones produced. Operations a format or
// layout does not support leave the snapshot as it is, which demands that the call changed
// nothing.
void CheckFillsAndCopies(FuzzInput& in)
{
    // The source mostly of the destination's format, now and then of any
    // other: the calls that read it then change nothing.
    const Format f = kFormats[in.U8() % kFormatCount];
    const Format fs = in.U8() % 4 == 0 ? kFormats[in.U8() % kFormatCount] : f;
    TestPic d, s;
    bool okD = false, okS = false;
    MakePic(in, d, f, okD);
    MakePic(in, s, fs, okS);
    // One picture may exist without the other, and it must be released or the leak check at the
    // end of the run would fail.
    if (!okD || !okS) {
        if (okD)
            Release(d);
        if (okS)
            Release(s);
        return;
    }
    const int bpp = d.Bpp();
    for (int step = 0, n = 1 + in.U8() % 8; step < n; ++step) {
        const bool self = in.U8() % 4 == 0;  // the destination is its own source
        TestPic& src = self ? d : s;
        std::vector<unsigned char> exp = d.Snap();
        const std::vector<unsigned char> simg = src.Snap();
        const bool alike = SameLayout(d.rec, src.rec);  // the source is read at all
        bool modelled = true;
        // The values 8 to 10 fall to the default, so the transparent copy gets three of eleven
        // draws. A continue inside a case moves on to the next step without a comparison, which is
        // fine because no call has been made yet.
        switch (in.U8() % 11) {
        case 0:
        case 1: {
            // The calls without a rectangle treat the record as one whole block. That does not
            // suit a window, whose rows lie among bytes that belong to the surrounding picture.
            if (!d.owned)
                continue;
            const bool zero = in.Bool();
            const unsigned char v = zero ? 0 : in.U8();
            if (zero)
                CBxPicBufAPI::Zero(d.rec);
            else
                CBxPicBufAPI::SetConst(d.rec, v);
            // Covers each byte of the block whatever the format; only the rectangle versions
            // depend on it.
            std::fill(exp.begin(), exp.end(), v);
            break;
        }
        case 2: {
            const CBxRect<int> rc = RectIn(in, d.rec.nWidth, d.rec.nHeight);
            const bool zero = in.Bool();
            const unsigned char v = zero ? 0 : in.U8();
            if (zero)
                CBxPicBufAPI::Zero(d.rec, rc);
            else
                CBxPicBufAPI::SetConst(d.rec, rc, v);
            // The value is a byte, not a sample: a Gray64 pixel is filled with eight copies of v.
            // Other formats must stay unchanged, even those that the rectangle copies accept.
            if ((IsGray8(d.rec) || IsRgb8(d.rec) || IsGray64(d.rec)) && !Empty(rc))
                for (int y = rc.top; y < rc.bottom; ++y)
                    Set(At(exp, d.Offset(rc.left, y)), v, static_cast<std::size_t>(rc.right - rc.left) * bpp);
            break;
        }
        case 3: {
            if (!d.owned || !src.owned)
                continue;
            CBxPicBufAPI::Copy(d.rec, src.rec);
            // This copy looks at neither format nor layout and moves the smaller of the two sizes:
            // blocks of 500 and 300 bytes exchange 300, and the remainder of a larger destination
            // stays.
            const std::size_t n8 = static_cast<std::size_t>(std::min(d.rec.nSize, src.rec.nSize));
            if (n8 > 0)
                Move(exp.data(), simg.data(), n8);
            break;
        }
        case 4: {
            // A rectangle of the source that fits the destination's corner.
            CBxRect<int> rc = RectIn(in, src.rec.nWidth, src.rec.nHeight);
            // The pixels land at the destination's corner, so only the extent is limited: columns
            // 10 to 22 for a destination 8 wide become 10 to 18. An empty rectangle is left alone,
            // since adding to its far-off edges could overflow.
            if (!Empty(rc)) {
                rc.right = std::min(rc.right, rc.left + d.rec.nWidth);
                rc.bottom = std::min(rc.bottom, rc.top + d.rec.nHeight);
            }
            CBxPicBufAPI::Copy(d.rec, src.rec, rc);
            if (IsCopyFormat(d.rec) && alike && !Empty(rc)) {
                // Destination row k is at or above source row rc.top + k, so going downward no row
                // is overwritten before it is read. When rc.top is 0 both are the same row, and
                // the overlap within it is left to memmove.
                if (self)  // rows move one after the other through the one picture
                    for (int k = 0; k < rc.bottom - rc.top; ++k)
                        Move(At(exp, d.Offset(0, k)), At(exp, d.Offset(rc.left, rc.top + k)),
                                     static_cast<std::size_t>(rc.right - rc.left) * bpp);
                else
                    ExpectRows(d, exp, src, simg, 0, 0, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
            }
            break;
        }
        case 5: {
            if (self)
                continue;
            // Frame: both rectangles in the pictures' common area, nested or not.
            const int w = std::min(d.rec.nWidth, src.rec.nWidth), h = std::min(d.rec.nHeight, src.rec.nHeight);
            const CBxRect<int> o = RectIn(in, w, h), i = RectIn(in, w, h);
            // The limit is included because right and bottom edges may equal the width and height.
            // The test is needed since RectIn can return empty rectangles outside the picture.
            const auto in01 = [](int v, int hi) { return v >= 0 && v <= hi; };
            const bool inside = in01(o.left, w) && in01(o.right, w) && in01(i.left, w) && in01(i.right, w) &&
                                in01(o.top, h) && in01(o.bottom, h) && in01(i.top, h) && in01(i.bottom, h);
            if (!inside)
                continue;  // a band could then reach outside the pictures
            CBxPicBufAPI::Copy(d.rec, src.rec, o, i);
            if (IsCopyFormat(d.rec) && alike) {
                // The frame is split into full-width bands above and below the inner rectangle and
                // two side bands between them. For o = (0, 0, 20, 10) and i = (5, 3, 12, 7) they
                // hold 60 + 60 + 20 + 32 = 172 pixels, which is 200 less the inner 28. If i is not
                // nested, bands may overlap or leave o; since the source is a different picture,
                // repeated pixels get the same value and the order does not matter.
                const CBxRect<int> bands[] = {{o.left, o.top, o.right, i.top},
                                              {o.left, i.bottom, o.right, o.bottom},
                                              {o.left, i.top, i.left, i.bottom},
                                              {i.right, i.top, o.right, i.bottom}};
                for (const CBxRect<int>& b : bands)
                    if (!Empty(b))
                        ExpectRows(d, exp, src, simg, b.left, b.top, b.left, b.top, b.right - b.left,
                                   b.bottom - b.top);
            }
            break;
        }
        case 6: {
            const int cx = static_cast<int>(in.Range(0, std::min(d.rec.nWidth, src.rec.nWidth)));
            const int cyMax = std::min(d.rec.nHeight, src.rec.nHeight);
            // One time in eight the height is zero or negative, for which no row may be copied.
            // The outer min holds the draw at 0 or below.
            const int cy = in.U8() % 8 == 0 ? std::min(in.AnyInt(-5, 0), 0) : static_cast<int>(in.Range(0, cyMax));
            const int rows = std::max(cy, 0);
            const CBxPoint<int> pd(static_cast<int>(in.Range(0, d.rec.nWidth - cx)),
                                   static_cast<int>(in.Range(0, std::max(d.rec.nHeight - rows, 0))));
            const CBxPoint<int> ps(static_cast<int>(in.Range(0, src.rec.nWidth - cx)),
                                   static_cast<int>(in.Range(0, std::max(src.rec.nHeight - rows, 0))));
            CBxPicBufAPI::CopyRect(d.rec, src.rec, pd, ps, CBxSize<int>(cx, cy));
            // Within one picture the rows are read from exp as it changes, so a copy downward sees
            // its own output. With ps.y = 0, pd.y = 1, equal x and three rows, old row 0 ends up
            // in rows 1, 2 and 3.
            if (IsCopyFormat(d.rec) && alike && cx > 0)
                for (int k = 0; k < rows; ++k)  // row after row, each safe against overlap
                    Move(At(exp, d.Offset(pd.x, pd.y + k)), self ? At(exp, d.Offset(ps.x, ps.y + k))
                                                                      : At(simg, src.Offset(ps.x, ps.y + k)),
                                 static_cast<std::size_t>(cx) * bpp);
            break;
        }
        case 7: {
            const int cx = in.U8() % 8 == 0 ? std::min(in.AnyInt(-5, 0), 0) : static_cast<int>(in.Range(0, d.rec.nWidth));
            const int cy = in.U8() % 8 == 0 ? std::min(in.AnyInt(-5, 0), 0) : static_cast<int>(in.Range(0, d.rec.nHeight));
            // The points are drawn for the clamped extent, which keeps the ranges valid, while the
            // call itself receives the raw negative sizes.
            const int w = std::max(cx, 0), h = std::max(cy, 0);
            const CBxPoint<int> pd(static_cast<int>(in.Range(0, d.rec.nWidth - w)),
                                   static_cast<int>(in.Range(0, d.rec.nHeight - h)));
            const CBxPoint<int> ps(static_cast<int>(in.Range(0, d.rec.nWidth - w)),
                                   static_cast<int>(in.Range(0, d.rec.nHeight - h)));
            CBxPicBufAPI::Copy(d.rec, pd, ps, CBxSize<int>(cx, cy));
            if ((IsGray8(d.rec) || IsGray64(d.rec)) && w > 0 && h > 0) {
                // Unlike CopyRect, this overload must act as if the source were read completely
                // first: moving three rows down by one puts old rows 0 to 2 into rows 1 to 3. Only
                // Gray8 and Gray64 are expected to change.
                const std::vector<unsigned char> before = exp;  // the block as if set aside first
                ExpectRows(d, exp, d, before, pd.x, pd.y, ps.x, ps.y, w, h);
            }
            break;
        }
        default: {
            const int w = std::min(d.rec.nWidth, src.rec.nWidth), h = std::min(d.rec.nHeight, src.rec.nHeight);
            const CBxRect<int> rc = RectIn(in, w, h);
            const double alpha = Alpha(in);
            CBxPicBufAPI::TransparentCopy(d.rec, src.rec, rc, alpha);
            // In these cases the call must change nothing, so exp stays the plain snapshot.
            if (std::isnan(alpha) || Empty(rc) || !(IsGray8(d.rec) || IsGray64(d.rec)) || !alike)
                break;
            // With the picture as its own source only the footprint is checked, not the values.
            if (self) {
                modelled = false;
            } else if (IsGray8(d.rec)) {
                ExpectBlend<unsigned char>(d, exp, src, simg, rc, alpha, modelled);
            } else {
                ExpectBlend<double>(d, exp, src, simg, rc, alpha, modelled);
            }
            // Taking the rectangle from the picture itself makes the comparison accept any result
            // there, while the bytes around it are still held to the snapshot.
            if (!modelled) {
                // Only the rectangle may change.
                for (int y = rc.top; y < rc.bottom; ++y)
                    std::memcpy(At(exp, d.Offset(rc.left, y)), &d.block[d.Offset(rc.left, y)],
                                static_cast<std::size_t>(rc.right - rc.left) * bpp);
            }
            break;
        }
        }
        CheckImage(d, exp);
        // A separate source must come through unchanged in all its bytes, gaps included.
        if (!self)
            FUZZ_CHECK(s.Same(simg));
    }
    Release(d);
    Release(s);
}

// Checks the record SubPic builds, then fills through it and verifies from the parent's block that
// exactly the chosen pixels changed.
void CheckSubPic(FuzzInput& in)
{
    const Format f = kFormats[in.U8() % kFormatCount];
    TestPic p;
    bool ok = false;
    MakePic(in, p, f, ok);
    if (!ok)
        return;
    const CBxRect<int> rc = RectIn(in, p.rec.nWidth, p.rec.nHeight);
    if (Empty(rc) && (rc.left < 0 || rc.top < 0 || rc.right > p.rec.nWidth || rc.bottom > p.rec.nHeight ||
                      rc.left > rc.right || rc.top > rc.bottom)) {
        Release(p);
        return;  // outside the rectangles SubPic accepts
    }
    SBxPicBuf sub;
    // A known pattern in all bytes shows whether SubPic wrote to the record at all; for formats it
    // does not handle, the record must stay identical.
    std::memset(&sub, 0x5A, sizeof sub);
    const SBxPicBuf before = sub;
    CBxPicBufAPI::SubPic(sub, p.rec, rc);
    // Stays -1 for formats without a sub-picture. With a stride of 80, an Rgb8 rectangle at left
    // 4, top 2 starts at 2 * 80 + 3 * 4 = 172. For Gray64 the offset is counted in whole doubles
    // and then scaled by 8.
    long long offset = -1;
    if (IsGray8(p.rec))
        offset = static_cast<long long>(rc.top) * p.rec.nStride + rc.left;
    else if (IsRgb8(p.rec))
        offset = static_cast<long long>(rc.top) * p.rec.nStride + 3LL * rc.left;
    else if (IsGray64(p.rec))
        offset = 8 * ((static_cast<long long>(rc.top) * p.rec.nStride) / 8 + rc.left);
    if (offset < 0) {
        FUZZ_CHECK(std::memcmp(&sub, &before, sizeof sub) == 0);
    } else {
        // The window keeps the parent's nSize and stride although pData has moved forward, so
        // nSize is not the number of bytes available from pData. The fill below therefore uses the
        // rectangle overload.
        FUZZ_CHECK(sub.pData == p.rec.pData + offset && sub.nSize == p.rec.nSize && sub.nStride == p.rec.nStride &&
                   sub.nWidth == rc.right - rc.left && sub.nHeight == rc.bottom - rc.top &&
                   sub.nComp == p.rec.nComp && sub.nBpc == p.rec.nBpc);
        // The sub-picture works as a destination of its own.
        const std::vector<unsigned char> img = p.Snap();
        CBxPicBufAPI::SetConst(sub, CBxRect<int>(0, 0, sub.nWidth, sub.nHeight), 0xA5);
        for (std::size_t i = 0; i < p.blockSize; ++i) {
            // Position relative to the picture's first pixel; it is negative for block bytes that
            // lie before a window.
            const long long rel = static_cast<long long>(i) - (p.rec.pData - p.block);
            bool inside = false;
            // A stride of 0 would divide by zero below, and such a picture has no pixel to be
            // inside of. In the example above with a right edge of 10, byte 172 is row 2, byte
            // column 12, the first one inside; column 30 is the first one past it.
            if (rel >= 0 && p.rec.nStride > 0) {
                const long long y = rel / p.rec.nStride, xb = rel % p.rec.nStride;
                inside = y >= rc.top && y < rc.bottom && xb >= static_cast<long long>(rc.left) * p.Bpp() &&
                         xb < static_cast<long long>(rc.right) * p.Bpp();
            }
            FUZZ_CHECK(p.block[i] == (inside ? 0xA5 : img[i]));
        }
    }
    Release(p);
}

}  // namespace

// The first byte picks the group, with two of four values going to fills and copies. Each group
// releases its pictures before returning, early exits included, so the heap scope must find no
// block left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    switch (in.U8() % 4) {
    case 0:
        CheckStorage(in);
        break;
    case 1:
        CheckSubPic(in);
        break;
    default:
        CheckFillsAndCopies(in);
        break;
    }
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}
