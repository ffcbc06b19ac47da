// The C++ side of the C test: the C++ entry points behind C signatures.
#include "Reference.h"

#include <BxPicBufAPI.h>

namespace {

// Copies the record but not the pixels: both records point at the same block, so what the C++ call
// writes is directly visible to the C caller.
SBxPicBuf ToCpp(const bxpicbuf_pic& c)
{
    SBxPicBuf p;
    p.pData = c.pData;
    p.nSize = c.nSize;
    p.nStride = c.nStride;
    p.nWidth = c.nWidth;
    p.nHeight = c.nHeight;
    p.nComp = c.nComp;
    p.nBpc = c.nBpc;
    return p;
}

// All seven fields go back, because calls such as ReinitHeap, DoneHeap and ConvertBpcComp can
// replace the block and the geometry.
void ToC(bxpicbuf_pic* c, const SBxPicBuf& p)
{
    c->pData = p.pData;
    c->nSize = p.nSize;
    c->nStride = p.nStride;
    c->nWidth = p.nWidth;
    c->nHeight = p.nHeight;
    c->nComp = p.nComp;
    c->nBpc = p.nBpc;
}

// The overloads share one name, so a wrapper converts any argument the same way and the parameter
// type selects the conversion. These small records are inputs only and are not written back.
CBxRect<int> ToCpp(const bxpicbuf_rect& r) { return CBxRect<int>(r.left, r.top, r.right, r.bottom); }
CBxPoint<int> ToCpp(const bxpicbuf_point& p) { return CBxPoint<int>(p.x, p.y); }
CBxSize<int> ToCpp(const bxpicbuf_size& s) { return CBxSize<int>(s.cx, s.cy); }
CBxColor ToCpp(const bxpicbuf_color& c) { return CBxColor(c.r, c.g, c.b); }

// The default map only provides an object; all four of its fields are overwritten.
CBxPicMap ToCpp(const bxpicbuf_map& m)
{
    CBxPicMap map;
    map.dX0 = m.dX0;
    map.dY0 = m.dY0;
    map.dCos = m.dCos;
    map.dSin = m.dSin;
    return map;
}

// Used for newly built maps. The point functions leave the map as it is and need no way back.
void ToC(bxpicbuf_map* c, const CBxPicMap& m)
{
    c->dX0 = m.dX0;
    c->dY0 = m.dY0;
    c->dCos = m.dCos;
    c->dSin = m.dSin;
}

// A C record as a C++ one for the length of a call; written back afterwards.
struct Pic
{
    // Reads every field of *c at once, so the pointer must be valid and the record filled in, even
    // for a call that resets it.
    explicit Pic(bxpicbuf_pic* c) : c_(c), p(ToCpp(*c)) {}
    // A temporary Pic lives until the end of the full expression. The write-back therefore happens
    // after the C++ function has returned and before the wrapper does.
    ~Pic() { ToC(c_, p); }
    // A temporary cannot bind to a non-const SBxPicBuf reference. This call on the temporary
    // yields an lvalue, which stays valid until the end of the same expression.
    SBxPicBuf& ref() { return p; }
    // Borrowed from the caller; the destructor writes through it and releases nothing.
    bxpicbuf_pic* c_;
    SBxPicBuf p;
};

}  // namespace

