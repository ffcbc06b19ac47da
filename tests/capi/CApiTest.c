/* Every function of bxpicbuf.h, called from C on small pictures and compared
 * byte for byte with the C++ entry point on a copy of the same pictures
 * (Reference.cpp). Compiled as C99: a C host needs nothing else. */
#include "bxpicbuf.h"
#include "Reference.h"

#include <stdio.h>
#include <string.h>

/* The comparing tests give a bxpicbuf_ call one copy of a picture and the matching ref_ call an
   identical copy, then pass the comparison to CHECK, which counts it here. A failed check is
   printed and counted but stops nothing, so later checks still run, and main turns the failure
   count into the exit status. All random pictures draw on one seeded byte sequence, so runs repeat
   exactly, but adding or reordering a Make call changes the contents of the pictures made after
   it. */
static int g_passed;
static int g_failed;

static void Check(int ok, const char* what, int line)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        printf("FAILED line %d: %s\n", line, what);
    }
}
/* A macro, so that __LINE__ and the printed text are those of the calling check. The condition is
   evaluated once, since the text form does not run it; conditions may therefore contain calls with
   effects, such as the in-place conversions. */
#define CHECK(cond) Check((cond) != 0, #cond, __LINE__)

/* ---- pictures --------------------------------------------------------- */

static unsigned int g_seed = 12345u;
/* A linear congruential generator that relies on unsigned arithmetic wrapping. The result is taken
   from bits 16 to 23 because the low bits are poor: with an odd factor and an odd increment the
   lowest bit just alternates between 0 and 1. */
static unsigned char NextByte(void)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (unsigned char)(g_seed >> 16);
}

/* A picture from the library, every byte of its block random. */
static bxpicbuf_pic Make(int width, int height, int comp, int bpc)
{
    /* The record is uninitialised here, and reinit_heap replaces a block that the record already
       holds, so init has to come first. The caller owns the returned block and releases it with
       bxpicbuf_done_heap. */
    bxpicbuf_pic pic;
    int i;
    bxpicbuf_init(&pic);
    bxpicbuf_reinit_heap(&pic, width, height, comp, bpc);
    /* Without a block nSize may still hold the requested count, so the pointer is tested as well
       as the size. */
    for (i = 0; pic.pData != NULL && i < pic.nSize; ++i)
        pic.pData[i] = NextByte();
    return pic;
}

/* Doubles that are all finite (random bytes would give NaNs and infinities). */
static bxpicbuf_pic MakeDoubles(int width, int height)
{
    bxpicbuf_pic pic = Make(width, height, 1, 64);
    int i;
    for (i = 0; i < width * height; ++i) {
        /* A byte of 0 gives -10, 70 gives 0 and 255 gives about 26.4, so both signs and fractions
           occur. */
        const double v = (double)NextByte() / 7.0 - 10.0;
        /* Copied as bytes, so the block needs no cast to double*. Rows have no padding in this
           format, so one running index reaches all samples. */
        memcpy(pic.pData + 8 * i, &v, sizeof v);
    }
    return pic;
}

/* Takes whole pictures that have a block. A record from sub_pic keeps its parent's nSize while its
   pData points further in, so copying nSize bytes from it would run past the parent's block. */
static bxpicbuf_pic Clone(const bxpicbuf_pic* src)
{
    bxpicbuf_pic pic;
    bxpicbuf_init(&pic);
    bxpicbuf_reinit_heap_like(&pic, src);
    memcpy(pic.pData, src->pData, (size_t)src->nSize);
    return pic;
}

/* Same geometry and the same bytes in the whole block. */
static int Same(const bxpicbuf_pic* a, const bxpicbuf_pic* b)
{
    /* The block addresses are left out, as the two pictures own separate blocks. The sizes are
       compared before memcmp runs, so one length fits both; a size of 0 needs no block, while a
       missing block with a nonzero size counts as different. */
    return a->nSize == b->nSize && a->nStride == b->nStride && a->nWidth == b->nWidth && a->nHeight == b->nHeight &&
           a->nComp == b->nComp && a->nBpc == b->nBpc &&
           (a->nSize == 0 || (a->pData != NULL && b->pData != NULL && memcmp(a->pData, b->pData, (size_t)a->nSize) == 0));
}

