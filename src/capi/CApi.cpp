// The C interface: each bxpicbuf_ function forwards to the C++ entry point of
// the same name with the same arguments. The C records are the C++ records
// field for field, which the assertions below hold, so a pointer to one is
// read as a reference to the other.
#include "BxPicBufAPI.h"
#include "bxpicbuf.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

// Offsets are left out of this test: two records with the same members in another order pass it.
// That is why each use below is followed by offsetof assertions. Standard layout on both sides is
// what makes offsetof well defined there.
template <class C, class Cpp>
constexpr bool SameShape()
{
    return sizeof(C) == sizeof(Cpp) && alignof(C) == alignof(Cpp) && std::is_standard_layout<C>::value &&
           std::is_standard_layout<Cpp>::value && std::is_trivially_copyable<Cpp>::value;
}

static_assert(SameShape<bxpicbuf_pic, SBxPicBuf>(), "bxpicbuf_pic is SBxPicBuf");
// Compares positions only, field by field, so a field added to both records needs a line of its
// own here.
static_assert(offsetof(bxpicbuf_pic, pData) == offsetof(SBxPicBuf, pData) &&
                  offsetof(bxpicbuf_pic, nSize) == offsetof(SBxPicBuf, nSize) &&
                  offsetof(bxpicbuf_pic, nStride) == offsetof(SBxPicBuf, nStride) &&
                  offsetof(bxpicbuf_pic, nWidth) == offsetof(SBxPicBuf, nWidth) &&
                  offsetof(bxpicbuf_pic, nHeight) == offsetof(SBxPicBuf, nHeight) &&
                  offsetof(bxpicbuf_pic, nComp) == offsetof(SBxPicBuf, nComp) &&
                  offsetof(bxpicbuf_pic, nBpc) == offsetof(SBxPicBuf, nBpc),
              "bxpicbuf_pic field offsets");
// Swapping left and top in one of the two records would keep size and alignment, so this line
// would still hold; the offsets below would catch it.
static_assert(SameShape<bxpicbuf_rect, CBxRect<int>>(), "bxpicbuf_rect is CBxRect<int>");
static_assert(offsetof(bxpicbuf_rect, left) == offsetof(CBxRect<int>, left) &&
                  offsetof(bxpicbuf_rect, top) == offsetof(CBxRect<int>, top) &&
                  offsetof(bxpicbuf_rect, right) == offsetof(CBxRect<int>, right) &&
                  offsetof(bxpicbuf_rect, bottom) == offsetof(CBxRect<int>, bottom),
              "bxpicbuf_rect field offsets");
static_assert(SameShape<bxpicbuf_point, CBxPoint<int>>(), "bxpicbuf_point is CBxPoint<int>");
static_assert(offsetof(bxpicbuf_point, x) == offsetof(CBxPoint<int>, x) &&
                  offsetof(bxpicbuf_point, y) == offsetof(CBxPoint<int>, y),
              "bxpicbuf_point field offsets");
static_assert(SameShape<bxpicbuf_size, CBxSize<int>>(), "bxpicbuf_size is CBxSize<int>");
static_assert(offsetof(bxpicbuf_size, cx) == offsetof(CBxSize<int>, cx) &&
                  offsetof(bxpicbuf_size, cy) == offsetof(CBxSize<int>, cy),
              "bxpicbuf_size field offsets");
static_assert(SameShape<bxpicbuf_window, SBxPicWindow>(), "bxpicbuf_window is SBxPicWindow");
static_assert(offsetof(bxpicbuf_window, nX) == offsetof(SBxPicWindow, nX) &&
                  offsetof(bxpicbuf_window, nY) == offsetof(SBxPicWindow, nY) &&
                  offsetof(bxpicbuf_window, nWidth) == offsetof(SBxPicWindow, nWidth) &&
                  offsetof(bxpicbuf_window, nHeight) == offsetof(SBxPicWindow, nHeight),
              "bxpicbuf_window field offsets");
static_assert(SameShape<bxpicbuf_color, CBxColor>(), "bxpicbuf_color is CBxColor");
static_assert(offsetof(bxpicbuf_color, r) == offsetof(CBxColor, r) &&
                  offsetof(bxpicbuf_color, g) == offsetof(CBxColor, g) &&
                  offsetof(bxpicbuf_color, b) == offsetof(CBxColor, b),
              "bxpicbuf_color field offsets");