extern "C" {

// The test holds this default map against bxpicbuf_map_identity.
void ref_map_default(bxpicbuf_map* map) { ToC(map, CBxPicMap()); }
void ref_map_six_values(bxpicbuf_map* map, double dst_x, double dst_y, double src_x, double src_y, double angle,
                        double scale)
{
    ToC(map, CBxPicMap(dst_x, dst_y, src_x, src_y, angle, scale));
}
// The output pointers are handed on as they are, so the results reach the caller without a copy in
// between.
void ref_map_point_dst_to_src(const bxpicbuf_map* map, double* src_x, double* src_y, int dst_x, int dst_y)
{
    ToCpp(*map).MapPointDstToSrc(src_x, src_y, dst_x, dst_y);
}
void ref_map_point_src_to_dst(const bxpicbuf_map* map, int* dst_x, int* dst_y, double src_x, double src_y)
{
    ToCpp(*map).MapPointSrcToDst(dst_x, dst_y, src_x, src_y);
}

// The old field values are copied in first and the cleared ones copied back.
void ref_init(bxpicbuf_pic* pic) { CBxPicBufAPI::Init(Pic(pic).ref()); }
// The model is converted into a record of its own, so it stays unchanged while pic is rebuilt.
void ref_reinit_heap_like(bxpicbuf_pic* pic, const bxpicbuf_pic* model)
{
    CBxPicBufAPI::ReinitHeap(Pic(pic).ref(), ToCpp(*model));
}
void ref_reinit_heap(bxpicbuf_pic* pic, int width, int height, int comp, int bpc)
{
    CBxPicBufAPI::ReinitHeap(Pic(pic).ref(), width, height, comp, bpc);
}
// The write-back matters here: without it the caller would keep a pointer to a released block.
void ref_done_heap(bxpicbuf_pic* pic) { CBxPicBufAPI::DoneHeap(Pic(pic).ref()); }
// Only sub is written back; the parent is a read-only copy whose block the two then share.
void ref_sub_pic(bxpicbuf_pic* sub, const bxpicbuf_pic* parent, const bxpicbuf_rect* rect)
{
    CBxPicBufAPI::SubPic(Pic(sub).ref(), ToCpp(*parent), ToCpp(*rect));
}

void ref_zero(bxpicbuf_pic* pic) { CBxPicBufAPI::Zero(Pic(pic).ref()); }
void ref_set_const(bxpicbuf_pic* pic, unsigned char value) { CBxPicBufAPI::SetConst(Pic(pic).ref(), value); }
// The rectangle argument selects the overload of Zero that is limited to an area.
void ref_zero_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect) { CBxPicBufAPI::Zero(Pic(pic).ref(), ToCpp(*rect)); }
void ref_set_const_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, unsigned char value)
{
    CBxPicBufAPI::SetConst(Pic(pic).ref(), ToCpp(*rect), value);
}
// A const source goes through plain ToCpp. Pic would need a writable record for its destructor.
void ref_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src) { CBxPicBufAPI::Copy(Pic(dst).ref(), ToCpp(*src)); }
void ref_copy_to_corner(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect)
{
    CBxPicBufAPI::Copy(Pic(dst).ref(), ToCpp(*src), ToCpp(*rect));
}
// A second rectangle selects the frame form of Copy, where the wrapper above passes one.
void ref_copy_frame(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* outer, const bxpicbuf_rect* inner)
{
    CBxPicBufAPI::Copy(Pic(dst).ref(), ToCpp(*src), ToCpp(*outer), ToCpp(*inner));
}
// Both pictures are non-const here, so both are wrapped in Pic and written back.
void ref_copy_rect(bxpicbuf_pic* dst, bxpicbuf_pic* src, const bxpicbuf_point* pt_dst, const bxpicbuf_point* pt_src,
                   const bxpicbuf_size* size)
{
    CBxPicBufAPI::CopyRect(Pic(dst).ref(), Pic(src).ref(), ToCpp(*pt_dst), ToCpp(*pt_src), ToCpp(*size));
}
// Source and destination lie in one picture. Two points and a size select this form of Copy, with
// the destination point first.
void ref_copy_within(bxpicbuf_pic* pic, const bxpicbuf_point* pt_dst, const bxpicbuf_point* pt_src,
                     const bxpicbuf_size* size)
{
    CBxPicBufAPI::Copy(Pic(pic).ref(), ToCpp(*pt_dst), ToCpp(*pt_src), ToCpp(*size));
}
void ref_transparent_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect, double alpha)
{
    CBxPicBufAPI::TransparentCopy(Pic(dst).ref(), ToCpp(*src), ToCpp(*rect), alpha);
}