/* Unlike Same, this compares the block address and never reads the bytes. It suits records that
   should point into the same block, or that should both be empty. */
static int SameRecord(const bxpicbuf_pic* a, const bxpicbuf_pic* b)
{
    return a->pData == b->pData && a->nSize == b->nSize && a->nStride == b->nStride && a->nWidth == b->nWidth &&
           a->nHeight == b->nHeight && a->nComp == b->nComp && a->nBpc == b->nBpc;
}

/* Right and bottom are exclusive: Rect(1, 2, 4, 5) is 3 wide and 3 high. */
static bxpicbuf_rect Rect(int l, int t, int r, int b)
{
    bxpicbuf_rect rc;
    rc.left = l;
    rc.top = t;
    rc.right = r;
    rc.bottom = b;
    return rc;
}

static bxpicbuf_point Point(int x, int y)
{
    bxpicbuf_point p;
    p.x = x;
    p.y = y;
    return p;
}

static bxpicbuf_color Color(unsigned char r, unsigned char g, unsigned char b)
{
    bxpicbuf_color c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

/* The formats most operations take: Gray8, Rgb8, Gray64. */
static bxpicbuf_pic MakeFormat(int format, int width, int height)
{
    /* Format 0 has one 8-bit component, 1 has three, and 2 holds doubles. Loops over formats
       depend on this numbering. */
    if (format == 2)
        return MakeDoubles(width, height);
    return Make(width, height, format == 1 ? 3 : 1, 8);
}

/* ---- the tests -------------------------------------------------------- */

static void TestRecords(void)
{
    /* With 8-byte pointers, the pointer and six 4-byte counts make 32 bytes; a build with 4-byte
       pointers would not meet this. */
    CHECK(sizeof(bxpicbuf_pic) == 32);
    CHECK(sizeof(bxpicbuf_rect) == 16);
    CHECK(sizeof(bxpicbuf_point) == 8 && sizeof(bxpicbuf_size) == 8);
    CHECK(sizeof(bxpicbuf_color) == 3);
    CHECK(sizeof(bxpicbuf_map) == 32);
}

static void TestMap(void)
{
    static const double cases[][6] = {
        {3.5, 2.5, 4.0, 3.0, 30.0, 1.5},
        {0.0, 0.0, 0.0, 0.0, 90.0, 1.0},
        {-7.25, 1e6, 3.0, -2.0, -725.5, 0.001},
        {1.0, 2.0, 3.0, 4.0, 5.0, 0.0},
    };
    bxpicbuf_map a, b;
    size_t i;
    bxpicbuf_map_identity(&a);
    ref_map_default(&b);
    CHECK(memcmp(&a, &b, sizeof a) == 0);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const double* c = cases[i];
        double x1, y1, x2, y2;
        int i1, j1, i2, j2;
        bxpicbuf_map_compute(&a, c[0], c[1], c[2], c[3], c[4], c[5]);
        ref_map_six_values(&b, c[0], c[1], c[2], c[3], c[4], c[5]);
        CHECK(memcmp(&a, &b, sizeof a) == 0);
        bxpicbuf_map_point_dst_to_src(&a, &x1, &y1, 17, -3);
        ref_map_point_dst_to_src(&b, &x2, &y2, 17, -3);
        /* Compared by bits because == would accept 0.0 for -0.0 and would reject two identical
           NaNs. */
        CHECK(memcmp(&x1, &x2, sizeof x1) == 0 && memcmp(&y1, &y2, sizeof y1) == 0);
        bxpicbuf_map_point_src_to_dst(&a, &i1, &j1, 12.75, -4.5);
        ref_map_point_src_to_dst(&b, &i2, &j2, 12.75, -4.5);
        CHECK(i1 == i2 && j1 == j2);
    }
    /* Null outputs are skipped. */
    {
        double x = 0.0;
        int j = 0;
        bxpicbuf_map_point_dst_to_src(&a, &x, NULL, 1, 1);
        bxpicbuf_map_point_dst_to_src(&a, NULL, NULL, 1, 1);
        bxpicbuf_map_point_src_to_dst(&a, NULL, &j, 1.0, 1.0);
        bxpicbuf_map_point_src_to_dst(&a, NULL, NULL, 1.0, 1.0);
        /* There is no value to compare; reaching this line is the result. */
        CHECK(1);
    }
}

