/* bxpicbuf.h - the C interface of the bxpicbuf picture library.
 *
 * OVERVIEW
 *   The same library as BxPicBufAPI.h, callable from C (C99 or later), from
 *   C++ and from any language that can call C functions (C#, Delphi, Rust,
 *   Python through ctypes). Each entry point of CBxPicBufAPI and each member
 *   of CBxPicMap has one function here, named bxpicbuf_ and the operation in
 *   lower case with underscores; each calls the C++ entry point with the same
 *   arguments and gives its result unchanged, so the bytes written are the
 *   C++ API's. The names are exported undecorated from libbxpicbuf.so and
 *   bxpicbuf.dll, the same on every toolchain. The records below have the
 *   fields, order and layout of the C++ records (SBxPicBuf, CBxRect<int>,
 *   CBxPoint<int>, CBxSize<int>, CBxColor, CBxPicMap): one may be passed for
 *   the other.
 *
 * PICTURES
 *   bxpicbuf_pic is a plain record: pData points at the pixel in column 0 of
 *   row 0, rows lie nStride bytes apart, a pixel is nComp components of
 *   (nBpc + 7) / 8 bytes. The recognised formats are
 *       Gray8  nBpc 8,      nComp 1   unsigned bytes
 *       Rgb8   nBpc 8,      nComp 3   bytes, blue, green, red in memory
 *       Gray16 nBpc 9..16,  nComp 1   unsigned 16-bit words, right-aligned
 *       Rgb16  nBpc 9..16,  nComp 3
 *       Gray32 nBpc 32,     nComp 1   single-precision floats
 *       Rgb32  nBpc 32,     nComp 3
 *       Gray64 nBpc 64,     nComp 1   double-precision floats
 *   Each operation supports a stated subset and changes nothing for others.
 *
 * MEMORY
 *   A record either owns a pixel block or is a sub-picture (bxpicbuf_sub_pic)
 *   that borrows a rectangle of its parent's block. The record carries no mark
 *   of which it is: the host keeps them apart. bxpicbuf_reinit_heap and
 *   bxpicbuf_reinit_heap_like obtain blocks; bxpicbuf_done_heap, both
 *   reinit functions and bxpicbuf_convert_bpc_comp release them, including
 *   blocks the host put into a record itself. Host and library must therefore
 *   share one allocator:
 *     - on Windows, the process heap: HeapAlloc(GetProcessHeap(), 0, n) and
 *       HeapFree(GetProcessHeap(), 0, p);
 *     - everywhere else, the C allocator: malloc and free.
 *   A host that uses another allocator lets the library obtain and release
 *   every block (the reinit functions and bxpicbuf_done_heap) and copies its
 *   pixels in and out. Blocks are not zeroed. When the allocator fails, the
 *   reinit functions leave pData null with the counts describing the requested
 *   picture: test pData. A request whose byte count or row step does not fit
 *   a 32-bit signed int (or is negative) gets no block either, and nSize 0.
 *   bxpicbuf_reinit_heap_like gives no block (pData null, nSize 0, the
 *   model's other counts) for a model whose rows need more than its block:
 *   nStride * nHeight beyond nSize, or a row's pixels beyond nStride (a
 *   sub-picture is a sound model).
 *
 * WHAT IS SAFE TO PASS
 *   Fills, copies and conversions are not clipped: keep their rectangles,
 *   points and sizes inside the pictures. The transform functions cut their
 *   rectangles to the destination (a rectangle wholly outside changes
 *   nothing). The drawing functions clip to the picture and accept any
 *   coordinate or width. The resampling kernels clip every row against the
 *   source and never read outside it or write outside the destination for any
 *   map, including NaN, infinite, huge and degenerate maps. No function keeps
 *   a pointer it was given after it returns. A function that reads a second
 *   picture (the copies, bxpicbuf_transparent_copy, the transform functions,
 *   bxpicbuf_plus, the YUV conversions) changes nothing when that picture's
 *   format differs from the written one's (9 to 16 bits are one format), so
 *   it never reads the second picture through the wrong layout; the
 *   component functions refuse pairs of different depths. bxpicbuf_copy
 *   looks at no format and reads no more than the source's nSize bytes.
 *   Every record pointer (pictures, rectangles, points, sizes, colours,
 *   maps) must point at a record: none may be null (only the outputs of the
 *   map's point functions may, and are then skipped).
 *
 * PICTURES THAT SHARE BYTES
 *   The copies, bxpicbuf_transparent_copy, bxpicbuf_plus, the YUV conversions
 *   and the component functions take pictures that share bytes (a picture may
 *   be its own source): each gives what its plain order gives, rows from the
 *   first, elements of a row from the left, each row of a copy moved as one
 *   block (bxpicbuf_copy_within is right for any overlap). The transform
 *   functions need a destination that shares no byte with the source: their
 *   vector rows may write a column twice, so the bytes written are then
 *   unspecified (nothing outside the destination is written, nothing outside
 *   the source read).
 *
 * THREADS
 *   Calls on different pictures may run concurrently. A picture (or a block
 *   shared with its sub-pictures) must not be used by two calls at once when
 *   either writes it.
 *
 * STACK
 *   The most of the calling thread's stack that a call uses, measured on
 *   x86-64 over every function and format at every instruction-set level:
 *       buffer     under 1 KB (storage, fills, copies, transparent copy)
 *       convert    under 1 KB; the AVX2 colour rows 3 KB (Rgb8), 9 KB (Rgb16)
 *       draw       18 KB (bxpicbuf_draw_spline_segment; the others under 1 KB)
 *       resample   12 KB; 50 KB for a Gray8 source whose rows lie a multiple
 *                  of 2048 bytes apart (the bicubic and double bilinear
 *                  kernels at any size, the others from 8 MB of source):
 *                  40 KB of it is a copy of the source pixels of one tile.
 *   Hosts with small stacks (musl's 128 KiB threads, fibers, coroutines) set
 *   the environment variable BXPICBUF_STACK=small (exactly "small", read at
 *   the first call): resampling then reads its source directly and every
 *   call stays within 18 KB. The build option BXPICBUF_TILE_COPY_BYTES makes
 *   the copy smaller (0: none). The bytes written are the same in every mode;
 *   only those Gray8 calls take longer. The library is built with stack
 *   probes (-fstack-clash-protection on Linux; Windows probes large frames
 *   anyway), so a stack that is still too small faults on its guard page
 *   instead of being overrun.
 *
 * RESULTS
 *   The conversion functions return 0 when the work was done and 1 when the
 *   request was refused (or, for bxpicbuf_convert_bpc_comp, there was no
 *   memory), as the C++ entry points do. No C++ exception leaves a function of
 *   this header (none leaves the C++ entry points either).
 */
