// BxPicBufAPI.h - the whole public surface of the bxpicbuf picture library.
//
// OVERVIEW
//   One class of static functions, CBxPicBufAPI, stores, copies, resamples,
//   draws into and converts pictures that the host keeps in memory as raw
//   pixel arrays described by SBxPicBuf records. The library reads and writes
//   no files, keeps no state between calls and starts no threads. Every
//   result is defined to the bit.
//
//   No C++ exception leaves any entry point: a failed allocation is reported
//   as the call describes (ReinitHeap, ConvertBpcComp), and nothing else
//   allocates. No call's running time depends on how far outside the picture
//   its coordinates lie: it is bounded by the sizes of the pictures and the
//   pixels read and written. A call uses at most about 50 KB of the calling
//   thread's stack, 18 KB in the small-stack mode (STACK).
//
// PICTURES
//   SBxPicBuf is a plain record: pData points at the pixel in column 0 of row
//   0, rows lie nStride bytes apart, a pixel is nComp components of
//   (nBpc + 7) / 8 bytes. The recognised formats are
//       Gray8  nBpc 8,      nComp 1   unsigned bytes
//       Rgb8   nBpc 8,      nComp 3   bytes, blue, green, red in memory
//       Gray16 nBpc 9..16,  nComp 1   unsigned 16-bit words, right-aligned
//       Rgb16  nBpc 9..16,  nComp 3
//       Gray32 nBpc 32,     nComp 1   single-precision floats
//       Rgb32  nBpc 32,     nComp 3
//       Gray64 nBpc 64,     nComp 1   double-precision floats
//   Each operation supports a stated subset and changes nothing for others.
//
// MEMORY
//   A record either owns a pixel block or is a sub-picture (SubPic) that
//   borrows a rectangle of its parent's block. The record carries no mark of
//   which it is: the host keeps them apart. ReinitHeap obtains blocks; DoneHeap,
//   ReinitHeap and ConvertBpcComp release them, including blocks the host put
//   into a record itself. Host and library must therefore share one allocator:
//     - on Windows, the process heap: HeapAlloc(GetProcessHeap(), 0, n) and
//       HeapFree(GetProcessHeap(), 0, p);
//     - everywhere else, the C allocator: std::malloc and std::free.
//   Blocks are not zeroed. When the allocator fails, ReinitHeap leaves pData
//   null with the counts describing the requested picture: test pData.
//   A request whose byte count or row step does not fit a 32-bit signed int
//   (or is negative) gets no block either, and nSize 0. The model form gives
//   no block (pData null, nSize 0, the model's other counts) for a model
//   whose rows need more than its block: nStride * nHeight beyond nSize, or
//   a row's pixels beyond nStride (a sub-picture is a sound model).
//
// WHAT IS SAFE TO PASS
//   Fills, copies and conversions are not clipped: keep their rectangles,
//   points and sizes inside the pictures. Transform cuts its rectangles to
//   the destination (a rectangle wholly outside changes nothing). The drawing
//   operations clip to the picture and accept any coordinate or width. The
//   resampling kernels clip every row against the source and never read
//   outside it or write outside the destination for any CBxPicMap, including
//   NaN, infinite, huge and degenerate maps.
//   A call that reads a second picture (the copies, TransparentCopy, the
//   Transform calls, Plus, the YUV conversions) changes nothing when that
//   picture's format differs from the written one's (9 to 16 bits are one
//   format), so it never reads the second picture through the wrong layout;
//   ExtractComponent and InsertComponent refuse pairs of different depths.
//   Copy without a rectangle looks at no format and reads no more than the
//   source's nSize bytes.
//
// PICTURES THAT SHARE BYTES
//   The copies, TransparentCopy, Plus, the YUV conversions and the component
//   calls take pictures that share bytes (a picture may be its own source):
//   each gives what its plain order gives, rows from the first, elements of a
//   row from the left, each row of a copy moved as one block (the move within
//   one picture is right for any overlap). The resampling calls need a
//   destination that shares no byte with the source: their vector rows may
//   write a column twice, so the bytes written are then unspecified (nothing
//   outside the destination is written and nothing outside the source read).
//
// THREADS
//   Calls on different pictures may run concurrently. A picture (or a block
//   shared with its sub-pictures) must not be used by two calls at once when
//   either writes it.
//
// STACK
//   The most of the calling thread's stack that a call uses, measured on
//   x86-64 over every entry point and format at every instruction-set level:
//       buffer     under 1 KB (storage, fills, copies, TransparentCopy)
//       convert    under 1 KB; the AVX2 colour rows 3 KB (Rgb8), 9 KB (Rgb16)
//       draw       18 KB (DrawSplineSegment; the others under 1 KB)
//       resample   12 KB; 50 KB for a Gray8 source whose rows lie a multiple
//                  of 2048 bytes apart (the bicubic and double bilinear
//                  kernels at any size, the others from 8 MB of source):
//                  40 KB of it is a copy of the source pixels of one tile.
//   Hosts with small stacks (musl's 128 KiB threads, fibers, coroutines) set
//   the environment variable BXPICBUF_STACK=small (exactly "small", read at
//   the first call): resampling then reads its source directly and every
//   call stays within 18 KB. The build option BXPICBUF_TILE_COPY_BYTES makes
//   the copy smaller (0: none). The bytes written are the same in every mode;
//   only those Gray8 calls take longer. The library is built with stack
//   probes (-fstack-clash-protection on Linux; Windows probes large frames
//   anyway), so a stack that is still too small faults on its guard page
//   instead of being overrun.
#ifndef BXPICBUFAPI_H
#define BXPICBUFAPI_H

