"""Every bad argument raises before the library is called and leaves the
arrays as they were; the library's refusals raise; the library is loaded
only from the places the package names."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

import bxpicbuf

G8 = np.arange(20 * 30, dtype=np.uint8).reshape(20, 30)
RGB = np.arange(20 * 30 * 3, dtype=np.uint8).reshape(20, 30, 3)
G64 = np.linspace(0, 1, 600).reshape(20, 30)
W16 = np.arange(600, dtype=np.uint16).reshape(20, 30)
RGB16 = np.arange(1800, dtype=np.uint16).reshape(20, 30, 3)


def _readonly(a):
    a = a.copy()
    a.flags.writeable = False
    return a


# (call taking fresh copies of the arrays it writes, exception, words the message names)
BAD = [
    # transform
    (lambda: bxpicbuf.transform([[1, 2]]), TypeError, "src"),
    (lambda: bxpicbuf.transform(G8.astype(np.int16)), TypeError, "src"),
    (lambda: bxpicbuf.transform(RGB[:, :, :2]), ValueError, "src"),
    (lambda: bxpicbuf.transform(np.zeros((0, 5), np.uint8)), ValueError, "src"),
    (lambda: bxpicbuf.transform(np.zeros((2, 3, 3, 1), np.uint8)), ValueError, "src"),
    (lambda: bxpicbuf.transform(G64, fast=True), TypeError, "src"),
    (lambda: bxpicbuf.transform(W16), TypeError, "src"),
    (lambda: bxpicbuf.transform(G8, fast=1), TypeError, "fast"),
    (lambda: bxpicbuf.transform(G8, interp="cubic"), ValueError, "interp"),
    (lambda: bxpicbuf.transform(G8, interp=2), TypeError, "interp"),
    (lambda: bxpicbuf.transform(G8, angle="30"), TypeError, "angle"),
    (lambda: bxpicbuf.transform(G8, scale=None), TypeError, "scale"),
    # the ranges of bxpic transform's --angle and --scale (test_bxpic holds the two to each other)
    (lambda: bxpicbuf.transform(G8, angle=float("nan")), ValueError, "angle"),
    (lambda: bxpicbuf.transform(G8, angle=float("inf")), ValueError, "angle"),
    (lambda: bxpicbuf.transform(G8, angle=-2e6), ValueError, "angle"),
    (lambda: bxpicbuf.transform(G8, scale=0), ValueError, "scale"),
    (lambda: bxpicbuf.transform(G8, scale=-0.0), ValueError, "scale"),
    (lambda: bxpicbuf.transform(G8, scale=-2.0), ValueError, "scale"),
    (lambda: bxpicbuf.transform(G8, scale=float("inf")), ValueError, "scale"),
    (lambda: bxpicbuf.transform(G8, scale=float("nan")), ValueError, "scale"),
    (lambda: bxpicbuf.transform(G8, scale=np.float32(1e-6)), ValueError, "scale"),  # just below 1e-6 as a double
    (lambda: bxpicbuf.transform(G8, out=G8.copy(), angle=float("-inf")), ValueError, "angle"),
    (lambda: bxpicbuf.transform(G8, size=(0, 5)), ValueError, "size"),
    (lambda: bxpicbuf.transform(G8, size=(5,)), ValueError, "size"),
    (lambda: bxpicbuf.transform(G8, size=(5.0, 5)), TypeError, "size[0]"),
    (lambda: bxpicbuf.transform(G8, size=(2**31, 1)), ValueError, "size[0]"),
    (lambda: bxpicbuf.transform(G8, size=(50000, 50000)), ValueError, "size"),
    (lambda: bxpicbuf.transform(G8, fill=256), ValueError, "fill"),
    (lambda: bxpicbuf.transform(G8, rect=(0, 0, 31, 20)), ValueError, "rect"),
    (lambda: bxpicbuf.transform(G8, rect=(-1, 0, 30, 20)), ValueError, "rect"),
    (lambda: bxpicbuf.transform(G8, rect=(5, 0, 4, 20)), ValueError, "rect"),
    (lambda: bxpicbuf.transform(G8, rect=(0, 0, 4)), ValueError, "rect"),
    (lambda: bxpicbuf.transform(G8, rect=(0, 0, 4, 5), frame=((0, 0, 4, 4), (1, 1, 2, 2))), ValueError, "rect, frame"),
    (lambda: bxpicbuf.transform(G8, frame=((0, 0, 10, 10), (5, 5, 11, 8))), ValueError, "frame inner"),
    (lambda: bxpicbuf.transform(G8, frame=((0, 0, 10, 30), (1, 1, 2, 2))), ValueError, "frame outer"),
    (lambda: bxpicbuf.transform(G8, frame=(0, 0, 10, 10)), ValueError, "frame"),
    (lambda: bxpicbuf.transform(G8, dst_anchor=(1, "y")), TypeError, "dst_anchor[1]"),
    (lambda: bxpicbuf.transform(G8, src_anchor=3.0), TypeError, "src_anchor"),
    (lambda: bxpicbuf.transform(G8, out=RGB.copy()), ValueError, "out"),
    (lambda: bxpicbuf.transform(G8, out=G64.copy()), ValueError, "out"),
    (lambda: bxpicbuf.transform(G8, out=np.zeros((20, 60), np.uint8)[:, ::2]), ValueError, "out"),
    (lambda: bxpicbuf.transform(G8, out=_readonly(G8)), ValueError, "out"),
    (lambda: bxpicbuf.transform(G8, out=G8.copy(), size=(3, 3)), ValueError, "size"),
    (lambda: bxpicbuf.transform(G8, out=G8.copy(), fill=3), ValueError, "fill"),
    (lambda: (lambda a: bxpicbuf.transform(a, out=a[::-1, :]))(G8.copy()), ValueError, "out"),
    (lambda: (lambda a: bxpicbuf.transform(a[:10], out=a[5:]))(G8.copy()), ValueError, "out"),
    # Map
    (lambda: bxpicbuf.Map(1, 2, 3), TypeError, "Map"),
    (lambda: bxpicbuf.Map(1, 2, 3, 4, 5, "6"), TypeError, "scale"),
    (lambda: bxpicbuf.Map(1, 2, 3, 4, 10**400, 1), ValueError, "angle"),
    (lambda: bxpicbuf.Map().dst_to_src(1.5, 0), TypeError, "dst_x"),
    (lambda: bxpicbuf.Map().dst_to_src(0, 2**31), ValueError, "dst_y"),
    (lambda: bxpicbuf.Map().src_to_dst(None, 0), TypeError, "src_x"),
    # conversions
    (lambda: bxpicbuf.convert_bpc_comp(RGB, 8, 2), ValueError, "comp"),
    (lambda: bxpicbuf.convert_bpc_comp(G8, 17, 1), ValueError, "bpc"),
    (lambda: bxpicbuf.convert_bpc_comp(G8, 32, 1), ValueError, "bpc"),
    (lambda: bxpicbuf.convert_bpc_comp(G64, 8, 1), ValueError, "bpc"),
    (lambda: bxpicbuf.convert_bpc_comp(RGB.astype(np.float32)[:, :, 0], 32, 3), ValueError, "comp"),
    (lambda: bxpicbuf.convert_bpc_comp(W16, 8, 1, bits=8), ValueError, "bits"),
    (lambda: bxpicbuf.convert_bpc_comp(G8, 16, 1, bits=16), ValueError, "bits"),
    (lambda: bxpicbuf.convert_bpc_comp(W16, 8, True), TypeError, "comp"),
    (lambda: bxpicbuf.convert_rgb_to_yuv(G8), ValueError, "src"),
    (lambda: bxpicbuf.convert_rgb_to_yuv(RGB, out=RGB16.copy()), ValueError, "out"),
    (lambda: bxpicbuf.convert_rgb_to_yuv(RGB, out=RGB.copy()[:10]), ValueError, "out"),
    (lambda: bxpicbuf.convert_rgb_to_yuv(RGB, out=np.zeros((20, 40, 3), np.uint8)[:, :30]), ValueError, "out"),
    (lambda: (lambda a: bxpicbuf.convert_yuv_to_rgb(a[:10], out=a[5:15]))(RGB.copy()), ValueError, "out"),
    (lambda: bxpicbuf.convert_yuv_to_rgb(RGB16, bits=17), ValueError, "bits"),
    (lambda: bxpicbuf.extract_component(RGB, 3), ValueError, "comp"),
    (lambda: bxpicbuf.extract_component(RGB, -1), ValueError, "comp"),
    (lambda: bxpicbuf.extract_component(RGB16, 0, bits=12), ValueError, "bits"),
    (lambda: bxpicbuf.extract_component(G64, 0), TypeError, "src"),
    (lambda: bxpicbuf.extract_component(RGB, 0, out=np.zeros((20, 29), np.uint8)), ValueError, "out"),
    (lambda: bxpicbuf.extract_component(RGB, 0, out=RGB.copy()), ValueError, "out"),
    (lambda: bxpicbuf.insert_component(RGB.copy(), 1, G8[:, :29]), ValueError, "plane"),
    (lambda: bxpicbuf.insert_component(RGB.copy(), 1, W16), ValueError, "plane"),
    (lambda: bxpicbuf.insert_component(RGB.copy(), 3, G8), ValueError, "comp"),
    (lambda: bxpicbuf.insert_component(np.asfortranarray(RGB), 1, G8), ValueError, "dst"),
    (lambda: bxpicbuf.plus(G8.copy(), G64), ValueError, "addend"),
    (lambda: bxpicbuf.plus(RGB.copy(), RGB), ValueError, "acc"),
    (lambda: bxpicbuf.plus(np.zeros((20, 60), np.uint8)[:, :30], G8), ValueError, "acc"),
    (lambda: (lambda a: bxpicbuf.plus(a[:10], a[5:15]))(G8.copy()), ValueError, "addend"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), G8, 1.5), ValueError, "alpha"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), G8, float("nan")), ValueError, "alpha"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), G64, 0.5), ValueError, "src"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), G8[:10], 0.5), ValueError, "rect"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), G8, 0.5, rect=(0, 0, 30, 21)), ValueError, "rect"),
    (lambda: bxpicbuf.transparent_copy(RGB.copy(), RGB, 0.5), ValueError, "dst"),
    # drawing
    (lambda: bxpicbuf.fill_rect(G8.copy(), (0, 0, 5, 5), 1), ValueError, "pic"),
    (lambda: bxpicbuf.fill_rect(RGB.copy(), (0, 0, 5, 2**31), 1), ValueError, "rect[3]"),
    (lambda: bxpicbuf.fill_rect(RGB.copy(), (0, 0, 5, 5), (1, 2)), ValueError, "color"),
    (lambda: bxpicbuf.fill_rect(RGB.copy(), (0, 0, 5, 5), (1, 2, 256)), ValueError, "color[2]"),
    (lambda: bxpicbuf.fill_rect(RGB.copy(), (0, 0, 5, 5), "red"), TypeError, "color"),
    (lambda: bxpicbuf.transform(G8, rect="0123"), TypeError, "rect"),
    (lambda: bxpicbuf.fill_rect(_readonly(RGB), (0, 0, 5, 5), 1), ValueError, "pic"),
    (lambda: bxpicbuf.fill_rect(RGB.copy()[:, ::2], (0, 0, 5, 5), 1), ValueError, "pic"),
    (lambda: bxpicbuf.draw_rect_border(RGB.copy(), (0, 0, 5, 5), 2.0, 1), TypeError, "width"),
    (lambda: bxpicbuf.draw_rect_point(RGB.copy(), 1, 2, 3, 4, 5, None), TypeError, "border_color"),
    (lambda: bxpicbuf.draw_line(RGB.copy(), 0, 0, 5, 5, 1), ValueError, "pic"),
    (lambda: bxpicbuf.draw_line(G8.copy(), 0, 0, 5, 5, 1, width=3), ValueError, "pic"),
    (lambda: bxpicbuf.draw_line(G8.copy(), 0, -2**31 - 1, 5, 5, 1), ValueError, "y0"),
    (lambda: bxpicbuf.draw_spline_segment(G8.copy(), (0, 0), (1, 1), (2, 2), (3,), 1), ValueError, "p3"),
    (lambda: bxpicbuf.draw_spline_segment(RGB.copy(), (0, 0), (1, 1), (2, 2), (3, 3), 1), ValueError, "pic"),
    # colour order
    (lambda: bxpicbuf.convert_rgb_to_yuv(RGB, order="RGB"), ValueError, "order"),
    (lambda: bxpicbuf.convert_yuv_to_rgb(RGB, order=None), TypeError, "order"),
    (lambda: bxpicbuf.convert_bpc_comp(RGB, 8, 1, order="grb"), ValueError, "order"),
    (lambda: bxpicbuf.fill_rect(RGB.copy(), (0, 0, 5, 5), 1, order=b"rgb"), TypeError, "order"),
    (lambda: bxpicbuf.draw_rect_border(RGB.copy(), (0, 0, 5, 5), 2, 1, order="bgra"), ValueError, "order"),
    (lambda: bxpicbuf.draw_rect_point(RGB.copy(), 1, 2, 3, 1, 5, 6, order=""), ValueError, "order"),
    (lambda: bxpicbuf.draw_line(G8.copy(), 0, 0, 5, 5, 1, order="gray"), ValueError, "order"),
    # masked arrays, read or written
    (lambda: bxpicbuf.transform(np.ma.masked_greater(G8, 100)), TypeError, "src"),
    (lambda: bxpicbuf.transform(G8, out=np.ma.masked_array(G8.copy())), TypeError, "out"),
    (lambda: bxpicbuf.convert_bpc_comp(np.ma.masked_array(G8), 16, 1), TypeError, "pic"),
    (lambda: bxpicbuf.insert_component(RGB.copy(), 1, np.ma.masked_array(G8, mask=True)), TypeError, "plane"),
    (lambda: bxpicbuf.plus(np.ma.masked_array(G8.copy()), G8), TypeError, "acc"),
    (lambda: bxpicbuf.transparent_copy(G8.copy(), np.ma.masked_array(G8), 0.5), TypeError, "src"),
    (lambda: bxpicbuf.fill_rect(np.ma.masked_array(RGB.copy()), (0, 0, 5, 5), 1), TypeError, "pic"),
]


@pytest.mark.parametrize("call,error,name", BAD, ids=[str(i) for i in range(len(BAD))])
def test_bad_argument_raises_naming_it(call, error, name):
    with pytest.raises(error) as info:
        call()
    assert str(info.value).startswith(name)


def test_nothing_is_written_when_an_argument_is_bad():
    out = np.full((20, 30), 5, np.uint8)
    with pytest.raises(ValueError):
        bxpicbuf.transform(G8, out=out, rect=(0, 0, 31, 20))
    rgb = RGB.copy()
    with pytest.raises(ValueError):
        bxpicbuf.insert_component(rgb, 1, G8[:, :29])
    acc = G8.copy()
    with pytest.raises(ValueError):
        bxpicbuf.plus(acc, G64)
    yuv = RGB.copy()
    with pytest.raises(ValueError):
        bxpicbuf.convert_rgb_to_yuv(yuv, out=yuv, order="RGB")
    assert (out == 5).all() and np.array_equal(rgb, RGB) and np.array_equal(acc, G8) and np.array_equal(yuv, RGB)


def _strided(shape, strides):
    """A view of a fresh block of bytes, and the block."""
    block = (np.arange(4000) % 251).astype(np.uint8)
    return as_strided(block, shape, strides), block


# Layouts whose elements share memory (strides in bytes): no row step, rows closer than a row, no pixel
# step, pixels closer than a pixel, and a transposed picture whose columns overlap.
OVERLAPPING = [
    ((20, 30), (0, 1)),
    ((20, 30), (10, 1)),
    ((20, 30), (30, 0)),
    ((20, 1), (0, 1)),
    ((10, 12, 3), (36, 2, 1)),
    ((10, 12, 3), (36, 3, 0)),
    ((12, 10), (1, 5)),
]


@pytest.mark.parametrize("shape,strides", OVERLAPPING)
def test_written_arrays_whose_pixels_overlap_are_refused_and_read_ones_copied(shape, strides):
    pic, block = _strided(shape, strides)
    call = bxpicbuf.draw_line if len(shape) == 2 else lambda p, *a: bxpicbuf.draw_line(p, *a, width=2)
    with pytest.raises(ValueError, match=r"^pic: its rows or pixels overlap or interleave in memory"):
        call(pic, 0, 0, 9, 9, 200)
    assert np.array_equal(block, _strided(shape, strides)[1])
    # Read, the same memory is copied as numpy shows it.
    pic.flags.writeable = False
    out = np.zeros(shape, np.uint8)
    assert bxpicbuf.transform(pic, out=out, angle=10.0) is out
    assert out.tobytes() == bxpicbuf.transform(np.ascontiguousarray(pic), angle=10.0).tobytes()


def test_library_refusals_raise(monkeypatch):
    # Each check of the library is also made by the package, so the library
    # is made to refuse here: its result must not pass unnoticed. The bands
    # run on the Python pool, whose calls go through the patched names (the
    # band runner's refusals: test_threads.py).
    for name, call in (
        ("bxpicbuf_extract_component", lambda: bxpicbuf.extract_component(RGB, 1)),
        ("bxpicbuf_insert_component", lambda: bxpicbuf.insert_component(RGB.copy(), 1, G8)),
        ("bxpicbuf_convert_rgb_to_yuv", lambda: bxpicbuf.convert_rgb_to_yuv(RGB)),
        ("bxpicbuf_convert_yuv_to_rgb", lambda: bxpicbuf.convert_yuv_to_rgb(RGB)),
        ("bxpicbuf_convert_bpc_comp", lambda: bxpicbuf.convert_bpc_comp(RGB, 8, 1)),
        ("bxpicbuf_convert_bpc_comp", lambda: bxpicbuf.convert_bpc_comp(np.zeros((400, 500), np.uint8), 8, 3,
                                                                        threads=4)),
        ("bxpicbuf_transform_window", lambda: bxpicbuf.transform(G8)),
        # Refused in bands on the pool's threads too.
        ("bxpicbuf_transform_window", lambda: bxpicbuf.transform(np.zeros((400, 500), np.uint8), threads=4)),
        ("bxpicbuf_transform_window", lambda: bxpicbuf.transform_window(G8.copy(), (0, 0) + G8.shape[::-1], G8,
                                                                        (0, 0) + G8.shape[::-1], bxpicbuf.Map())),
    ):
        with monkeypatch.context() as m:
            m.setattr(bxpicbuf._c, name, lambda *args: 1)
            m.setattr(bxpicbuf._bands, "runner", None)
            with pytest.raises(bxpicbuf.RefusedError):
                call()


def test_the_band_runner_comes_from_its_variable_or_beside_the_library(tmp_path):
    if bxpicbuf.bands_library_path is None:
        pytest.skip("no band runner")
    package_dir = tmp_path / "package"
    shutil.copytree(os.path.dirname(os.path.abspath(bxpicbuf.__file__)), package_dir / "bxpicbuf",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.so.*", "*.dll", "*.dylib"))
    env = {k: v for k, v in os.environ.items() if k not in ("BXPICBUF_LIBRARY", "BXPICBUF_BANDS_LIBRARY")}
    env["PYTHONPATH"] = str(package_dir)
    build = tmp_path / "build"
    build.mkdir()
    library = str(build / "libbxpicbuf.so.0")
    shutil.copyfile(bxpicbuf.library_path, library)
    code = "import bxpicbuf; print(bxpicbuf.bands_library_path)"

    def runner(**extra):
        return subprocess.run([sys.executable, "-c", code], cwd=str(tmp_path), env=dict(env, **extra),
                              capture_output=True, text=True, timeout=60)

    # A library without the runner beside it (nor in the current folder): the Python pool.
    shutil.copyfile(bxpicbuf.bands_library_path, tmp_path / os.path.basename(bxpicbuf.bands_library_path))
    result = runner(BXPICBUF_LIBRARY=library)
    assert result.returncode == 0 and result.stdout.strip() == "None", result.stderr
    beside = str(build / os.path.basename(bxpicbuf.bands_library_path))
    shutil.copyfile(bxpicbuf.bands_library_path, beside)
    result = runner(BXPICBUF_LIBRARY=library)
    assert result.returncode == 0 and result.stdout.strip() == beside, result.stderr
    # The variable comes first, and must name the runner.
    result = runner(BXPICBUF_LIBRARY=library, BXPICBUF_BANDS_LIBRARY=bxpicbuf.bands_library_path)
    assert result.returncode == 0 and result.stdout.strip() == bxpicbuf.bands_library_path, result.stderr
    result = runner(BXPICBUF_LIBRARY=library, BXPICBUF_BANDS_LIBRARY=str(tmp_path / "missing.so"))
    assert result.returncode != 0 and "not a file" in result.stderr
    result = runner(BXPICBUF_LIBRARY=library, BXPICBUF_BANDS_LIBRARY=library)
    assert result.returncode != 0 and "not the band runner" in result.stderr


def _import_in(cwd, env):
    return subprocess.run([sys.executable, "-c", "import bxpicbuf; print(bxpicbuf.library_path)"], cwd=cwd,
                          env=env, capture_output=True, text=True, timeout=60)


def test_library_comes_from_the_variable_and_never_from_the_current_directory(tmp_path):
    # The package's modules without the library an install puts beside them.
    package_dir = tmp_path / "package"
    shutil.copytree(os.path.dirname(os.path.abspath(bxpicbuf.__file__)), package_dir / "bxpicbuf",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.so.*", "*.dll", "*.dylib"))
    env = {k: v for k, v in os.environ.items() if k not in ("BXPICBUF_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(package_dir)
    probe = subprocess.run([sys.executable, "-c", "import ctypes; ctypes.CDLL('libbxpicbuf.so.0')"], cwd=tmp_path,
                           env=env, capture_output=True, timeout=60)
    if probe.returncode == 0 or sys.platform == "win32":
        pytest.skip("the library is installed where the system loader finds it")
    for name in ("libbxpicbuf.so.0", "libbxpicbuf.so"):
        with open(bxpicbuf.library_path, "rb") as f, open(tmp_path / name, "wb") as g:
            g.write(f.read())
    result = _import_in(tmp_path, env)
    assert result.returncode != 0 and "BXPICBUF_LIBRARY" in result.stderr

    result = _import_in(tmp_path, dict(env, BXPICBUF_LIBRARY=str(tmp_path / "missing.so")))
    assert result.returncode != 0 and "not a file" in result.stderr
    result = _import_in("/", dict(env, BXPICBUF_LIBRARY=str(tmp_path / "libbxpicbuf.so.0")))
    assert result.returncode == 0 and result.stdout.strip() == str(tmp_path / "libbxpicbuf.so.0")
