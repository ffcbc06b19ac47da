// The library's interface as a host declares it for itself, without the
// library's header: the records with the same fields in the same order, the
// geometry types as class templates, CBxPicMap and CBxPicBufAPI as classes
// whose members are declared and not defined. Hosts of either C++ ABI that
// were written this way must find every member in the library; the build
// derives the Microsoft-decorated export names from this file, and the
// declared-host tests are compiled against it.
//
// BX_COLOR_KIND picks the spelling of CBxColor, a plain record that hosts
// declare as either a struct or a class (the Microsoft decoration differs).
#ifndef BXPICBUF_HOST_DECLARATIONS_H
#define BXPICBUF_HOST_DECLARATIONS_H

#ifndef BX_COLOR_KIND
// The Microsoft decoration of a function encodes whether an argument type was declared struct or
// class, so the two spellings give different names for every member taking a CBxColor. A host that
// needs the class form defines the macro before including this header. The Itanium ABI has no such
// distinction.
#define BX_COLOR_KIND struct
#endif

// Host and library share this memory directly, so field order and widths are part of the
// interface.
struct SBxPicBuf
{
    unsigned char* pData;
    int nSize;
    // Counted in bytes from one row to the next: in Rgb8, pixel (548, 2) starts at pData + 2 *
    // nStride + 1644.
    int nStride;
    int nWidth;
    int nHeight;
    int nComp;
    unsigned int nBpc;
};

// Right and bottom are exclusive, so (548, 548, 3548, 3548) covers 3000 x 3000 pixels. The class
// keyword and the template form both enter the Microsoft names of functions taking one.
template <class T>
class CBxRect
{
public:
    T left, top, right, bottom;
};

template <class T>
class CBxPoint
{
public:
    T x, y;
};

template <class T>
class CBxSize
{
public:
    T cx, cy;
};

// Places a buffer within a larger picture: nX and nY are its offset, nWidth and nHeight the size
// of the whole picture, not of the buffer. A band of rows 13 to 26 of a 1024 x 1024 picture has
// the window {0, 13, 1024, 1024}.
struct SBxPicWindow
{
    int nX, nY;
    int nWidth, nHeight;
};

BX_COLOR_KIND CBxColor
{
public:
    unsigned char r, g, b;
};

class CBxPicMap
{
public:
    // Source position of destination pixel (0, 0), with source pixel centres at k + 0.5. The
    // source x of pixel (x, y) is dCos * x - dSin * y + dX0, and its y is dSin * x + dCos * y +
    // dY0.
    double dX0;
    double dY0;
    double dCos;
    double dSin;

    CBxPicMap();
    CBxPicMap(double dDstX, double dDstY, double dSrcX, double dSrcY, double dAngle, double dScale);
    // Defaulted here, so copying a map needs no symbol from the library and the class stays
    // trivially copyable.
    CBxPicMap(const CBxPicMap&) = default;
    CBxPicMap& operator=(const CBxPicMap&) = default;
    void Compute(double dDstX, double dDstY, double dSrcX, double dSrcY, double dAngle, double dScale);
    void MapPointDstToSrc(double* pdSrcX, double* pdSrcY, int nDstX, int nDstY) const;
    void MapPointSrcToDst(int* pnDstX, int* pnDstY, double dSrcX, double dSrcY) const;
};

// The enumerators cross the binary boundary as plain numbers; renumbering them would select
// another kernel without any link error.
enum EBxInterpolation
{
    eBxConstant = 0,
    eBxBilinear = 1,
    eBxBicubic = 2
};

class CBxPicBufAPI
{
public:
    static void Init(SBxPicBuf& pic);
    static void ReinitHeap(SBxPicBuf& pic, const SBxPicBuf& model);
    static void ReinitHeap(SBxPicBuf& pic, int nWidth, int nHeight, int nComp, int nBpc);
    static void DoneHeap(SBxPicBuf& pic);
    // The sub-picture refers to the parent's pixels, so painting into it changes the parent.
    static void SubPic(SBxPicBuf& sub, const SBxPicBuf& parent, const CBxRect<int>& rect);

