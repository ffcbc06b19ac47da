"""transform_window and transform_source_rect: pieces of one transform,
each computed from the source rectangle it reads, put together."""

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture

# The last source is too small for the bicubic taps: the whole call falls to
# bilinear by the whole source's size, which each piece must do as well.
FORMATS = [((45, 52), np.uint8), ((45, 52, 3), np.uint8), ((45, 52), np.float64), ((3, 7, 3), np.uint8)]
KERNELS = [(shape, dtype, interp, fast) for shape, dtype in FORMATS for interp in ("nearest", "bilinear", "bicubic")
           for fast in (False, True) if not (fast and dtype == np.float64)]
MAPS = [  # angle, scale, size (width, height), fill
    (30.0, 1.0, None, 0),
    (-71.5, 1.7, (61, 38), 200),
    (12.0, 0.45, (80, 70), 9),  # the corners read nothing
]


def pieces(rng, n):
    """0 to n cut at random places into 3 to 8 pieces, as (start, end) pairs."""
    inner = rng.choice(np.arange(1, n), size=min(n - 1, int(rng.integers(2, 8))), replace=False)
    c = [0] + sorted(int(v) for v in inner) + [n]
    return list(zip(c, c[1:]))


def centred(src, size, angle, scale):
    w, h = size
    return bxpicbuf.Map((w - 1) / 2.0, (h - 1) / 2.0, src.shape[1] / 2.0, src.shape[0] / 2.0, angle, scale)


@pytest.mark.parametrize("shape,dtype,interp,fast", KERNELS)
def test_pieces_on_a_random_grid_put_together_are_the_whole_call(rng, shape, dtype, interp, fast):
    src = random_picture(rng, shape, dtype)
    sw, sh = shape[1], shape[0]
    for angle, scale, size, fill in MAPS:
        w, h = size or (sw, sh)
        whole = bxpicbuf.transform(src, angle=angle, scale=scale, size=size, interp=interp, fast=fast, fill=fill,
                                   threads=1)
        m = centred(src, (w, h), angle, scale)
        out = np.full(whole.nbytes, fill, np.uint8).view(dtype).reshape(whole.shape)
        for y0, y1 in pieces(rng, h):
            for x0, x1 in pieces(rng, w):
                left, top, right, bottom = bxpicbuf.transform_source_rect((x0, y0, x1, y1), (w, h), (sw, sh), m,
                                                                          interp=interp, fast=fast)
                if right == left:
                    continue  # the whole call writes nothing here
                # Exactly the rectangle it reads, as a copy: nothing else of the source is there.
                piece = src[top:bottom, left:right].copy()
                bxpicbuf.transform_window(out[y0:y1, x0:x1], (x0, y0, w, h), piece, (left, top, sw, sh), m,
                                          interp=interp, fast=fast)
        assert out.tobytes() == whole.tobytes(), (angle, scale, size)


def test_source_rect_of_the_identity_and_of_nothing():
    m = bxpicbuf.Map()
    for fast in (False, True):
        assert bxpicbuf.transform_source_rect((2, 3, 7, 9), (20, 20), (20, 20), m, interp="nearest",
                                              fast=fast) == (2, 3, 7, 9)
        for interp in ("nearest", "bilinear", "bicubic"):
            # Cut to the destination: a rectangle beside it, or an empty one, reads nothing.
            for r in ((30, 0, 40, 20), (5, 5, 5, 9)):
                assert bxpicbuf.transform_source_rect(r, (20, 20), (20, 20), m, interp=interp, fast=fast) == (0,) * 4


def test_a_source_one_column_short_is_refused_and_nothing_written(rng):
    src = random_picture(rng, (40, 40, 3), np.uint8)
    m = centred(src, (40, 40), 25.0, 1.0)
    rect = (10, 12, 30, 25)
    left, top, right, bottom = bxpicbuf.transform_source_rect(rect, (40, 40), (40, 40), m, interp="bicubic")
    dst = np.full((13, 20, 3), 77, np.uint8)
    with pytest.raises(bxpicbuf.RefusedError, match="reads \\(%d, %d, %d, %d\\)" % (left, top, right, bottom)):
        bxpicbuf.transform_window(dst, (10, 12, 40, 40), src[top:bottom, left + 1:right], (left + 1, top, 40, 40), m,
                                  interp="bicubic")
    assert (dst == 77).all()
    # The rectangle itself, or more, is enough.
    bxpicbuf.transform_window(dst, (10, 12, 40, 40), src[top:bottom, left:right], (left, top, 40, 40), m,
                              interp="bicubic")
    more = bxpicbuf.transform_window(np.full_like(dst, 77), (10, 12, 40, 40), src, (0, 0, 40, 40), m, interp="bicubic")
    assert dst.tobytes() == more.tobytes()


@pytest.mark.parametrize("call,error,match", [
    (lambda d, s, m: bxpicbuf.transform_window(d, (35, 0, 40, 40), s, (0, 0, 40, 40), m), ValueError, "dst_at"),
    (lambda d, s, m: bxpicbuf.transform_window(d, (0, 0, 40, 40), s, (-1, 0, 40, 40), m), ValueError, "src_at"),
    (lambda d, s, m: bxpicbuf.transform_window(d, (0, 0, 40), s, (0, 0, 40, 40), m), ValueError, "dst_at"),
    (lambda d, s, m: bxpicbuf.transform_window(d, (0, 0, 40, 40), s, (0, 0, 40, 40), m, fast=True), TypeError,
     "src"),
    (lambda d, s, m: bxpicbuf.transform_window(d.astype(np.uint8), (0, 0, 40, 40), s, (0, 0, 40, 40), m),
     ValueError, "dst"),
    (lambda d, s, m: bxpicbuf.transform_window(s[:5, :10], (0, 0, 40, 40), s, (0, 0, 40, 40), m), ValueError,
     "shares memory"),
    (lambda d, s, m: bxpicbuf.transform_window(d, (0, 0, 40, 40), s, (0, 0, 40, 40), (0.5, 0.5, 1.0, 0.0)),
     TypeError, "map"),
    (lambda d, s, m: bxpicbuf.transform_source_rect((0, 0, 5, 5), (0, 40), (40, 40), m), ValueError, "dst_size"),
    (lambda d, s, m: bxpicbuf.transform_source_rect((0, 0, 5, 5), (40, 40), (40, 40), m, interp="cubic"),
     ValueError, "interp"),
])
def test_arguments_are_checked_before_the_call(rng, call, error, match):
    src = random_picture(rng, (40, 40), np.float64)
    dst = np.zeros((10, 10), np.float64)
    with pytest.raises(error, match=match):
        call(dst, src, bxpicbuf.Map())
    assert not dst.any()