static_assert(SameShape<bxpicbuf_map, CBxPicMap>(), "bxpicbuf_map is CBxPicMap");
static_assert(offsetof(bxpicbuf_map, dX0) == offsetof(CBxPicMap, dX0) &&
                  offsetof(bxpicbuf_map, dY0) == offsetof(CBxPicMap, dY0) &&
                  offsetof(bxpicbuf_map, dCos) == offsetof(CBxPicMap, dCos) &&
                  offsetof(bxpicbuf_map, dSin) == offsetof(CBxPicMap, dSin),
              "bxpicbuf_map field offsets");
// Interp casts the caller's int with no lookup, so the numbers themselves must agree. The braces
// also reject an enumerator that does not fit an int.
static_assert(int{BXPICBUF_CONSTANT} == int{eBxConstant} && int{BXPICBUF_BILINEAR} == int{eBxBilinear} &&
                  int{BXPICBUF_BICUBIC} == int{eBxBicubic},
              "interpolation kinds");

// The C++ value of a C record, copied field for field (the layouts are the
// same, asserted above): reading the caller's record through a C++ type
// would break the aliasing rules.
template <class Cpp, class C>
Cpp In(const C* c)
{
    // Holds for every pair that In is used with, so a new record type whose size differs fails to
    // compile even when no SameShape assertion was written for it.
    static_assert(sizeof(Cpp) == sizeof(C) && std::is_trivially_copyable<Cpp>::value, "same layout");
    // Cpp must be default constructible; whatever its constructor sets is overwritten in full by
    // the memcpy.
    Cpp v;
    // The cast to void* says that writing over a class object bytewise is intended; compilers may
    // warn about it otherwise.
    std::memcpy(static_cast<void*>(&v), c, sizeof v);
    return v;
}

// Copies the record, not the pixels: pData in the copy still points to the caller's block. Pixel
// writes made through the copy therefore reach the caller, while changes to the fields end with
// the copy.
SBxPicBuf Pic(const bxpicbuf_pic* p) { return In<SBxPicBuf>(p); }
CBxRect<int> Rect(const bxpicbuf_rect* r) { return In<CBxRect<int>>(r); }
CBxPoint<int> Point(const bxpicbuf_point* p) { return In<CBxPoint<int>>(p); }
CBxSize<int> Size(const bxpicbuf_size* s) { return In<CBxSize<int>>(s); }
SBxPicWindow Window(const bxpicbuf_window* w) { return In<SBxPicWindow>(w); }
CBxColor Color(const bxpicbuf_color* c) { return In<CBxColor>(c); }
CBxPicMap Map(const bxpicbuf_map* m) { return In<CBxPicMap>(m); }

// A record that the call may rewrite (storage, conversion): the C++ value is
// copied back when the call returns. Only those calls write the caller's
// record, so records that are only read may be shared between threads.
class PicInOut
{
public:
    // Reads the whole record up front, so the pointer must be to a complete bxpicbuf_pic even when
    // the call is about to set it anew.
    explicit PicInOut(bxpicbuf_pic* c) : c_(c), p(Pic(c)) {}
    // Runs on every normal exit, after a return value has been computed, and writes all fields
    // back whether they changed or not.
    ~PicInOut() { std::memcpy(c_, &p, sizeof p); }
    // Not copyable, because two objects for one record would both write back, and the one
    // destroyed last could put back a pData that has been released.
    PicInOut(const PicInOut&) = delete;
    PicInOut& operator=(const PicInOut&) = delete;

private:
    // Borrowed from the caller; it must stay valid until the destructor has run.
    bxpicbuf_pic* c_;

public:
    // Handed to the C++ entry points by reference; its state at the end of the scope is what the
    // caller gets.
    SBxPicBuf p;
};

// The C++ entry points take the pictures that they only read by non-const
// reference too; this binds the copy of such a record, which lives until the
// end of the call's full expression.
SBxPicBuf& Ref(SBxPicBuf&& p) { return p; }

void MapOut(bxpicbuf_map* c, const CBxPicMap& m) { std::memcpy(c, &m, sizeof m); }