static void TestStorage(void)
{
    bxpicbuf_pic a, b, sub1, sub2;
    bxpicbuf_rect rc = Rect(1, 2, 4, 5);
    /* Filled with junk so that a field left untouched by init would show. The junk pointer also
       means that init must not try to release what it finds. */
    memset(&a, 0x5A, sizeof a);
    memset(&b, 0x5A, sizeof b);
    bxpicbuf_init(&a);
    ref_init(&b);
    CHECK(SameRecord(&a, &b) && a.pData == NULL && a.nSize == 0 && a.nBpc == 0);

    bxpicbuf_reinit_heap(&a, 7, 6, 3, 8);
    ref_reinit_heap(&b, 7, 6, 3, 8);
    /* A row of 7 pixels with 3 components of 8 bits takes 21 bytes, and 6 rows take 126. */
    CHECK(a.pData != NULL && b.pData != NULL && a.nStride == 21 && a.nSize == 126);
    /* SameRecord would fail here, since each record owns a block of its own. The bytes are not
       compared because nothing has filled them yet. */
    CHECK(a.nSize == b.nSize && a.nStride == b.nStride && a.nWidth == b.nWidth && a.nComp == b.nComp);

    /* A model of another size gives a new block of the model's geometry. */
    {
        bxpicbuf_pic model = Make(5, 4, 1, 16), c, d;
        bxpicbuf_init(&c);
        bxpicbuf_init(&d);
        bxpicbuf_reinit_heap_like(&c, &model);
        ref_reinit_heap_like(&d, &model);
        /* 5 samples of 16 bits make a 10-byte row, and 4 rows make 40 bytes. */
        CHECK(c.pData != NULL && d.pData != NULL && c.nSize == 40 && c.nStride == d.nStride && c.nBpc == 16);
        /* The record as its own model keeps its block. */
        {
            unsigned char* block = c.pData;
            /* Equal sizes keep the block. Releasing it first would destroy the model too, as both
               arguments are the same record. */
            bxpicbuf_reinit_heap_like(&c, &c);
            CHECK(c.pData == block);
        }
        bxpicbuf_done_heap(&c);
        ref_done_heap(&d);
        CHECK(SameRecord(&c, &d) && c.pData == NULL);
        bxpicbuf_done_heap(&model);
    }

    bxpicbuf_init(&sub1);
    bxpicbuf_init(&sub2);
    /* Both views are cut from a, not one from a and one from b, so that their addresses can be
       compared. They own no block, so they are not released and are of no use once a is. */
    bxpicbuf_sub_pic(&sub1, &a, &rc);
    ref_sub_pic(&sub2, &a, &rc);
    /* Two rows of 21 bytes plus one pixel of 3 bytes put the first pixel 45 bytes into the block. */
    CHECK(SameRecord(&sub1, &sub2) && sub1.pData == a.pData + 2 * 21 + 3 && sub1.nWidth == 3);

    /* A failed request: null block, the counts of the request. */
    bxpicbuf_reinit_heap(&b, 1 << 20, 1 << 20, 3, 8);
    /* The request is for 3 * 2^40 bytes, far beyond a 32-bit size. The block that b held before
       was given up by the same call, so clearing the record afterwards loses nothing. */
    CHECK(b.pData == NULL && b.nWidth == 1 << 20);
    bxpicbuf_init(&b);
    bxpicbuf_done_heap(&a);
}