#ifndef BXPICBUF_H
#define BXPICBUF_H

#if defined(_WIN32)
#  if defined(BXPICBUF_STATIC)
#    define BXPICBUF_C_API
#  elif defined(BXPICBUF_BUILDING)
#    define BXPICBUF_C_API __declspec(dllexport)
#  else
#    define BXPICBUF_C_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define BXPICBUF_C_API __attribute__((visibility("default")))
#else
#  define BXPICBUF_C_API
#endif

/* No function of this header throws: C++ callers see them noexcept. */
#ifdef __cplusplus
#  define BXPICBUF_NOEXCEPT noexcept
#else
#  define BXPICBUF_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One picture: a pixel pointer and six counts (SBxPicBuf). */
typedef struct bxpicbuf_pic
{
    unsigned char* pData;  /* first byte of pixel (0, 0); null when cleared */
    int nSize;             /* bytes in the pixel block (a sub-picture: the parent's) */
    int nStride;           /* bytes from one row to the next */
    int nWidth;            /* pixels per row */
    int nHeight;           /* rows */
    int nComp;             /* components per pixel */
    unsigned int nBpc;     /* bits per component */
} bxpicbuf_pic;

/* Rectangle of pixels: columns left..right-1, rows top..bottom-1 (CBxRect<int>). */
typedef struct bxpicbuf_rect
{
    int left, top, right, bottom;
} bxpicbuf_rect;

