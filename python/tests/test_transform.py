"""transform and Map against the library's kernels called directly."""

import ctypes

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture
from reference import HeapPic, c, map_record, transform_whole

FORMATS = [((29, 37), np.uint8), ((29, 37, 3), np.uint8), ((29, 37), np.float64)]
CASES = [  # angle, scale, size, fill
    (0.0, 1.0, None, 0),
    (17.5, 1.3, (41, 23), 7),
    (-120.0, 0.45, (16, 30), 255),
    (90.0, 2.5, (37, 29), 0),
]


KERNELS = [(shape, dtype, interp, fast) for shape, dtype in FORMATS for interp in ("nearest", "bilinear", "bicubic")
           for fast in (False, True) if not (fast and dtype == np.float64)]  # no fast kernel for Gray64


@pytest.mark.parametrize("shape,dtype,interp,fast", KERNELS)
@pytest.mark.parametrize("angle,scale,size,fill", CASES)
def test_defaults_are_centre_to_centre_on_a_filled_destination(rng, shape, dtype, interp, fast, angle, scale,
                                                               size, fill):
    src = random_picture(rng, shape, dtype)
    got = bxpicbuf.transform(src, angle=angle, scale=scale, size=size, interp=interp, fast=fast, fill=fill)
    want = transform_whole(src, size or (shape[1], shape[0]), angle, scale, interp, fast, fill)
    assert got.dtype == src.dtype and got.shape == want.shape
    assert got.tobytes() == want.tobytes()


def _whole_into(out, src, m, kind, fast):
    """One call of the library over all of a heap copy of out."""
    with HeapPic(out) as d, HeapPic(src) as s:
        whole = bxpicbuf._lib.Rect(0, 0, out.shape[1], out.shape[0])
        c.bxpicbuf_transform_rect(d.ref(), ctypes.byref(whole), s.ref(), ctypes.byref(m), kind, fast)
        return d.array()


@pytest.mark.parametrize("shape", [(33, 40), (33, 40, 3)])
def test_out_rect_and_frame_hold_the_bytes_of_the_whole_call(rng, shape):
    # The library's own rectangle call starts the fixed-point kernels' steps
    # at the rectangle, so its bytes there can differ by one from the whole
    # call's; the package's are those of one call over all of out, inside
    # the rectangle or frame only.
    src = random_picture(rng, shape, np.uint8)
    before = random_picture(rng, (25, 31) + shape[2:], np.uint8)
    m = map_record(3.0, 4.5, 10.25, 12.0, 33.0, 0.8)
    kw = dict(dst_anchor=(3.0, 4.5), src_anchor=(10.25, 12.0), angle=33.0, scale=0.8)
    in_rect = np.zeros(before.shape[:2], bool)
    in_rect[3:20, 2:29] = True
    in_frame = np.zeros(before.shape[:2], bool)
    in_frame[1:24, 1:30] = True
    in_frame[6:15, 8:20] = False
    for kind, interp in enumerate(["nearest", "bilinear", "bicubic"]):
        for fast in (False, True):
            whole = _whole_into(before, src, m, kind, fast)
            for threads in (1, 3):
                out = before.copy()
                r = bxpicbuf.transform(src, out=out, rect=(2, 3, 29, 20), interp=interp, fast=fast, threads=threads,
                                       **kw)
                assert r is out
                assert out.tobytes() == np.where(in_rect[..., None] if len(shape) == 3 else in_rect, whole,
                                                 before).tobytes()
                out = before.copy()
                bxpicbuf.transform(src, out=out, frame=((1, 1, 30, 24), (8, 6, 20, 15)), interp=interp, fast=fast,
                                   threads=threads, **kw)
                assert out.tobytes() == np.where(in_frame[..., None] if len(shape) == 3 else in_frame, whole,
                                                 before).tobytes()


def test_views_are_used_in_place_and_other_layouts_copied(rng):
    big = random_picture(rng, (60, 70, 3), np.uint8)
    plain = np.ascontiguousarray
    kw = dict(angle=21.0, scale=1.1, size=(30, 25), interp="bicubic")
    for view in (big[5:40, 3:50], big[::-1], big[::2, ::3], np.asfortranarray(big), big[:, :, ::-1],
                 big.transpose(1, 0, 2), np.broadcast_to(big[7], big.shape)):
        assert bxpicbuf.transform(view, **kw).tobytes() == bxpicbuf.transform(plain(view), **kw).tobytes()

    # A window of a larger destination is written in place and nothing around it.
    canvas = np.full((50, 60, 3), 9, np.uint8)
    window = canvas[10:35, 20:50]
    bxpicbuf.transform(big, out=window, angle=5.0)
    assert window.tobytes() == bxpicbuf.transform(big, size=(30, 25), angle=5.0, fill=9).tobytes()
    outside = np.ones(canvas.shape[:2], bool)
    outside[10:35, 20:50] = False
    assert (canvas[outside] == 9).all()


def test_gray64_keeps_doubles_exactly(rng):
    src = random_picture(rng, (12, 14), np.float64)
    got = bxpicbuf.transform(src, interp="nearest")
    assert np.array_equal(got, src)  # the identity map of a same-size destination


class TestMap:
    def test_identity_and_six_values(self):
        m = bxpicbuf.Map()
        assert (m.x0, m.y0, m.cos, m.sin) == (0.5, 0.5, 1.0, 0.0)
        assert m.dst_to_src(3, 4) == (3.5, 4.5)
        assert m.src_to_dst(3.5, 4.5) == (3, 4)
        six = bxpicbuf.Map(3.0, 2.0, 10.0, 8.0, 30.0, 2.0)
        assert six == bxpicbuf.Map().compute(3.0, 2.0, 10.0, 8.0, 30.0, 2.0)
        rec = map_record(3.0, 2.0, 10.0, 8.0, 30.0, 2.0)
        assert (six.x0, six.y0, six.cos, six.sin) == (rec.dX0, rec.dY0, rec.dCos, rec.dSin)
        assert six.dst_to_src(3, 2) == pytest.approx((10.0, 8.0))

    def test_point_mappings_match_the_library(self):
        m = bxpicbuf.Map(1.5, -2.0, 7.25, 3.0, -47.0, 0.3)
        x, y = ctypes.c_double(), ctypes.c_double()
        i, j = ctypes.c_int(), ctypes.c_int()
        c.bxpicbuf_map_point_dst_to_src(ctypes.byref(m._rec), ctypes.byref(x), ctypes.byref(y), -9, 2**31 - 1)
        assert m.dst_to_src(-9, 2**31 - 1) == (x.value, y.value)
        for p in ((3.7, -1.2), (1e300, -1e300), (float("nan"), 0.0)):
            c.bxpicbuf_map_point_src_to_dst(ctypes.byref(m._rec), ctypes.byref(i), ctypes.byref(j), *p)
            assert m.src_to_dst(*p) == (i.value, j.value)
        assert m.src_to_dst(1e300, -1e300) in ((2**31 - 1, -(2**31)), (-(2**31), 2**31 - 1),
                                               (2**31 - 1, 2**31 - 1), (-(2**31), -(2**31)))

    def test_fields_are_writable_numbers(self):
        m = bxpicbuf.Map()
        m.x0, m.sin = 4, 0.25
        assert m.dst_to_src(0, 0) == (4.0, 0.5)
        with pytest.raises(TypeError, match="sin"):
            m.sin = "x"
