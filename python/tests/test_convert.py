"""Conversions, planes, addition and the transparent copy against the
library called directly, and against values the operations are known to give."""

import ctypes

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture
from reference import HeapPic, c

BPC_COMP = [  # shape, dtype, bits, to bpc, to comp, result dtype
    ((6, 7, 3), np.uint8, None, 8, 1, np.uint8),
    ((6, 7), np.uint8, None, 8, 3, np.uint8),
    ((6, 7), np.uint8, None, 16, 1, np.uint16),
    ((6, 7, 3), np.uint8, None, 12, 3, np.uint16),
    ((6, 7, 3), np.uint16, 16, 8, 1, np.uint8),
    ((6, 7), np.uint16, 12, 16, 3, np.uint16),
    ((6, 7), np.uint16, 16, 10, 1, np.uint16),
    ((6, 7, 3), np.float32, None, 32, 1, np.float32),
    ((6, 7, 3), np.float32, None, 32, 3, np.float32),
    ((6, 7), np.float64, None, 64, 1, np.float64),
]


@pytest.mark.parametrize("shape,dtype,bits,bpc,comp,result", BPC_COMP)
def test_convert_bpc_comp(rng, shape, dtype, bits, bpc, comp, result):
    src = random_picture(rng, shape, dtype, bits)
    before = src.copy()
    got = bxpicbuf.convert_bpc_comp(src, bpc, comp, bits=bits)
    with HeapPic(src, bits=bits) as h:
        assert c.bxpicbuf_convert_bpc_comp(h.ref(), bpc, comp) == 0
        want = h.array()
    assert got.dtype == result and got.shape == want.shape and got.tobytes() == want.tobytes()
    assert np.array_equal(src, before)


def test_convert_bpc_comp_known_values():
    gray = np.array([[0, 1, 255]], np.uint8)
    assert bxpicbuf.convert_bpc_comp(gray, 16, 1).tolist() == [[0, 256, 65280]]
    rgb = np.array([[[10, 20, 31]]], np.uint8)
    assert bxpicbuf.convert_bpc_comp(rgb, 8, 1).tolist() == [[20]]
    words = np.array([[15, 240, 4095]], np.uint16)
    assert bxpicbuf.convert_bpc_comp(words, 16, 1, bits=12).tolist() == [[240, 3840, 65520]]


YUV_TABLE = [  # (B, G, R), (Y, V, U), back
    ((255, 255, 255), (255, 128, 128), (255, 255, 255)),
    ((0, 0, 255), (76, 255, 85), (0, 0, 254)),
    ((0, 255, 0), (150, 21, 43), (0, 255, 0)),
    ((10, 20, 30), (22, 134, 121), (10, 20, 30)),
]


def test_yuv_known_values_and_in_place():
    rgb = np.array([[row[0] for row in YUV_TABLE]], np.uint8)
    yuv = bxpicbuf.convert_rgb_to_yuv(rgb)
    assert yuv.tolist() == [[list(row[1]) for row in YUV_TABLE]]
    assert bxpicbuf.convert_yuv_to_rgb(yuv, out=yuv) is yuv
    assert yuv.tolist() == [[list(row[2]) for row in YUV_TABLE]]
    red = np.array([[[0, 0, 65535]]], np.uint16)
    assert bxpicbuf.convert_rgb_to_yuv(red).tolist() == [[[19595, 65523, 21716]]]


@pytest.mark.parametrize("dtype,bits", [(np.uint8, None), (np.uint16, 16), (np.uint16, 10)])
def test_yuv_against_the_library(rng, dtype, bits):
    src = random_picture(rng, (5, 9, 3), dtype, bits)
    for fn, name in ((bxpicbuf.convert_rgb_to_yuv, "bxpicbuf_convert_rgb_to_yuv"),
                     (bxpicbuf.convert_yuv_to_rgb, "bxpicbuf_convert_yuv_to_rgb")):
        got = fn(src, bits=bits)
        with HeapPic(src, bits=bits) as s, HeapPic(src, bits=bits) as d:
            assert getattr(c, name)(d.ref(), s.ref()) == 0
            assert got.tobytes() == d.array().tobytes()


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
def test_planes(rng, dtype):
    rgb = random_picture(rng, (6, 8, 3), dtype)
    for k in range(3):
        plane = bxpicbuf.extract_component(rgb, k)
        assert np.array_equal(plane, rgb[:, :, k])
    # A window of a larger picture as the plane and as the destination.
    big = random_picture(rng, (10, 12, 3), dtype)
    window = big[2:8, 3:11]
    before = big.copy()
    new = random_picture(rng, (6, 8), dtype)
    assert bxpicbuf.insert_component(window, 1, new) is window
    expect = before.copy()
    expect[2:8, 3:11, 1] = new
    assert np.array_equal(big, expect)
    out = np.zeros((9, 10), dtype)
    bxpicbuf.extract_component(window, 1, out=out[1:7, 2:10])
    assert np.array_equal(out[1:7, 2:10], new) and not out[0].any() and not out[:, :2].any()


def test_planes_against_the_library(rng):
    rgb = random_picture(rng, (4, 5, 3), np.uint16)
    plane = random_picture(rng, (4, 5), np.uint16)
    with HeapPic(rgb) as r, HeapPic(plane) as p:
        assert c.bxpicbuf_insert_component(r.ref(), 2, p.ref()) == 0
        assert bxpicbuf.insert_component(rgb.copy(), 2, plane).tobytes() == r.array().tobytes()


def test_plus():
    a = np.array([[100, 200, 255, 0, 130]], np.uint8)
    assert bxpicbuf.plus(a, np.array([[100, 100, 0, 0, 0]], np.uint8)) is a
    assert a.tolist() == [[200, 255, 255, 0, 130]]
    bxpicbuf.plus(a, a)
    assert a.tolist() == [[255, 255, 255, 0, 255]]
    d = np.array([[1.5, -2.0], [1e-300, 3.0]])
    addend = np.array([[2.25, 0.5], [1e300, -3.0]])
    want = d + addend
    bxpicbuf.plus(d, addend[:, ::1])
    assert d.tobytes() == want.tobytes()
    # A non-contiguous addend is copied first: same result.
    wide = np.zeros((2, 4))
    wide[:, ::2] = addend
    d2 = want - addend
    bxpicbuf.plus(d2, wide[:, ::2])
    assert np.array_equal(d2, (want - addend) + addend)


@pytest.mark.parametrize("dtype", [np.uint8, np.float64])
def test_transparent_copy(rng, dtype):
    dst = random_picture(rng, (7, 9), dtype)
    src = random_picture(rng, (7, 9), dtype)
    got = dst.copy()
    bxpicbuf.transparent_copy(got, src, 0.3, rect=(1, 2, 8, 6))
    with HeapPic(dst) as d, HeapPic(src) as s:
        r = bxpicbuf._lib.Rect(1, 2, 8, 6)
        c.bxpicbuf_transparent_copy(d.ref(), s.ref(), ctypes.byref(r), 0.3)
        assert got.tobytes() == d.array().tobytes()
    assert np.array_equal(got[0], dst[0])
    whole = dst.copy()
    bxpicbuf.transparent_copy(whole, src, 0.0)
    assert np.array_equal(whole, src)