#include <cstddef>

#if defined(_WIN32)
#  if defined(BXPICBUF_STATIC)
#    define BXPICBUF_API
#  elif defined(BXPICBUF_BUILDING)
#    define BXPICBUF_API __declspec(dllexport)
#  else
#    define BXPICBUF_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define BXPICBUF_API __attribute__((visibility("default")))
#else
#  define BXPICBUF_API
#endif

static_assert(sizeof(int) == 4, "bxpicbuf needs a 32-bit int");
static_assert(sizeof(void*) == 8, "bxpicbuf is built for 64-bit targets");

// One picture: a pixel pointer and six counts. Field order and widths are the
// binary interface shared with the host.
struct SBxPicBuf
{
    unsigned char* pData;  // first byte of pixel (0, 0); null when cleared
    int nSize;             // bytes in the pixel block (a sub-picture: the parent's)
    int nStride;           // bytes from one row to the next
    int nWidth;            // pixels per row
    int nHeight;           // rows
    int nComp;             // components per pixel
    unsigned int nBpc;     // bits per component
};

// Rectangle of pixels: columns left..right-1, rows top..bottom-1.
template <class T>
class CBxRect
{
public:
    T left, top, right, bottom;

    CBxRect() = default;
    constexpr CBxRect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    constexpr T Width() const { return right - left; }
    constexpr T Height() const { return bottom - top; }
};

template <class T>
class CBxPoint
{
public:
    T x, y;

    CBxPoint() = default;
    constexpr CBxPoint(T px, T py) : x(px), y(py) {}
};

template <class T>
class CBxSize
{
public:
    T cx, cy;

    CBxSize() = default;
    constexpr CBxSize(T w, T h) : cx(w), cy(h) {}
};

// A colour. Written into a three-byte pixel as b, g, r (bytes 0, 1, 2); a
// one-byte pixel receives the largest of the three.
struct CBxColor
{
    unsigned char r, g, b;

    CBxColor() = default;
    constexpr CBxColor(unsigned char red, unsigned char green, unsigned char blue)
        : r(red), g(green), b(blue) {}
};

