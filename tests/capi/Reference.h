/* The C++ entry points for the C test: each ref_ function takes the C
 * records, turns them into the C++ records field by field (not by copying
 * bytes, so a field of the C header in the wrong place shows as a
 * difference), calls CBxPicBufAPI or CBxPicMap directly and writes changed
 * records back the same way. */
#ifndef BXPICBUF_TESTS_CAPI_REFERENCE_H
#define BXPICBUF_TESTS_CAPI_REFERENCE_H

#include "bxpicbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only writes *map, so the record may be uninitialised before the call. */
void ref_map_default(bxpicbuf_map* map);
/* Destination point first, then source point, angle and scale. */
void ref_map_six_values(bxpicbuf_map* map, double dst_x, double dst_y, double src_x, double src_y, double angle,
                        double scale);
/* Outputs come before inputs. Source coordinates are doubles, destination coordinates are
   integers. */
void ref_map_point_dst_to_src(const bxpicbuf_map* map, double* src_x, double* src_y, int dst_x, int dst_y);
void ref_map_point_src_to_dst(const bxpicbuf_map* map, int* dst_x, int* dst_y, double src_x, double src_y);

/* The fields are read before they are reset, so the record must have been filled with something. */
void ref_init(bxpicbuf_pic* pic);
void ref_reinit_heap_like(bxpicbuf_pic* pic, const bxpicbuf_pic* model);
void ref_reinit_heap(bxpicbuf_pic* pic, int width, int height, int comp, int bpc);
/* Sets the caller's record to a null block as well; sub-pictures of it must not be used
   afterwards. */
void ref_done_heap(bxpicbuf_pic* pic);
/* sub points into the parent's block, so it is not released on its own and is valid no longer than
   the parent's block. */
void ref_sub_pic(bxpicbuf_pic* sub, const bxpicbuf_pic* parent, const bxpicbuf_rect* rect);

void ref_zero(bxpicbuf_pic* pic);
/* value is a byte, repeated through the block whatever the sample depth. */
void ref_set_const(bxpicbuf_pic* pic, unsigned char value);
void ref_zero_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect);
void ref_set_const_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, unsigned char value);
void ref_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src);
void ref_copy_to_corner(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect);
void ref_copy_frame(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* outer,
                    const bxpicbuf_rect* inner);
/* src is not const because its record is written back along with dst. */
void ref_copy_rect(bxpicbuf_pic* dst, bxpicbuf_pic* src, const bxpicbuf_point* pt_dst, const bxpicbuf_point* pt_src,
                   const bxpicbuf_size* size);
/* One picture is both source and destination; the destination point comes first. */
void ref_copy_within(bxpicbuf_pic* pic, const bxpicbuf_point* pt_dst, const bxpicbuf_point* pt_src,
                     const bxpicbuf_size* size);
void ref_transparent_copy(bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_rect* rect, double alpha);

/* kernel: 0 constant, 1 bilinear, 2 bicubic; fast 0 or 1 (the six whole-picture kernels). */
void ref_transform_kernel(int kernel, int fast, bxpicbuf_pic* dst, const bxpicbuf_pic* src, const bxpicbuf_map* map);
/* interp uses the same numbers as kernel above, and any nonzero fast selects the fast variant. */
void ref_transform_rect(bxpicbuf_pic* dst, const bxpicbuf_rect* rc, const bxpicbuf_pic* src, const bxpicbuf_map* map,
                        int interp, int fast);
/* outer comes before inner, and both refer to dst. */
void ref_transform_frame(bxpicbuf_pic* dst, const bxpicbuf_rect* outer, const bxpicbuf_rect* inner,
                         const bxpicbuf_pic* src, const bxpicbuf_map* map, int interp, int fast);

void ref_fill_rect(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, const bxpicbuf_color* color);
void ref_draw_rect_border(bxpicbuf_pic* pic, const bxpicbuf_rect* rect, int width, const bxpicbuf_color* color);
/* The fill colour comes before the border colour. */
void ref_draw_rect_point(bxpicbuf_pic* pic, int x, int y, int half_size, int border, const bxpicbuf_color* fill,
                         const bxpicbuf_color* border_color);
void ref_draw_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, const bxpicbuf_color* color);
void ref_draw_wide_line(bxpicbuf_pic* pic, int x0, int y0, int x1, int y1, int width, const bxpicbuf_color* color);
void ref_draw_spline_segment(bxpicbuf_pic* pic, const bxpicbuf_point* p0, const bxpicbuf_point* p1,
                             const bxpicbuf_point* p2, const bxpicbuf_point* p3, const bxpicbuf_color* color);

/* acc receives the sum and may be the same record as addend. */
void ref_plus(bxpicbuf_pic* acc, bxpicbuf_pic* addend);
/* Works in place and may change the geometry in pic. */
char ref_convert_bpc_comp(bxpicbuf_pic* pic, unsigned int bpc, unsigned int comp);
/* Returns 0 on success and 1 if one of the pictures has a single component; the reverse conversion
   does the same. */
char ref_convert_rgb_to_yuv(bxpicbuf_pic* dst, bxpicbuf_pic* src);
char ref_convert_yuv_to_rgb(bxpicbuf_pic* dst, bxpicbuf_pic* src);
/* The test expects 0 for components 0 to 2 at depths 8, 16 and 32, and a nonzero value for
   component 3 or depth 12. */
char ref_extract_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src);
char ref_insert_component(bxpicbuf_pic* dst, unsigned int comp, bxpicbuf_pic* src);

#ifdef __cplusplus
}
#endif

#endif