// Any int names one of the kinds or none; the C++ enum holds every int value.
EBxInterpolation Interp(int interp) { return static_cast<EBxInterpolation>(interp); }

}  // namespace

extern "C" {

// Starts from a default CBxPicMap and does not read the caller's record, which may be
// uninitialised. As in all these functions, noexcept turns an escaping exception into
// std::terminate instead of letting it unwind into C code.
void bxpicbuf_map_identity(bxpicbuf_map* map) noexcept { MapOut(map, CBxPicMap()); }
void bxpicbuf_map_compute(bxpicbuf_map* map, double dst_x, double dst_y, double src_x, double src_y, double angle,
                          double scale) noexcept
{
    // Unlike the identity call, this loads the caller's map first, so a field that Compute does
    // not set keeps its value.
    CBxPicMap m = Map(map);
    m.Compute(dst_x, dst_y, src_x, src_y, angle, scale);
    MapOut(map, m);
}
void bxpicbuf_map_point_dst_to_src(const bxpicbuf_map* map, double* src_x, double* src_y, int dst_x, int dst_y) noexcept
{
    // The results go straight through the caller's pointers; plain doubles and ints need no
    // copying back.
    Map(map).MapPointDstToSrc(src_x, src_y, dst_x, dst_y);
}
void bxpicbuf_map_point_src_to_dst(const bxpicbuf_map* map, int* dst_x, int* dst_y, double src_x, double src_y) noexcept
{
    Map(map).MapPointSrcToDst(dst_x, dst_y, src_x, src_y);
}

void bxpicbuf_init(bxpicbuf_pic* pic) noexcept
{
    // Has to be a named local: the write-back happens at the closing brace, after Init. With
    // Ref(Pic(pic)) the new field values would be lost.
    PicInOut io(pic);
    CBxPicBufAPI::Init(io.p);
}
void bxpicbuf_reinit_heap_like(bxpicbuf_pic* pic, const bxpicbuf_pic* model) noexcept
{
    // The record may be its own model: one C++ record then plays both parts.
    PicInOut io(pic);
    const SBxPicBuf other = Pic(model);
    // Both operands are lvalues of the same class, so the conditional binds a reference and copies
    // nothing. When model is pic, ReinitHeap sees one object under both names, as a C++ caller
    // passing the same record twice would.
    CBxPicBufAPI::ReinitHeap(io.p, model == pic ? io.p : other);
}
void bxpicbuf_reinit_heap(bxpicbuf_pic* pic, int width, int height, int comp, int bpc) noexcept
{
    PicInOut io(pic);
    CBxPicBufAPI::ReinitHeap(io.p, width, height, comp, bpc);
}
void bxpicbuf_done_heap(bxpicbuf_pic* pic) noexcept
{
    // The write-back matters here too: with a temporary copy the caller's record would keep the
    // pData it had before the call.
    PicInOut io(pic);
    CBxPicBufAPI::DoneHeap(io.p);
}
void bxpicbuf_sub_pic(bxpicbuf_pic* sub, const bxpicbuf_pic* parent, const bxpicbuf_rect* rect) noexcept
{
    // Only sub is written back; parent is read once into a copy, except when it is the same
    // record, where io.p stands for both.
    PicInOut io(sub);
    const SBxPicBuf other = Pic(parent);
    CBxPicBufAPI::SubPic(io.p, parent == sub ? io.p : other, Rect(rect));
}

// A temporary is enough as long as Zero leaves the fields alone. A C++ function that starts to
// change the record needs PicInOut here instead.
void bxpicbuf_zero(bxpicbuf_pic* pic) noexcept { CBxPicBufAPI::Zero(Ref(Pic(pic))); }
void bxpicbuf_set_const(bxpicbuf_pic* pic, unsigned char value) noexcept
{
    CBxPicBufAPI::SetConst(Ref(Pic(pic)), value);
}
// C has no overloads, so the variants of one C++ name get suffixes here, and the argument list
// picks the overload.
void bxpicbuf_zero_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect) noexcept
{
    CBxPicBufAPI::Zero(Ref(Pic(pic)), Rect(rect));
}
void bxpicbuf_set_const_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, unsigned char value) noexcept
{
    CBxPicBufAPI::SetConst(Ref(Pic(pic)), Rect(rect), value);
}
// If dst and src are one record, the C++ side still receives two objects at different addresses
// with equal pData; only the pointers inside can show that the pixels are shared.
void bxpicbuf_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src) noexcept { CBxPicBufAPI::Copy(Ref(Pic(dst)), Pic(src)); }
void bxpicbuf_copy_to_corner(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect) noexcept
{
    CBxPicBufAPI::Copy(Ref(Pic(dst)), Pic(src), Rect(rect));
}
void bxpicbuf_copy_frame(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* outer,
                         const bxpicbuf_rect* inner) noexcept
{
    // Outer comes before inner; both have the same type, so an exchange would compile unnoticed.
    CBxPicBufAPI::Copy(Ref(Pic(dst)), Pic(src), Rect(outer), Rect(inner));
}
void bxpicbuf_copy_rect(bxpicbuf_pic* dst, bxpicbuf_pic* src, const bxpicbuf_point* pt_dst,
                        const bxpicbuf_point* pt_src, const bxpicbuf_size* size) noexcept
{
    // The destination point precedes the source point, and their types do not tell them apart.
    CBxPicBufAPI::CopyRect(Ref(Pic(dst)), Ref(Pic(src)), Point(pt_dst), Point(pt_src), Size(size));
}
void bxpicbuf_copy_within(bxpicbuf_pic* pic, const bxpicbuf_point* pt_dst, const bxpicbuf_point* pt_src,
                          const bxpicbuf_size* size) noexcept
{
    CBxPicBufAPI::Copy(Ref(Pic(pic)), Point(pt_dst), Point(pt_src), Size(size));
}
void bxpicbuf_transparent_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect,
                               double alpha) noexcept
{
    // alpha is handed on as given, with no range check at this level.
    CBxPicBufAPI::TransparentCopy(Ref(Pic(dst)), Pic(src), Rect(rect), alpha);
}

