"""Colour order: order="rgb" gives the bytes of the default call on the array
with its components reversed, for each call that weighs or names
components; the other calls give the same result in either order."""

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture


def _flip(a):
    return np.ascontiguousarray(a[..., ::-1])


# (name, call(array, **order) -> result, dtype, bits of the source)
WEIGHING = [
    ("rgb_to_yuv 8", lambda a, **o: bxpicbuf.convert_rgb_to_yuv(a, **o), np.uint8, None),
    ("rgb_to_yuv 10", lambda a, **o: bxpicbuf.convert_rgb_to_yuv(a, bits=10, **o), np.uint16, 10),
    ("rgb_to_yuv in place", lambda a, **o: bxpicbuf.convert_rgb_to_yuv(a, out=a, **o), np.uint8, None),
    ("grey 8", lambda a, **o: bxpicbuf.convert_bpc_comp(a, 8, 1, **o), np.uint8, None),
    ("grey 12 to 8", lambda a, **o: bxpicbuf.convert_bpc_comp(a, 8, 1, bits=12, **o), np.uint16, 12),
    ("grey float", lambda a, **o: bxpicbuf.convert_bpc_comp(a, 32, 1, **o), np.float32, None),
    ("depth 8 to 12", lambda a, **o: bxpicbuf.convert_bpc_comp(a, 12, 3, **o), np.uint8, None),
    ("float 3 to 3", lambda a, **o: bxpicbuf.convert_bpc_comp(a, 32, 3, **o), np.float32, None),
]


@pytest.mark.parametrize("name,call,dtype,bits", WEIGHING, ids=[w[0] for w in WEIGHING])
def test_rgb_order_is_the_call_on_the_reversed_array(rng, name, call, dtype, bits):
    rgb = random_picture(rng, (6, 11, 3), dtype, bits)
    before = rgb.copy()
    got = call(rgb, order="rgb")
    want = call(_flip(before))
    if want.ndim == 3 and not name.startswith("rgb_to_yuv"):
        want = _flip(want)  # a colour result comes out in the order of the source
    assert got.dtype == want.dtype and got.shape == want.shape and got.tobytes() == want.tobytes()
    if "in place" not in name:
        assert np.array_equal(rgb, before)
    assert call(before.copy(), order="bgr").tobytes() == call(before.copy()).tobytes()


@pytest.mark.parametrize("dtype,bits", [(np.uint8, None), (np.uint16, 16)])
def test_yuv_to_rgb_order_reverses_the_result(rng, dtype, bits):
    yuv = random_picture(rng, (5, 7, 3), dtype, bits)
    want = _flip(bxpicbuf.convert_yuv_to_rgb(yuv, bits=bits))
    assert bxpicbuf.convert_yuv_to_rgb(yuv, bits=bits, order="rgb").tobytes() == want.tobytes()
    in_place = yuv.copy()
    assert bxpicbuf.convert_yuv_to_rgb(in_place, out=in_place, bits=bits, order="rgb") is in_place
    assert in_place.tobytes() == want.tobytes()
    # Round trip of a Pillow-order array.
    rgb = random_picture(rng, (5, 7, 3), dtype, bits)
    there = bxpicbuf.convert_rgb_to_yuv(rgb, bits=bits, order="rgb")
    back = bxpicbuf.convert_yuv_to_rgb(there, bits=bits, order="rgb")
    assert back.tobytes() == _flip(bxpicbuf.convert_yuv_to_rgb(bxpicbuf.convert_rgb_to_yuv(_flip(rgb), bits=bits),
                                                               bits=bits)).tobytes()


def test_order_reaches_the_result():
    # Pure red in each order, and a float32 sum whose last bit follows the order.
    red_rgb = np.array([[[255, 0, 0]]], np.uint8)
    assert bxpicbuf.convert_rgb_to_yuv(red_rgb, order="rgb").tolist() == [[[76, 255, 85]]]
    assert bxpicbuf.convert_rgb_to_yuv(red_rgb[..., ::-1].copy()).tolist() == [[[76, 255, 85]]]
    assert bxpicbuf.convert_yuv_to_rgb(np.array([[[76, 255, 85]]], np.uint8), order="rgb").tolist() == [[[254, 0, 0]]]
    pixel = np.array([[[1.0, 1e8, -1e8]]], np.float32)
    assert bxpicbuf.convert_bpc_comp(pixel, 32, 1).tolist() == [[0.0]]  # (1 + 1e8) - 1e8 in float32
    assert bxpicbuf.convert_bpc_comp(pixel, 32, 1, order="rgb").tolist() == [[np.float32(1.0) / np.float32(3.0)]]
    gray = np.array([[7, 200]], np.uint8)
    assert bxpicbuf.convert_bpc_comp(gray, 8, 3, order="rgb").tolist() == [[[7] * 3, [200] * 3]]


PAINTERS = [
    ("fill_rect", lambda p, **o: bxpicbuf.fill_rect(p, (2, 1, 9, 6), (250, 10, 20), **o)),
    ("draw_rect_border", lambda p, **o: bxpicbuf.draw_rect_border(p, (3, 2, 8, 6), 2, (1, 2, 3), **o)),
    ("draw_rect_point", lambda p, **o: bxpicbuf.draw_rect_point(p, 6, 4, 3, 1, (250, 10, 20), (0, 40, 255), **o)),
    ("draw_line wide", lambda p, **o: bxpicbuf.draw_line(p, -3, 1, 14, 8, (9, 99, 199), width=3, **o)),
]


@pytest.mark.parametrize("name,paint", PAINTERS, ids=[p[0] for p in PAINTERS])
def test_painting_in_rgb_order_is_painting_the_reversed_array(rng, name, paint):
    pic = random_picture(rng, (10, 12, 3), np.uint8)
    window = pic[1:9, 1:11]  # a window written in place
    flipped = _flip(window)
    assert paint(window, order="rgb") is window
    paint(flipped)
    assert window.tobytes() == _flip(flipped).tobytes()


def test_the_thin_line_takes_the_largest_byte_in_either_order(rng):
    pic = random_picture(rng, (9, 9), np.uint8)
    other = pic.copy()
    bxpicbuf.draw_line(pic, 0, 0, 8, 5, (40, 200, 90), order="rgb")
    bxpicbuf.draw_line(other, 0, 0, 8, 5, (40, 200, 90))
    assert pic.tobytes() == other.tobytes()


@pytest.mark.parametrize("interp", ["nearest", "bilinear", "bicubic"])
@pytest.mark.parametrize("fast", [False, True])
def test_transform_does_not_depend_on_the_order(rng, interp, fast):
    rgb = random_picture(rng, (23, 31, 3), np.uint8)
    turned = bxpicbuf.transform(rgb, angle=33.0, scale=1.3, interp=interp, fast=fast)
    assert _flip(bxpicbuf.transform(_flip(rgb), angle=33.0, scale=1.3, interp=interp, fast=fast)).tobytes() \
        == turned.tobytes()
