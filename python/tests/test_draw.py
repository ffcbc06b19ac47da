"""Drawing calls against the library called directly."""

import ctypes

import numpy as np

import bxpicbuf
from conftest import random_picture
from reference import HeapPic, c
from bxpicbuf import _lib

BIG = 2**31 - 1


def _ref(array, name, *args):
    with HeapPic(array) as h:
        getattr(c, name)(h.ref(), *args)
        return h.array()


def test_rgb_drawing(rng):
    pic = random_picture(rng, (20, 24, 3), np.uint8)
    before = pic.copy()
    red, blue = _lib.Color(250, 10, 20), _lib.Color(0, 0, 255)
    bxpicbuf.fill_rect(pic, (3, 4, 15, 12), (250, 10, 20))
    want = _ref(before, "bxpicbuf_fill_rect", ctypes.byref(_lib.Rect(3, 4, 15, 12)), ctypes.byref(red))
    assert pic.tobytes() == want.tobytes()
    assert pic[4, 3].tolist() == [20, 10, 250]  # blue, green, red in memory

    for call, name, args in (
        (lambda p: bxpicbuf.draw_rect_border(p, (-BIG - 1, 2, BIG, 9), 3, (0, 0, 255)), "bxpicbuf_draw_rect_border",
         (ctypes.byref(_lib.Rect(-BIG - 1, 2, BIG, 9)), 3, ctypes.byref(blue))),
        (lambda p: bxpicbuf.draw_rect_point(p, 10, 8, 4, 1, (250, 10, 20), (0, 0, 255)), "bxpicbuf_draw_rect_point",
         (10, 8, 4, 1, ctypes.byref(red), ctypes.byref(blue))),
        (lambda p: bxpicbuf.draw_line(p, -40, 3, 50, 17, (250, 10, 20), width=4), "bxpicbuf_draw_wide_line",
         (-40, 3, 50, 17, 4, ctypes.byref(red))),
    ):
        view = pic[1:19, 2:22]  # a window: rows of contiguous pixels
        start = pic.copy()
        assert call(view) is view
        want = _ref(start[1:19, 2:22], name, *args)
        assert view.tobytes() == want.tobytes()


def test_gray_drawing(rng):
    pic = random_picture(rng, (16, 16), np.uint8)
    before = pic.copy()
    bxpicbuf.draw_line(pic, 0, 15, 15, 0, (40, 200, 90))
    want = _ref(before, "bxpicbuf_draw_line", 0, 15, 15, 0, ctypes.byref(_lib.Color(40, 200, 90)))
    assert pic.tobytes() == want.tobytes() and pic[15, 0] == 200  # the largest byte
    before = pic.copy()
    pts = [(-3, 11), (2, 1), (13, 10), (40, -5)]
    bxpicbuf.draw_spline_segment(pic, *pts, 77)
    refs = [ctypes.byref(_lib.Point(*p)) for p in pts]
    want = _ref(before, "bxpicbuf_draw_spline_segment", *refs, ctypes.byref(_lib.Color(77, 77, 77)))
    assert pic.tobytes() == want.tobytes() and (pic != before).any()