void bxpicbuf_transform_constant(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformConstant(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_constant_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformConstantFast(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_bilinear(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformBilinear(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_bilinear_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformBilinearFast(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_bicubic(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformBicubic(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_bicubic_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map) noexcept
{
    CBxPicBufAPI::TransformBicubicFast(Ref(Pic(dst)), Pic(src), Map(map));
}
void bxpicbuf_transform_rect(bxpicbuf_pic* dst, const bxpicbuf_rect* rc, const bxpicbuf_pic* src,
                             const bxpicbuf_map* map, int interp, int fast) noexcept
{
    // C callers pass fast as an int: any non-zero value, such as 2 or -1, becomes true.
    CBxPicBufAPI::Transform(Ref(Pic(dst)), Rect(rc), Pic(src), Map(map), Interp(interp), fast != 0);
}
void bxpicbuf_transform_frame(bxpicbuf_pic* dst, const bxpicbuf_rect* outer, const bxpicbuf_rect* inner,
                              const bxpicbuf_pic* src, const bxpicbuf_map* map, int interp, int fast) noexcept
{
    CBxPicBufAPI::Transform(Ref(Pic(dst)), Rect(outer), Rect(inner), Pic(src), Map(map), Interp(interp), fast != 0);
}

void bxpicbuf_transform_source_rect(bxpicbuf_rect* out, const bxpicbuf_rect* dst_rect, const bxpicbuf_size* dst_size,
                                    const bxpicbuf_size* src_size, const bxpicbuf_map* map, int interp,
                                    int fast) noexcept
{
    // Works from sizes alone, with no picture. The inputs are copied before out is written, so out
    // may be the same record as dst_rect.
    const CBxRect<int> r = CBxPicBufAPI::TransformSourceRect(Rect(dst_rect), Size(dst_size), Size(src_size), Map(map),
                                                             Interp(interp), fast != 0);
    std::memcpy(out, &r, sizeof r);
}
char bxpicbuf_transform_window(bxpicbuf_pic* dst, const bxpicbuf_window* dst_at, const bxpicbuf_pic* src,
                               const bxpicbuf_window* src_at, const bxpicbuf_map* map, int interp, int fast) noexcept
{
    return CBxPicBufAPI::TransformWindow(Ref(Pic(dst)), Window(dst_at), Pic(src), Window(src_at), Map(map),
                                         Interp(interp), fast != 0);
}

void bxpicbuf_fill_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, const bxpicbuf_color* color) noexcept
{
    CBxPicBufAPI::FillRect(Ref(Pic(pic)), Rect(rect), Color(color));
}
void bxpicbuf_draw_rect_border(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, int width,
                               const bxpicbuf_color* color) noexcept
{
    CBxPicBufAPI::DrawRectBorder(Ref(Pic(pic)), Rect(rect), width, Color(color));
}
void bxpicbuf_draw_rect_point(bxpicbuf_pic* pic, int x, int y, int half_size, int border, const bxpicbuf_color* fill,
                              const bxpicbuf_color* border_color) noexcept
{
    CBxPicBufAPI::DrawRectPoint(Ref(Pic(pic)), x, y, half_size, border, Color(fill), Color(border_color));
}
void bxpicbuf_draw_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, const bxpicbuf_color* color) noexcept
{
    CBxPicBufAPI::DrawLine(Ref(Pic(pic)), x0, y0, x1, y1, Color(color));
}
void bxpicbuf_draw_wide_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, int width,
                             const bxpicbuf_color* color) noexcept
{
    // Shares the name DrawLine with the call above; the width argument alone selects this
    // overload, and dropping it would still compile.
    CBxPicBufAPI::DrawLine(Ref(Pic(pic)), x0, y0, x1, y1, width, Color(color));
}
void bxpicbuf_draw_spline_segment(bxpicbuf_pic* pic, const bxpicbuf_point* p0, const bxpicbuf_point* p1,
                                  const bxpicbuf_point* p2, const bxpicbuf_point* p3,
                                  const bxpicbuf_color* color) noexcept
{
    CBxPicBufAPI::DrawSplineSegment(Ref(Pic(pic)), Point(p0), Point(p1), Point(p2), Point(p3), Color(color));
}

void bxpicbuf_plus(bxpicbuf_pic* acc, bxpicbuf_pic* addend) noexcept
{
    CBxPicBufAPI::Plus(Ref(Pic(acc)), Ref(Pic(addend)));
}
char bxpicbuf_convert_bpc_comp(bxpicbuf_pic* pic, unsigned int bpc, unsigned int comp) noexcept
{
    // ConvertBpcComp releases the old block and sets pData, nComp, nBpc, nStride and nSize, so
    // without the write-back the caller would hold a freed pointer. A 10 by 4 picture going from 8
    // bits and 1 component to 16 bits and 3 comes back with stride 60 and size 240. A refused
    // request returns 1 and writes the same fields back.
    PicInOut io(pic);
    // Depth first, then count. Exchanged, a request for 8 bits and 3 components asks for depth 3,
    // which is no known depth, and returns 1.
    return CBxPicBufAPI::ConvertBpcComp(io.p, bpc, comp);
}
char bxpicbuf_convert_rgb_to_yuv(bxpicbuf_pic* dst, bxpicbuf_pic* src) noexcept
{
    // Returns 0 when converted and 1 when refused: a null block, other than three components,
    // unequal sizes or depths, or a depth outside 8 to 16. The fields stay as they were, so
    // temporaries suffice, and dst may be src, since identical rows are converted in place.
    return CBxPicBufAPI::ConvertRGBtoYUV(Ref(Pic(dst)), Ref(Pic(src)));
}
char bxpicbuf_convert_yuv_to_rgb(bxpicbuf_pic* dst, bxpicbuf_pic* src) noexcept
{
    // Passes the same checks as the opposite direction and differs only in the row functions
    // chosen; the destination still comes first.
    return CBxPicBufAPI::ConvertYUVtoRGB(Ref(Pic(dst)), Ref(Pic(src)));
}
char bxpicbuf_extract_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src) noexcept
{
    // comp is unsigned and passed on unchecked, so a caller's -1 arrives as the largest unsigned
    // value.
    return CBxPicBufAPI::ExtractComponent(Ref(Pic(dst)), comp, Ref(Pic(src)));
}
char bxpicbuf_insert_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src) noexcept
{
    return CBxPicBufAPI::InsertComponent(Ref(Pic(dst)), comp, Ref(Pic(src)));
}

}  // extern "C"