static void TestFillsAndCopies(void)
{
    int format;
    for (format = 0; format < 3; ++format) {
        /* Both copies go through the same operations in the same order, so a difference made by
           one step can also fail later checks until a whole-picture fill or copy overwrites it.
           Look at the first failure. */
        bxpicbuf_pic a = MakeFormat(format, 9, 7), b = Clone(&a);
        bxpicbuf_pic src = MakeFormat(format, 9, 7);
        bxpicbuf_rect rc = Rect(2, 1, 7, 5), inner = Rect(3, 2, 5, 4);
        bxpicbuf_point pd = Point(4, 3), ps = Point(1, 0);
        bxpicbuf_size sz;
        sz.cx = 4;
        sz.cy = 3;

        bxpicbuf_zero_rect(&a, &rc);
        ref_zero_rect(&b, &rc);
        CHECK(Same(&a, &b));
        bxpicbuf_set_const_rect(&a, &inner, 0x3C);
        ref_set_const_rect(&b, &inner, 0x3C);
        CHECK(Same(&a, &b));
        bxpicbuf_copy_to_corner(&a, &src, &rc);
        ref_copy_to_corner(&b, &src, &rc);
        CHECK(Same(&a, &b));
        bxpicbuf_copy_frame(&a, &src, &rc, &inner);
        ref_copy_frame(&b, &src, &rc, &inner);
        CHECK(Same(&a, &b));
        bxpicbuf_copy_rect(&a, &src, &pd, &ps, &sz);
        ref_copy_rect(&b, &src, &pd, &ps, &sz);
        CHECK(Same(&a, &b));
        bxpicbuf_copy_within(&a, &ps, &pd, &sz); /* overlapping move */
        ref_copy_within(&b, &ps, &pd, &sz);
        CHECK(Same(&a, &b));
        /* 0.375 is none of 0.25, 0.5 and 0.75, the alphas with blend rules of their own for
           doubles. */
        bxpicbuf_transparent_copy(&a, &src, &rc, 0.375);
        ref_transparent_copy(&b, &src, &rc, 0.375);
        CHECK(Same(&a, &b));
        bxpicbuf_set_const(&a, 0x81);
        ref_set_const(&b, 0x81);
        /* The last byte is also checked against a fixed value, so agreement between the two sides
           is not the only evidence. In the double format it shows that the fill works on bytes,
           not on samples. */
        CHECK(Same(&a, &b) && a.pData[a.nSize - 1] == 0x81);
        bxpicbuf_copy(&a, &src);
        ref_copy(&b, &src);
        CHECK(Same(&a, &b) && Same(&a, &src));
        bxpicbuf_zero(&a);
        ref_zero(&b);
        CHECK(Same(&a, &b) && a.pData[0] == 0);

        bxpicbuf_done_heap(&a);
        bxpicbuf_done_heap(&b);
        bxpicbuf_done_heap(&src);
    }
}

static void TestTransforms(void)
{
    typedef void (*Kernel)(bxpicbuf_pic*, const bxpicbuf_pic*, const bxpicbuf_map*);
    /* Indexed by kernel, then by fast. The order has to match the numbers that
       ref_transform_kernel takes, or different kernels would be compared. */
    static const Kernel kernels[3][2] = {
        {bxpicbuf_transform_constant, bxpicbuf_transform_constant_fast},
        {bxpicbuf_transform_bilinear, bxpicbuf_transform_bilinear_fast},
        {bxpicbuf_transform_bicubic, bxpicbuf_transform_bicubic_fast},
    };
    /* The first two numbers of a row are the last two arguments of map_compute; the third is added
       to 8.5, so the second row passes 9.5. */
    static const double maps[][3] = {{17.0, 1.3, 0}, {-48.5, 0.7, 1}, {0.0, 1.0, 0}};
    int format, kernel, fast;
    size_t m;
    for (format = 0; format < 3; ++format) {
        bxpicbuf_pic src = MakeFormat(format, 23, 17);
        for (m = 0; m < sizeof maps / sizeof maps[0]; ++m) {
            bxpicbuf_map map;
            bxpicbuf_map_compute(&map, 9.5, 7.0, 11.5, 8.5 + maps[m][2], maps[m][0], maps[m][1]);
            for (kernel = 0; kernel < 3; ++kernel) {
                for (fast = 0; fast < 2; ++fast) {
                    /* c and d keep the random starting bytes for the frame call, while a and b are
                       transformed twice. Pixels that the frame call leaves alone are thus compared
                       as well. */
                    bxpicbuf_pic a = MakeFormat(format, 20, 15), b = Clone(&a), c = Clone(&a), d = Clone(&a);
                    bxpicbuf_rect outer = Rect(1, 2, 19, 13), inner = Rect(4, 5, 12, 9);
                    kernels[kernel][fast](&a, &src, &map);
                    ref_transform_kernel(kernel, fast, &b, &src, &map);
                    CHECK(Same(&a, &b));
                    bxpicbuf_transform_rect(&a, &outer, &src, &map, kernel, fast);
                    ref_transform_rect(&b, &outer, &src, &map, kernel, fast);
                    CHECK(Same(&a, &b));
                    bxpicbuf_transform_frame(&c, &outer, &inner, &src, &map, kernel, fast);
                    ref_transform_frame(&d, &outer, &inner, &src, &map, kernel, fast);
                    CHECK(Same(&c, &d));
                    bxpicbuf_done_heap(&a);
                    bxpicbuf_done_heap(&b);
                    bxpicbuf_done_heap(&c);
                    bxpicbuf_done_heap(&d);
                }
            }
        }
        bxpicbuf_done_heap(&src);
    }
}