    static void Zero(SBxPicBuf& pic);
    static void SetConst(SBxPicBuf& pic, unsigned char value);
    static void Zero(SBxPicBuf& pic, const CBxRect<int>& rect);
    static void SetConst(SBxPicBuf& pic, const CBxRect<int>& rect, unsigned char value);
    static void Copy(SBxPicBuf& dst, const SBxPicBuf& src);
    static void Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect);
    static void Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& outer, const CBxRect<int>& inner);
    static void CopyRect(SBxPicBuf& dst, SBxPicBuf& src, const CBxPoint<int>& ptDst, const CBxPoint<int>& ptSrc,
                         const CBxSize<int>& size);
    static void Copy(SBxPicBuf& pic, const CBxPoint<int>& ptDst, const CBxPoint<int>& ptSrc, const CBxSize<int>& size);
    static void TransparentCopy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect, double alpha);

    static void TransformConstant(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    static void TransformConstantFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    static void TransformBilinear(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    static void TransformBilinearFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    static void TransformBicubic(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    static void TransformBicubicFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
    // The rectangle is passed by value, so giving CBxRect its own copy constructor or destructor
    // would change the Itanium calling convention.
    static void Transform(SBxPicBuf& dst, CBxRect<int> rc, const SBxPicBuf& src, const CBxPicMap& map,
                          EBxInterpolation eInterp, bool bFast);
    static void Transform(SBxPicBuf& dst, CBxRect<int> rcOuter, const CBxRect<int>& rcInner, const SBxPicBuf& src,
                          const CBxPicMap& map, EBxInterpolation eInterp, bool bFast);
    static CBxRect<int> TransformSourceRect(const CBxRect<int>& rcDst, const CBxSize<int>& dstSize,
                                            const CBxSize<int>& srcSize, const CBxPicMap& map,
                                            EBxInterpolation eInterp, bool bFast);
    static char TransformWindow(SBxPicBuf& dst, const SBxPicWindow& dstAt, const SBxPicBuf& src,
                                const SBxPicWindow& srcAt, const CBxPicMap& map, EBxInterpolation eInterp,
                                bool bFast);

    static void FillRect(SBxPicBuf& pic, const CBxRect<int>& rect, const CBxColor& color);
    static void DrawRectBorder(SBxPicBuf& pic, const CBxRect<int>& rect, int nWidth, const CBxColor& color);
    // The square spans 2 * nHalfSize - 1 pixels and the border lies outside it: half-size 6 with
    // border 2 gives 11 x 11 inside 15 x 15.
    static void DrawRectPoint(SBxPicBuf& pic, int nX, int nY, int nHalfSize, int nBorder, const CBxColor& fill,
                              const CBxColor& border);
    static void DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, const CBxColor& color);
    static void DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, int nWidth, const CBxColor& color);
    static void DrawSplineSegment(SBxPicBuf& pic, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                                  const CBxPoint<int>& p2, const CBxPoint<int>& p3, const CBxColor& color);

    static void Plus(SBxPicBuf& acc, SBxPicBuf& addend);
    // Depth comes before component count, the reverse of ReinitHeap, and the compiler cannot catch
    // a swap. The char return type is part of the Microsoft name, so bool would not link there.
    static char ConvertBpcComp(SBxPicBuf& pic, unsigned int nBpc, unsigned int nComp);
    static char ConvertRGBtoYUV(SBxPicBuf& dst, SBxPicBuf& src);
    static char ConvertYUVtoRGB(SBxPicBuf& dst, SBxPicBuf& src);
    static char ExtractComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src);
    static char InsertComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src);
};

// With 8-byte pointers SBxPicBuf is 8 + 6 * 4 = 32 bytes; a 32-bit build gives 28 and stops here.
// Only sizes are checked, so two exchanged int fields would still pass.
static_assert(sizeof(SBxPicBuf) == 32 && sizeof(CBxRect<int>) == 16 && sizeof(CBxPoint<int>) == 8 &&
                  sizeof(CBxSize<int>) == 8 && sizeof(CBxColor) == 3 && sizeof(CBxPicMap) == 32,
              "the records as the library lays them out");

#endif
