"""transform against the C++ host bxpic on the same bytes: the defaults of
the package are those of ``bxpic transform``. Runs when BXPICBUF_BXPIC names
the bxpic program (scripts/python-test.sh sets it) and Pillow is there."""

import os
import subprocess

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture

Image = pytest.importorskip("PIL.Image")
BXPIC = os.environ.get("BXPICBUF_BXPIC")
pytestmark = pytest.mark.skipif(not BXPIC or not os.path.isfile(BXPIC), reason="BXPICBUF_BXPIC is not set")

CASES = [  # bxpic options, the same as keyword arguments
    (["--angle", "15", "--scale", "2.5", "--interp", "nearest"], dict(angle=15.0, scale=2.5, interp="nearest")),
    (["--angle", "-30", "--interp", "bicubic", "--fast", "--size", "50x31", "--fill", "40"],
     dict(angle=-30.0, interp="bicubic", fast=True, size=(50, 31), fill=40)),
    (["--angle", "10", "--scale", "0.7", "--rect", "3,4,30,20", "--dst-anchor", "2,3", "--src-anchor", "9.5,7"],
     dict(angle=10.0, scale=0.7, rect=(3, 4, 30, 20), dst_anchor=(2, 3), src_anchor=(9.5, 7))),
    (["--angle", "200", "--interp", "bilinear", "--fast", "--frame", "0,0,37,29/8,6,20,15", "--fill", "128"],
     dict(angle=200.0, interp="bilinear", fast=True, frame=((0, 0, 37, 29), (8, 6, 20, 15)), fill=128)),
]


@pytest.mark.parametrize("shape", [(29, 37), (29, 37, 3)])
@pytest.mark.parametrize("options,kwargs", CASES)
def test_transform_matches_bxpic(tmp_path, rng, shape, options, kwargs):
    src = random_picture(rng, shape, np.uint8)
    # PNG keeps red, green, blue; the library's Rgb8 is blue, green, red.
    Image.fromarray(src[..., ::-1] if src.ndim == 3 else src).save(tmp_path / "in.png")
    subprocess.run([BXPIC, "transform", str(tmp_path / "in.png"), str(tmp_path / "out.png")] + options, check=True)
    want = np.asarray(Image.open(tmp_path / "out.png"))
    got = bxpicbuf.transform(src, **kwargs)
    assert got.tobytes() == np.ascontiguousarray(want[..., ::-1] if want.ndim == 3 else want).tobytes()


def _up(x):
    return float(np.nextafter(x, np.inf))


def _down(x):
    return float(np.nextafter(x, -np.inf))


NAN, INF = float("nan"), float("inf")
LIMITS = [  # option, values on both sides of bxpic's bounds and beyond them
    ("angle", [0.0, -1e6, _down(-1e6), 1e6, _up(1e6), 1e300, -5e-324, NAN, INF, -INF]),
    ("scale", [1.0, 1e-6, _down(1e-6), 1e6, _up(1e6), 5e-324, 0.0, -0.0, -1.0, NAN, INF, -INF]),
]


@pytest.mark.parametrize("option,values", LIMITS)
def test_angle_and_scale_are_refused_where_bxpic_refuses_them(tmp_path, option, values):
    src = np.arange(12, dtype=np.uint8).reshape(3, 4)
    Image.fromarray(src).save(tmp_path / "in.png")
    for value in values:
        # repr is the shortest text that reads back as the same double: both sides judge one value.
        run = subprocess.run([BXPIC, "transform", str(tmp_path / "in.png"), str(tmp_path / "out.png"),
                              "--%s=%r" % (option, value)], capture_output=True, text=True)
        assert run.returncode in (0, 2), run.stderr
        try:
            bxpicbuf.transform(src, **{option: value})
            package_takes = True
        except ValueError as e:
            assert str(e).startswith(option + ": expected a finite number from ")
            package_takes = False
        assert package_takes == (run.returncode == 0), (value, run.stderr)