typedef struct bxpicbuf_point  /* CBxPoint<int> */
{
    int x, y;
} bxpicbuf_point;

typedef struct bxpicbuf_size  /* CBxSize<int> */
{
    int cx, cy;
} bxpicbuf_size;

/* Where a picture lies in a larger one (SBxPicWindow): the picture holds the
 * larger one's pixels from column nX and row nY on; the larger one is
 * nWidth x nHeight. */
typedef struct bxpicbuf_window
{
    int nX, nY;
    int nWidth, nHeight;
} bxpicbuf_window;

/* A colour (CBxColor). Written into a three-byte pixel as b, g, r (bytes 0,
 * 1, 2); a one-byte pixel receives the largest of the three. */
typedef struct bxpicbuf_color
{
    unsigned char r, g, b;
} bxpicbuf_color;

/* Similarity map from destination pixel indices to continuous source
 * coordinates (CBxPicMap). Source pixel (k, l) covers [k, k+1) x [l, l+1).
 * Destination pixel (i, j) samples x = dX0 + i*dCos - j*dSin,
 * y = dY0 + j*dCos + i*dSin. */
typedef struct bxpicbuf_map
{
    double dX0;   /* source x of destination pixel (0, 0) */
    double dY0;   /* source y of destination pixel (0, 0) */
    double dCos;  /* cos(angle) / scale */
    double dSin;  /* sin(angle) / scale */
} bxpicbuf_map;

/* Interpolation kinds of bxpicbuf_transform_rect and _frame (EBxInterpolation).
 * Any other value makes them do nothing. */
enum
{
    BXPICBUF_CONSTANT = 0, /* nearest neighbour */
    BXPICBUF_BILINEAR = 1,
    BXPICBUF_BICUBIC = 2
};

/* ---- The map (CBxPicMap) ---------------------------------------------- */
/* The identity (the default constructor): destination pixel (i, j) samples
 * the centre of source pixel (i, j). */
BXPICBUF_C_API void bxpicbuf_map_identity(bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
/* CBxPicMap::Compute, which the six-value constructor calls: shows source
 * point (src_x, src_y) at destination pixel (dst_x, dst_y), turned by angle
 * degrees and enlarged by scale. To turn about the centres of a W x H source
 * and a Wd x Hd destination, pass ((Wd - 1) / 2, (Hd - 1) / 2) and (W / 2, H / 2). */
BXPICBUF_C_API void bxpicbuf_map_compute(bxpicbuf_map* map, double dst_x, double dst_y, double src_x,
                                         double src_y, double angle, double scale) BXPICBUF_NOEXCEPT;
/* CBxPicMap::MapPointDstToSrc: null outputs are skipped. */
BXPICBUF_C_API void bxpicbuf_map_point_dst_to_src(const bxpicbuf_map* map, double* src_x, double* src_y,
                                                  int dst_x, int dst_y) BXPICBUF_NOEXCEPT;
/* CBxPicMap::MapPointSrcToDst: rounded by adding 0.5 and truncating; NaN
 * gives 0, beyond the int range it saturates. Null outputs are skipped. */
BXPICBUF_C_API void bxpicbuf_map_point_src_to_dst(const bxpicbuf_map* map, int* dst_x, int* dst_y,
                                                  double src_x, double src_y) BXPICBUF_NOEXCEPT;

/* ---- Picture storage -------------------------------------------------- */
/* Init: clears the record (pData null, counts 0) without releasing anything. */
BXPICBUF_C_API void bxpicbuf_init(bxpicbuf_pic* pic) BXPICBUF_NOEXCEPT;
/* ReinitHeap(pic, model): gives pic the model's geometry; obtains a new block
 * only when nSize differs; no block for a model whose rows pass its nSize. */
BXPICBUF_C_API void bxpicbuf_reinit_heap_like(bxpicbuf_pic* pic, const bxpicbuf_pic* model) BXPICBUF_NOEXCEPT;
/* ReinitHeap(pic, w, h, comp, bpc): releases pic's block and obtains a new one. */
BXPICBUF_C_API void bxpicbuf_reinit_heap(bxpicbuf_pic* pic, int width, int height, int comp, int bpc) BXPICBUF_NOEXCEPT;
/* DoneHeap: releases pic's block (when pData is not null) and clears the record. */
BXPICBUF_C_API void bxpicbuf_done_heap(bxpicbuf_pic* pic) BXPICBUF_NOEXCEPT;
/* SubPic: makes sub describe rect of parent's pixels (Gray8, Rgb8, Gray64 parents). */
BXPICBUF_C_API void bxpicbuf_sub_pic(bxpicbuf_pic* sub, const bxpicbuf_pic* parent,
                                     const bxpicbuf_rect* rect) BXPICBUF_NOEXCEPT;

/* ---- Fills and copies ------------------------------------------------- */
BXPICBUF_C_API void bxpicbuf_zero(bxpicbuf_pic* pic) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_set_const(bxpicbuf_pic* pic, unsigned char value) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_zero_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_set_const_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect,
                                            unsigned char value) BXPICBUF_NOEXCEPT;