// kernel must be 0 to 2 and fast 0 or 1, since both index the table directly.
void ref_transform_kernel(int kernel, int fast, bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map)
{
    using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
    // All six functions share one signature, and the order matches the kernel table in the C test.
    static const Kernel kernels[3][2] = {
        {CBxPicBufAPI::TransformConstant, CBxPicBufAPI::TransformConstantFast},
        {CBxPicBufAPI::TransformBilinear, CBxPicBufAPI::TransformBilinearFast},
        {CBxPicBufAPI::TransformBicubic, CBxPicBufAPI::TransformBicubicFast},
    };
    kernels[kernel][fast](Pic(dst).ref(), ToCpp(*src), ToCpp(*map));
}
void ref_transform_rect(bxpicbuf_pic* dst, const bxpicbuf_rect* rc, const bxpicbuf_pic* src, const bxpicbuf_map* map,
                        int interp, int fast)
{
    // The cast accepts any integer, so keeping interp within the enumeration is up to the caller.
    CBxPicBufAPI::Transform(Pic(dst).ref(), ToCpp(*rc), ToCpp(*src), ToCpp(*map), static_cast<EBxInterpolation>(interp),
                            fast != 0);
}
// The frame form of Transform, chosen by the second rectangle after the outer one.
void ref_transform_frame(bxpicbuf_pic* dst, const bxpicbuf_rect* outer, const bxpicbuf_rect* inner,
                         const bxpicbuf_pic* src, const bxpicbuf_map* map, int interp, int fast)
{
    CBxPicBufAPI::Transform(Pic(dst).ref(), ToCpp(*outer), ToCpp(*inner), ToCpp(*src), ToCpp(*map),
                            static_cast<EBxInterpolation>(interp), fast != 0);
}

void ref_fill_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, const bxpicbuf_color* color)
{
    CBxPicBufAPI::FillRect(Pic(pic).ref(), ToCpp(*rect), ToCpp(*color));
}
void ref_draw_rect_border(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, int width, const bxpicbuf_color* color)
{
    CBxPicBufAPI::DrawRectBorder(Pic(pic).ref(), ToCpp(*rect), width, ToCpp(*color));
}
void ref_draw_rect_point(bxpicbuf_pic* pic, int x, int y, int half_size, int border, const bxpicbuf_color* fill,
                         const bxpicbuf_color* border_color)
{
    CBxPicBufAPI::DrawRectPoint(Pic(pic).ref(), x, y, half_size, border, ToCpp(*fill), ToCpp(*border_color));
}
void ref_draw_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, const bxpicbuf_color* color)
{
    CBxPicBufAPI::DrawLine(Pic(pic).ref(), x0, y0, x1, y1, ToCpp(*color));
}
// Same C++ name as the thin line; the extra width before the colour selects the overload.
void ref_draw_wide_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, int width, const bxpicbuf_color* color)
{
    CBxPicBufAPI::DrawLine(Pic(pic).ref(), x0, y0, x1, y1, width, ToCpp(*color));
}
void ref_draw_spline_segment(bxpicbuf_pic* pic, const bxpicbuf_point* p0, const bxpicbuf_point* p1,
                             const bxpicbuf_point* p2, const bxpicbuf_point* p3, const bxpicbuf_color* color)
{
    CBxPicBufAPI::DrawSplineSegment(Pic(pic).ref(), ToCpp(*p0), ToCpp(*p1), ToCpp(*p2), ToCpp(*p3), ToCpp(*color));
}

// When acc and addend are one record, two copies of it point at the same block, and both are
// written back.
void ref_plus(bxpicbuf_pic* acc, bxpicbuf_pic* addend) { CBxPicBufAPI::Plus(Pic(acc).ref(), Pic(addend).ref()); }
char ref_convert_bpc_comp(bxpicbuf_pic* pic, unsigned int bpc, unsigned int comp)
{
    // The result is computed before the temporary Pic is destroyed, so the caller gets both the
    // return code and the changed record.
    return CBxPicBufAPI::ConvertBpcComp(Pic(pic).ref(), bpc, comp);
}
char ref_convert_rgb_to_yuv(bxpicbuf_pic* dst, bxpicbuf_pic* src)
{
    return CBxPicBufAPI::ConvertRGBtoYUV(Pic(dst).ref(), Pic(src).ref());
}
// dst and src may be the same record, as in the in-place test; the C++ side then sees two records
// with one block.
char ref_convert_yuv_to_rgb(bxpicbuf_pic* dst, bxpicbuf_pic* src)
{
    return CBxPicBufAPI::ConvertYUVtoRGB(Pic(dst).ref(), Pic(src).ref());
}
// comp is passed on unchecked, so an index out of range reaches the C++ function and its refusal
// can be compared.
char ref_extract_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src)
{
    return CBxPicBufAPI::ExtractComponent(Pic(dst).ref(), comp, Pic(src).ref());
}
char ref_insert_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src)
{
    return CBxPicBufAPI::InsertComponent(Pic(dst).ref(), comp, Pic(src).ref());
}

}  // extern "C"