/* The whole call put together from four window calls, one per quarter of
 * the destination, each reading only the window that the source-rectangle
 * call gives. */
static void TestWindows(void)
{
    int format, kernel, fast;
    for (format = 0; format < 3; ++format) {
        bxpicbuf_pic src = MakeFormat(format, 23, 17);
        bxpicbuf_map map;
        bxpicbuf_map_compute(&map, 9.5, 7.0, 11.5, 8.5, 21.0, 1.2);
        for (kernel = 0; kernel < 3; ++kernel) {
            for (fast = 0; fast < 2; ++fast) {
                const bxpicbuf_size dstSize = {20, 15}, srcSize = {23, 17};
                /* The quarters tile the 20 x 15 destination without gaps or overlaps: 9 + 11
                   columns and 7 + 8 rows. */
                const bxpicbuf_rect quarters[4] = {{0, 0, 9, 7}, {9, 0, 20, 7}, {0, 7, 9, 15}, {9, 7, 20, 15}};
                /* Both start with the same bytes, so destination pixels that the transform does
                   not write still match at the end. */
                bxpicbuf_pic whole = MakeFormat(format, 20, 15), pieces = Clone(&whole);
                const bxpicbuf_rect all = Rect(0, 0, 20, 15);
                int q;
                bxpicbuf_transform_rect(&whole, &all, &src, &map, kernel, fast);
                for (q = 0; q < 4; ++q) {
                    bxpicbuf_rect need;
                    bxpicbuf_pic piece, window;
                    bxpicbuf_window dstAt, srcAt;
                    bxpicbuf_transform_source_rect(&need, &quarters[q], &dstSize, &srcSize, &map, kernel, fast);
                    CHECK(need.left < need.right && need.top < need.bottom);
                    bxpicbuf_init(&piece);
                    bxpicbuf_init(&window);
                    /* A view, not a copy: writing to piece fills its quarter of pieces directly. */
                    bxpicbuf_sub_pic(&piece, &pieces, &quarters[q]);
                    bxpicbuf_sub_pic(&window, &src, &need);
                    /* The window records give the position of a view within its full picture and
                       that picture's full size, because the map is expressed in full-picture
                       coordinates. */
                    dstAt.nX = quarters[q].left;
                    dstAt.nY = quarters[q].top;
                    dstAt.nWidth = 20;
                    dstAt.nHeight = 15;
                    srcAt.nX = need.left;
                    srcAt.nY = need.top;
                    srcAt.nWidth = 23;
                    srcAt.nHeight = 17;
                    CHECK(bxpicbuf_transform_window(&piece, &dstAt, &window, &srcAt, &map, kernel, fast) == 0);
                    /* The window one pixel narrower: refused. */
                    ++srcAt.nX;
                    /* Origin, width and pointer move together, so the view loses its left column
                       and keeps its right edge. The call is refused only if the source rectangle
                       had no spare column on the left. */
                    --window.nWidth;
                    /* One pixel is 8 bytes for doubles, otherwise one byte per component. */
                    window.pData += (window.nBpc == 64 ? 8 : window.nComp);
                    CHECK(bxpicbuf_transform_window(&piece, &dstAt, &window, &srcAt, &map, kernel, fast) == 1);
                }
                /* Runs after the refused calls too, so wrong pixels written by one of them would
                   show here. */
                CHECK(Same(&whole, &pieces));
                bxpicbuf_done_heap(&whole);
                bxpicbuf_done_heap(&pieces);
            }
        }
        bxpicbuf_done_heap(&src);
    }
}