// Similarity map from destination pixel indices to continuous source
// coordinates. Source pixel (k, l) covers [k, k+1) x [l, l+1). Destination
// pixel (i, j) samples x = dX0 + i*dCos - j*dSin, y = dY0 + j*dCos + i*dSin.
class CBxPicMap
{
public:
    double dX0;   // source x of destination pixel (0, 0)
    double dY0;   // source y of destination pixel (0, 0)
    double dCos;  // cos(angle) / scale
    double dSin;  // sin(angle) / scale

    // The identity: destination pixel (i, j) samples the centre of source pixel (i, j).
    BXPICBUF_API CBxPicMap();
    // Same as Compute with these arguments.
    BXPICBUF_API CBxPicMap(double dDstX, double dDstY, double dSrcX, double dSrcY, double dAngle, double dScale);
    CBxPicMap(const CBxPicMap&) = default;
    CBxPicMap& operator=(const CBxPicMap&) = default;

    // Builds the map that shows source point (dSrcX, dSrcY) at destination
    // pixel (dDstX, dDstY), turned by dAngle degrees and enlarged by dScale.
    // To turn about the centres of a W x H source and a Wd x Hd destination,
    // pass ((Wd - 1) / 2, (Hd - 1) / 2) and (W / 2, H / 2).
    BXPICBUF_API void Compute(double dDstX, double dDstY, double dSrcX, double dSrcY,
                              double dAngle, double dScale);
    // Source position of destination pixel (nDstX, nDstY); null outputs are skipped.
    BXPICBUF_API void MapPointDstToSrc(double* pdSrcX, double* pdSrcY, int nDstX, int nDstY) const;
    // Destination pixel whose sample position is (dSrcX, dSrcY), rounded by
    // adding 0.5 and truncating. When the quotient is NaN the result is 0;
    // beyond the int range it saturates to INT_MIN or INT_MAX.
    BXPICBUF_API void MapPointSrcToDst(int* pnDstX, int* pnDstY, double dSrcX, double dSrcY) const;
};

// Where a picture lies in a larger one: the picture holds the larger one's
// pixels from column nX and row nY on; the larger one is nWidth x nHeight.
// Lets a call work on a piece of a picture too large to be held whole
// (sides up to 2^31 - 1, any number of bytes in all).
struct SBxPicWindow
{
    int nX, nY;           // the picture's pixel (0, 0) in the larger one
    int nWidth, nHeight;  // the larger one's size
};

// Interpolation kind for Transform. Any other value makes Transform do nothing.
enum EBxInterpolation : int
{
    eBxConstant = 0,  // nearest neighbour
    eBxBilinear = 1,
    eBxBicubic = 2
};

class CBxPicBufAPI
{
public:
    // ---- Picture storage ------------------------------------------------
    // Clears the record (pData null, counts 0) without releasing anything.
    BXPICBUF_API static void Init(SBxPicBuf& pic);
    // Gives pic the model's geometry; obtains a new block only when nSize
    // differs; no block for a model whose rows pass its nSize (MEMORY).
    BXPICBUF_API static void ReinitHeap(SBxPicBuf& pic, const SBxPicBuf& model);
    // Releases pic's block and obtains a new one of the given size and format.
    BXPICBUF_API static void ReinitHeap(SBxPicBuf& pic, int nWidth, int nHeight, int nComp, int nBpc);
    // Releases pic's block (when pData is not null) and clears the record.
    BXPICBUF_API static void DoneHeap(SBxPicBuf& pic);
    // Makes sub describe rect of parent's pixels (Gray8, Rgb8, Gray64 parents).
    BXPICBUF_API static void SubPic(SBxPicBuf& sub, const SBxPicBuf& parent, const CBxRect<int>& rect);