/* Copy(dst, src): the first min(nSize) bytes of src's block into dst's block. */
BXPICBUF_C_API void bxpicbuf_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src) BXPICBUF_NOEXCEPT;
/* Copy(dst, src, rect): rect of src to the top-left corner of dst. */
BXPICBUF_C_API void bxpicbuf_copy_to_corner(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                            const bxpicbuf_rect* rect) BXPICBUF_NOEXCEPT;
/* Copy(dst, src, outer, inner): the frame between outer and inner, same place in dst. */
BXPICBUF_C_API void bxpicbuf_copy_frame(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* outer,
                                        const bxpicbuf_rect* inner) BXPICBUF_NOEXCEPT;
/* CopyRect: a block of size from src at pt_src to dst at pt_dst (src is only read). */
BXPICBUF_C_API void bxpicbuf_copy_rect(bxpicbuf_pic* dst, bxpicbuf_pic* src, const bxpicbuf_point* pt_dst,
                                       const bxpicbuf_point* pt_src, const bxpicbuf_size* size) BXPICBUF_NOEXCEPT;
/* Copy(pic, pt_dst, pt_src, size): moves a block within one picture (Gray8,
 * Gray64), correct for any overlap. */
BXPICBUF_C_API void bxpicbuf_copy_within(bxpicbuf_pic* pic, const bxpicbuf_point* pt_dst,
                                         const bxpicbuf_point* pt_src, const bxpicbuf_size* size) BXPICBUF_NOEXCEPT;
/* TransparentCopy: dst = alpha * dst + (1 - alpha) * src inside rect (Gray8, Gray64). */
BXPICBUF_C_API void bxpicbuf_transparent_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                              const bxpicbuf_rect* rect, double alpha) BXPICBUF_NOEXCEPT;