static void TestDrawing(void)
{
    bxpicbuf_pic rgb = Make(16, 12, 3, 8), rgb2 = Clone(&rgb);
    bxpicbuf_pic gray = Make(16, 12, 1, 8), gray2 = Clone(&gray);
    bxpicbuf_color c1 = Color(200, 30, 90), c2 = Color(5, 250, 17);
    /* The width of wild is 4000000000, more than a 32-bit int holds, so it has to be clipped to
       the picture before right - left is computed. */
    bxpicbuf_rect rc = Rect(3, 2, 11, 9), wild = Rect(-2000000000, 5, 2000000000, 7);
    /* p0 and p3 lie outside the 16 x 12 picture, so the curve has to be clipped. */
    bxpicbuf_point p0 = Point(-3, 11), p1 = Point(2, 1), p2 = Point(13, 10), p3 = Point(40, -5);

    bxpicbuf_fill_rect(&rgb, &rc, &c1);
    ref_fill_rect(&rgb2, &rc, &c1);
    CHECK(Same(&rgb, &rgb2));
    bxpicbuf_fill_rect(&rgb, &wild, &c2);
    ref_fill_rect(&rgb2, &wild, &c2);
    CHECK(Same(&rgb, &rgb2));
    bxpicbuf_draw_rect_border(&rgb, &rc, 2, &c2);
    ref_draw_rect_border(&rgb2, &rc, 2, &c2);
    CHECK(Same(&rgb, &rgb2));
    bxpicbuf_draw_rect_point(&rgb, 8, 6, 3, 1, &c1, &c2);
    ref_draw_rect_point(&rgb2, 8, 6, 3, 1, &c1, &c2);
    CHECK(Same(&rgb, &rgb2));
    bxpicbuf_draw_wide_line(&rgb, -5, 0, 20, 11, 3, &c1);
    ref_draw_wide_line(&rgb2, -5, 0, 20, 11, 3, &c1);
    CHECK(Same(&rgb, &rgb2));

    bxpicbuf_draw_line(&gray, 0, 11, 15, 0, &c1);
    ref_draw_line(&gray2, 0, 11, 15, 0, &c1);
    /* Index 176 is the line's starting pixel, column 0 of row 11. Its value of 200 is the red part
       of c1, which is what a one-component picture receives. */
    CHECK(Same(&gray, &gray2) && gray.pData[11 * 16] == 200);
    bxpicbuf_draw_spline_segment(&gray, &p0, &p1, &p2, &p3, &c2);
    ref_draw_spline_segment(&gray2, &p0, &p1, &p2, &p3, &c2);
    CHECK(Same(&gray, &gray2));

    bxpicbuf_done_heap(&rgb);
    bxpicbuf_done_heap(&rgb2);
    bxpicbuf_done_heap(&gray);
    bxpicbuf_done_heap(&gray2);
}

static void TestPlus(void)
{
    int format;
    /* The step of 2 visits the two gray formats, 0 and 2, and skips the three-component one. */
    for (format = 0; format < 3; format += 2) {
        bxpicbuf_pic a = MakeFormat(format, 7, 5), b = Clone(&a), addend = MakeFormat(format, 7, 5);
        bxpicbuf_plus(&a, &addend);
        ref_plus(&b, &addend);
        CHECK(Same(&a, &b));
        /* Destination and addend share one block here, so a sample must be read before it is
           overwritten. */
        bxpicbuf_plus(&a, &a);
        ref_plus(&b, &b);
        CHECK(Same(&a, &b));
        bxpicbuf_done_heap(&a);
        bxpicbuf_done_heap(&b);
        bxpicbuf_done_heap(&addend);
    }
}

static void TestConvertBpcComp(void)
{
    /* from bpc, from comp, to bpc, to comp: supported, refused and out-of-table requests. */
    static const unsigned int cases[][4] = {
        {8, 3, 8, 1},   {8, 1, 8, 3},  {8, 1, 16, 1}, {8, 3, 12, 3}, {16, 3, 8, 1}, {12, 1, 16, 3},
        {16, 1, 10, 1}, {32, 3, 32, 1}, {64, 1, 64, 1}, {8, 3, 8, 2},  {32, 1, 8, 1}, {64, 1, 32, 1},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* The table lists bits before components, but Make takes components first, hence the
           swapped indexes. */
        bxpicbuf_pic a = Make(6, 5, (int)cases[i][1], (int)cases[i][0]), b = Clone(&a);
        const char ra = bxpicbuf_convert_bpc_comp(&a, cases[i][2], cases[i][3]);
        const char rb = ref_convert_bpc_comp(&b, cases[i][2], cases[i][3]);
        /* Compared for refused requests as well, so a refusal must return the same code and leave
           the same picture on both sides. */
        CHECK(ra == rb && Same(&a, &b));
        bxpicbuf_done_heap(&a);
        bxpicbuf_done_heap(&b);
    }
}