    // ---- Fills and copies -----------------------------------------------
    BXPICBUF_API static void Zero(SBxPicBuf& pic);
    BXPICBUF_API static void SetConst(SBxPicBuf& pic, unsigned char value);
    BXPICBUF_API static void Zero(SBxPicBuf& pic, const CBxRect<int>& rect);
    BXPICBUF_API static void SetConst(SBxPicBuf& pic, const CBxRect<int>& rect, unsigned char value);
    // Copies the first min(nSize) bytes of src's block into dst's block.
    BXPICBUF_API static void Copy(SBxPicBuf& dst, const SBxPicBuf& src);
    // Copies rect of src to the top-left corner of dst.
    BXPICBUF_API static void Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect);
    // Copies the frame between outer and inner from src to the same place in dst.
    BXPICBUF_API static void Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& outer,
                                  const CBxRect<int>& inner);
    // Copies a block of size from src at ptSrc to dst at ptDst (src is only read).
    BXPICBUF_API static void CopyRect(SBxPicBuf& dst, SBxPicBuf& src, const CBxPoint<int>& ptDst,
                                      const CBxPoint<int>& ptSrc, const CBxSize<int>& size);
    // Moves a block within one picture (Gray8, Gray64), correct for any overlap.
    BXPICBUF_API static void Copy(SBxPicBuf& pic, const CBxPoint<int>& ptDst, const CBxPoint<int>& ptSrc,
                                  const CBxSize<int>& size);
    // dst = alpha * dst + (1 - alpha) * src inside rect (Gray8, Gray64).
    BXPICBUF_API static void TransparentCopy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect,
                                             double alpha);

    // ---- Geometric resampling (Gray8, Rgb8, Gray64; fast forms Gray8, Rgb8) ----
    BXPICBUF_API static void TransformConstant(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    BXPICBUF_API static void TransformConstantFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    BXPICBUF_API static void TransformBilinear(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    BXPICBUF_API static void TransformBilinearFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    BXPICBUF_API static void TransformBicubic(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    BXPICBUF_API static void TransformBicubicFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    // Resamples into rc of dst (cut to dst); map describes the whole destination.
    BXPICBUF_API static void Transform(SBxPicBuf& dst, CBxRect<int> rc, const SBxPicBuf& src,
                                       const CBxPicMap& map, EBxInterpolation eInterp, bool bFast);
    // Resamples into the frame between rcOuter and rcInner.
    BXPICBUF_API static void Transform(SBxPicBuf& dst, CBxRect<int> rcOuter, const CBxRect<int>& rcInner,
                                       const SBxPicBuf& src, const CBxPicMap& map, EBxInterpolation eInterp,
                                       bool bFast);

    // Pieces of one resampling too large to run as one call. A whole call is
    // Transform over all of a whole destination of dstSize from a whole
    // source of srcSize; the calls below compute a rectangle of it.
    // The rectangle of the whole source that the whole call reads for the
    // pixels of rcDst (cut to the destination): every tap of every written
    // pixel, cut to the source; an empty rectangle (0, 0, 0, 0) when those
    // pixels read nothing or the arguments are not a resampling's.
    BXPICBUF_API static CBxRect<int> TransformSourceRect(const CBxRect<int>& rcDst, const CBxSize<int>& dstSize,
                                                         const CBxSize<int>& srcSize, const CBxPicMap& map,
                                                         EBxInterpolation eInterp, bool bFast);
    // Writes into dst, which holds the rectangle of the whole destination
    // that dstAt gives, exactly the bytes that the whole call writes there,
    // reading src, which holds the rectangle of the whole source that srcAt
    // gives. Pixels that the whole call leaves alone are left alone. The
    // result is 1 and nothing is written when src does not hold all of
    // TransformSourceRect for dst's rectangle (nothing outside src is ever
    // read), when a rectangle passes its whole picture, or when the formats
    // differ or have no such kernel; 0 otherwise. As in Transform, a fast
    // call runs in double precision for Gray64 and for a whole source wider
    // or taller than 32768 pixels.
    BXPICBUF_API static char TransformWindow(SBxPicBuf& dst, const SBxPicWindow& dstAt, const SBxPicBuf& src,
                                             const SBxPicWindow& srcAt, const CBxPicMap& map,
                                             EBxInterpolation eInterp, bool bFast);

    // ---- Drawing (clipped to the picture; any coordinate is safe) ----------
    // Rectangles, marks and the wide line paint Rgb8 pictures; the thin line
    // and the spline paint Gray8 pictures. Other formats are left unchanged.
    BXPICBUF_API static void FillRect(SBxPicBuf& pic, const CBxRect<int>& rect, const CBxColor& color);
    BXPICBUF_API static void DrawRectBorder(SBxPicBuf& pic, const CBxRect<int>& rect, int nWidth,
                                            const CBxColor& color);
    BXPICBUF_API static void DrawRectPoint(SBxPicBuf& pic, int nX, int nY, int nHalfSize, int nBorder,
                                           const CBxColor& fill, const CBxColor& border);
    BXPICBUF_API static void DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, const CBxColor& color);
    BXPICBUF_API static void DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, int nWidth,
                                      const CBxColor& color);
    BXPICBUF_API static void DrawSplineSegment(SBxPicBuf& pic, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                                               const CBxPoint<int>& p2, const CBxPoint<int>& p3,
                                               const CBxColor& color);

    // ---- Pixel conversion and arithmetic --------------------------------
    // Results: 0 done, 1 refused (or, for ConvertBpcComp, no memory).
    BXPICBUF_API static void Plus(SBxPicBuf& acc, SBxPicBuf& addend);
    BXPICBUF_API static char ConvertBpcComp(SBxPicBuf& pic, unsigned int nBpc, unsigned int nComp);
    BXPICBUF_API static char ConvertRGBtoYUV(SBxPicBuf& dst, SBxPicBuf& src);
    BXPICBUF_API static char ConvertYUVtoRGB(SBxPicBuf& dst, SBxPicBuf& src);
    BXPICBUF_API static char ExtractComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src);
    BXPICBUF_API static char InsertComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src);
};