/* ---- Geometric resampling (Gray8, Rgb8, Gray64; fast forms Gray8, Rgb8) ---- */
BXPICBUF_C_API void bxpicbuf_transform_constant(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                                const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_transform_constant_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                                     const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_transform_bilinear(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                                const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_transform_bilinear_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                                     const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_transform_bicubic(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                               const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_transform_bicubic_fast(bxpicbuf_pic* dst, const bxpicbuf_pic* src,
                                                    const bxpicbuf_map* map) BXPICBUF_NOEXCEPT;
/* Transform(dst, rc, src, map, interp, fast): resamples into rc of dst (cut to
 * dst); map describes the whole destination. fast is 0 or not 0. */
BXPICBUF_C_API void bxpicbuf_transform_rect(bxpicbuf_pic* dst, const bxpicbuf_rect* rc, const bxpicbuf_pic* src,
                                            const bxpicbuf_map* map, int interp, int fast) BXPICBUF_NOEXCEPT;
/* Transform(dst, outer, inner, src, map, interp, fast): resamples into the
 * frame between outer and inner. */
BXPICBUF_C_API void bxpicbuf_transform_frame(bxpicbuf_pic* dst, const bxpicbuf_rect* outer,
                                             const bxpicbuf_rect* inner, const bxpicbuf_pic* src,
                                             const bxpicbuf_map* map, int interp, int fast) BXPICBUF_NOEXCEPT;

/* TransformSourceRect: the rectangle of a whole source of src_size that
 * one Transform over all of a whole destination of dst_size reads for the
 * pixels of dst_rect, written to *out ((0, 0, 0, 0) when none). */
BXPICBUF_C_API void bxpicbuf_transform_source_rect(bxpicbuf_rect* out, const bxpicbuf_rect* dst_rect,
                                                   const bxpicbuf_size* dst_size, const bxpicbuf_size* src_size,
                                                   const bxpicbuf_map* map, int interp, int fast) BXPICBUF_NOEXCEPT;
/* TransformWindow: writes into dst, the rectangle of the whole destination
 * that dst_at gives, the bytes of that whole call, from src, the rectangle of
 * the whole source that src_at gives. 0 done; 1 refused, nothing written
 * (src does not hold the source rectangle, a rectangle passes its whole
 * picture, or the formats differ or have no kernel). */
BXPICBUF_C_API char bxpicbuf_transform_window(bxpicbuf_pic* dst, const bxpicbuf_window* dst_at,
                                              const bxpicbuf_pic* src, const bxpicbuf_window* src_at,
                                              const bxpicbuf_map* map, int interp, int fast) BXPICBUF_NOEXCEPT;

/* ---- Drawing (clipped to the picture; any coordinate is safe) ----------
 * Rectangles, marks and the wide line paint Rgb8 pictures; the thin line and
 * the spline paint Gray8 pictures. */
BXPICBUF_C_API void bxpicbuf_fill_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect,
                                       const bxpicbuf_color* color) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_draw_rect_border(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, int width,
                                              const bxpicbuf_color* color) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_draw_rect_point(bxpicbuf_pic* pic, int x, int y, int half_size, int border,
                                             const bxpicbuf_color* fill,
                                             const bxpicbuf_color* border_color) BXPICBUF_NOEXCEPT;
/* DrawLine(pic, x0, y0, x1, y1, color): the thin line. */
BXPICBUF_C_API void bxpicbuf_draw_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1,
                                       const bxpicbuf_color* color) BXPICBUF_NOEXCEPT;
/* DrawLine(pic, x0, y0, x1, y1, width, color): the wide line. */
BXPICBUF_C_API void bxpicbuf_draw_wide_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, int width,
                                            const bxpicbuf_color* color) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API void bxpicbuf_draw_spline_segment(bxpicbuf_pic* pic, const bxpicbuf_point* p0, const bxpicbuf_point* p1,
                                                 const bxpicbuf_point* p2, const bxpicbuf_point* p3,
                                                 const bxpicbuf_color* color) BXPICBUF_NOEXCEPT;

/* ---- Pixel conversion and arithmetic (results: 0 done, 1 refused) ------ */
/* Plus: acc += addend (Gray8 saturating, Gray64); addend is only read. */
BXPICBUF_C_API void bxpicbuf_plus(bxpicbuf_pic* acc, bxpicbuf_pic* addend) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API char bxpicbuf_convert_bpc_comp(bxpicbuf_pic* pic, unsigned int bpc, unsigned int comp) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API char bxpicbuf_convert_rgb_to_yuv(bxpicbuf_pic* dst, bxpicbuf_pic* src) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API char bxpicbuf_convert_yuv_to_rgb(bxpicbuf_pic* dst, bxpicbuf_pic* src) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API char bxpicbuf_extract_component(bxpicbuf_pic* dst, unsigned int comp,
                                               bxpicbuf_pic* src) BXPICBUF_NOEXCEPT;
BXPICBUF_C_API char bxpicbuf_insert_component(bxpicbuf_pic* dst, unsigned int comp,
                                              bxpicbuf_pic* src) BXPICBUF_NOEXCEPT;

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* BXPICBUF_H */