static void TestColourSpace(void)
{
    static const int depths[] = {8, 16, 12};
    size_t i;
    for (i = 0; i < sizeof depths / sizeof depths[0]; ++i) {
        bxpicbuf_pic src = Make(7, 4, 3, depths[i]);
        bxpicbuf_pic a = Make(7, 4, 3, depths[i]), b = Clone(&a), gray = Make(7, 4, 1, depths[i]);
        CHECK(bxpicbuf_convert_rgb_to_yuv(&a, &src) == 0);
        CHECK(ref_convert_rgb_to_yuv(&b, &src) == 0);
        CHECK(Same(&a, &b));
        CHECK(bxpicbuf_convert_yuv_to_rgb(&a, &a) == 0); /* in place */
        CHECK(ref_convert_yuv_to_rgb(&b, &b) == 0);
        CHECK(Same(&a, &b));
        /* 0 means converted and 1 refused. One component is not enough as destination here, nor as
           source in the next check. */
        CHECK(bxpicbuf_convert_rgb_to_yuv(&gray, &src) == 1 && ref_convert_rgb_to_yuv(&gray, &src) == 1);
        CHECK(bxpicbuf_convert_yuv_to_rgb(&a, &gray) == 1 && ref_convert_yuv_to_rgb(&a, &gray) == 1);
        /* b took no part in the refused calls, so equality shows that they left a unchanged. */
        CHECK(Same(&a, &b));
        bxpicbuf_done_heap(&src);
        bxpicbuf_done_heap(&a);
        bxpicbuf_done_heap(&b);
        bxpicbuf_done_heap(&gray);
    }
}

static void TestPlanes(void)
{
    static const int depths[] = {8, 16, 32, 12};
    size_t i;
    unsigned int k;
    for (i = 0; i < sizeof depths / sizeof depths[0]; ++i) {
        bxpicbuf_pic rgb = Make(6, 5, 3, depths[i]), rgb2 = Clone(&rgb);
        bxpicbuf_pic p1 = Make(6, 5, 1, depths[i]), p2 = Clone(&p1), other = Make(6, 5, 1, depths[i]);
        /* Components run from 0 to 2; 3 is included to be refused. */
        for (k = 0; k < 4; ++k) {
            const char e1 = bxpicbuf_extract_component(&p1, k, &rgb);
            /* Both extractions read rgb, so they must come before the insertion below changes it. */
            const char e2 = ref_extract_component(&p2, k, &rgb);
            /* The insertion index runs one ahead: k = 2 tries the invalid index 3, and k = 3 wraps
               to 0. */
            const char i1 = bxpicbuf_insert_component(&rgb, (k + 1) % 4, &other);
            const char i2 = ref_insert_component(&rgb2, (k + 1) % 4, &other);
            CHECK(e1 == e2 && i1 == i2 && Same(&p1, &p2) && Same(&rgb, &rgb2));
            /* Fixes the expected outcome independently of the reference: 12-bit planes are
               refused, though the colour conversions accept that depth. */
            CHECK((e1 == 0) == (k < 3 && depths[i] != 12));
        }
        bxpicbuf_done_heap(&rgb);
        bxpicbuf_done_heap(&rgb2);
        bxpicbuf_done_heap(&p1);
        bxpicbuf_done_heap(&p2);
        bxpicbuf_done_heap(&other);
    }
}

int main(void)
{
    TestRecords();
    TestMap();
    TestStorage();
    TestFillsAndCopies();
    TestTransforms();
    TestWindows();
    TestDrawing();
    TestPlus();
    TestConvertBpcComp();
    TestColourSpace();
    TestPlanes();
    printf("capi: %d passed, %d failed\n", g_passed, g_failed);
    /* Reduced to 0 or 1, because a raw count such as 256 would read as success where exit statuses
       keep only 8 bits. */
    return g_failed == 0 ? 0 : 1;
}