// The records are shared with the host byte for byte.
static_assert(sizeof(SBxPicBuf) == 32, "SBxPicBuf layout");
static_assert(offsetof(SBxPicBuf, pData) == 0 && offsetof(SBxPicBuf, nSize) == 8 &&
                  offsetof(SBxPicBuf, nStride) == 12 && offsetof(SBxPicBuf, nWidth) == 16 &&
                  offsetof(SBxPicBuf, nHeight) == 20 && offsetof(SBxPicBuf, nComp) == 24 &&
                  offsetof(SBxPicBuf, nBpc) == 28,
              "SBxPicBuf field offsets");
static_assert(sizeof(CBxRect<int>) == 16 && offsetof(CBxRect<int>, left) == 0 && offsetof(CBxRect<int>, top) == 4 &&
                  offsetof(CBxRect<int>, right) == 8 && offsetof(CBxRect<int>, bottom) == 12,
              "CBxRect layout");
static_assert(sizeof(CBxPoint<int>) == 8 && offsetof(CBxPoint<int>, y) == 4, "CBxPoint layout");
static_assert(sizeof(CBxSize<int>) == 8 && offsetof(CBxSize<int>, cy) == 4, "CBxSize layout");
static_assert(sizeof(CBxColor) == 3 && offsetof(CBxColor, r) == 0 && offsetof(CBxColor, g) == 1 &&
                  offsetof(CBxColor, b) == 2,
              "CBxColor layout");
static_assert(sizeof(CBxPicMap) == 32 && offsetof(CBxPicMap, dX0) == 0 && offsetof(CBxPicMap, dY0) == 8 &&
                  offsetof(CBxPicMap, dCos) == 16 && offsetof(CBxPicMap, dSin) == 24,
              "CBxPicMap layout");
static_assert(sizeof(SBxPicWindow) == 16 && offsetof(SBxPicWindow, nY) == 4 && offsetof(SBxPicWindow, nWidth) == 8 &&
                  offsetof(SBxPicWindow, nHeight) == 12,
              "SBxPicWindow layout");
static_assert(sizeof(EBxInterpolation) == 4, "EBxInterpolation is passed as a 32-bit int");

#endif  // BXPICBUFAPI_H
