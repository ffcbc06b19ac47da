"""threads=: bands of rows on the package's pool give the bytes of one
band; and several threads of the caller's calling at once give the bytes of
one. transform's bands run on the native band runner where it is found, and
on the Python pool without it (both are tested)."""

import ctypes
import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

import bxpicbuf
from bxpicbuf import _bands, _lib
from conftest import random_picture
from reference import transform_whole

RUNNER = _bands.runner


@pytest.fixture(params=["native", "python"])
def runner(request, monkeypatch):
    """Each test of transform's bands on the band runner and on the Python
    pool (the runner put aside, as where it is not found)."""
    if request.param == "python":
        monkeypatch.setattr(_bands, "runner", None)
    elif RUNNER is None:
        if sys.platform.startswith("linux"):  # built beside the library wherever CMake builds it
            pytest.fail("no band runner beside %s" % bxpicbuf.library_path)
        pytest.skip("no band runner on this platform")
    return request.param


def test_threads_on_bands_and_on_separate_pictures(rng, runner):
    src = random_picture(rng, (300, 280, 3), np.uint8)
    kw = dict(angle=23.0, scale=1.2, interp="bicubic", fast=True)
    one = bxpicbuf.transform(src, **kw)

    banded = np.zeros_like(one)
    rows = np.linspace(0, one.shape[0], 9).astype(int)
    separate = [None] * 8
    errors = []

    def work(k):
        try:
            for _ in range(3):
                bxpicbuf.transform(src, out=banded, rect=(0, rows[k], one.shape[1], rows[k + 1]), **kw)
                separate[k] = bxpicbuf.transform(src, **kw)
        except Exception as e:  # reported below, in the main thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert banded.tobytes() == one.tobytes()
    assert all(s.tobytes() == one.tobytes() for s in separate)


BIG = [((300, 420), np.uint8), ((300, 420, 3), np.uint8), ((300, 420), np.float64)]


@pytest.mark.parametrize("shape,dtype", BIG)
def test_bands_on_the_pool_give_the_whole_call_for_any_thread_count(rng, shape, dtype, runner):
    src = random_picture(rng, shape, dtype)
    for interp in ("nearest", "bilinear", "bicubic"):
        for fast in (False, True) if dtype == np.uint8 else (False,):
            want = transform_whole(src, (400, 280), 37.0, 1.15, interp, fast, 5).tobytes()
            for threads in (1, 2, 7, None):
                got = bxpicbuf.transform(src, angle=37.0, scale=1.15, size=(400, 280), interp=interp, fast=fast,
                                         fill=5, threads=threads)
                assert got.tobytes() == want, (interp, fast, threads)


@pytest.mark.parametrize("shape,dtype", BIG)
def test_bands_of_a_rect_and_a_frame_give_the_bytes_of_one_thread(rng, shape, dtype, runner, monkeypatch):
    monkeypatch.setattr(_bands, "BANDS_PER_THREAD", 3)  # bands of unequal rows, more than the threads
    src = random_picture(rng, shape, dtype)
    before = random_picture(rng, (290, 410) + shape[2:], dtype)
    for kw in (dict(rect=(13, 7, 400, 281)), dict(frame=((3, 2, 405, 288), (40, 30, 350, 250)))):
        for interp in ("nearest", "bilinear", "bicubic"):
            for fast in (False, True) if dtype == np.uint8 else (False,):
                call = dict(angle=-61.0, scale=0.9, interp=interp, fast=fast, **kw)
                one = bxpicbuf.transform(src, out=before.copy(), threads=1, **call).tobytes()
                for threads in (2, 7, None):
                    got = bxpicbuf.transform(src, out=before.copy(), threads=threads, **call)
                    assert got.tobytes() == one, (kw, interp, fast, threads)


def test_per_pixel_calls_in_bands_give_the_bytes_of_one_band(rng, monkeypatch, runner):
    monkeypatch.setattr(bxpicbuf._bands, "MIN_PER_PIXEL_BAND", 1 << 12)  # bands of these small pictures
    monkeypatch.setattr(bxpicbuf._bands, "RUNNER_MIN_PER_PIXEL_BAND", 1 << 12)
    rgb = random_picture(rng, (333, 250, 3), np.uint8)
    words = random_picture(rng, (333, 250, 3), np.uint16, bits=12)
    floats = random_picture(rng, (333, 250, 3), np.float32)
    gray = random_picture(rng, (333, 250), np.uint8)
    doubles = random_picture(rng, (333, 250), np.float64)
    calls = [
        lambda t: bxpicbuf.convert_bpc_comp(rgb, 12, 1, threads=t),
        lambda t: bxpicbuf.convert_bpc_comp(words, 8, 3, bits=12, threads=t),
        lambda t: bxpicbuf.convert_bpc_comp(floats, 32, 1, order="rgb", threads=t),
        lambda t: bxpicbuf.convert_rgb_to_yuv(rgb, order="rgb", threads=t),
        lambda t: bxpicbuf.convert_yuv_to_rgb(words, bits=12, threads=t),
        lambda t: bxpicbuf.convert_rgb_to_yuv(rgb.copy(), threads=t),
        lambda t: (lambda a: bxpicbuf.convert_yuv_to_rgb(a, out=a, threads=t))(rgb.copy()),  # in place
        lambda t: (lambda a: bxpicbuf.plus(a, a, threads=t))(doubles.copy()),
        lambda t: bxpicbuf.extract_component(rgb, 2, threads=t),
        lambda t: bxpicbuf.insert_component(floats.copy(), 1, floats[..., 0], threads=t),
        lambda t: bxpicbuf.plus(gray.copy(), gray[::-1], threads=t),
        lambda t: bxpicbuf.plus(doubles.copy(), doubles, threads=t),
        lambda t: bxpicbuf.transparent_copy(gray.copy(), gray[::-1], 0.3, (7, 11, 240, 300), threads=t),
        lambda t: bxpicbuf.transparent_copy(doubles.copy(), doubles * 2.0, 0.75, threads=t),
    ]
    for k, call in enumerate(calls):
        one = call(1).tobytes()
        assert all(call(t).tobytes() == one for t in (3, 16, None)), k


@pytest.mark.parametrize("threads,error", [(0, ValueError), (-2, ValueError), (2.0, TypeError), (True, TypeError),
                                           ("4", TypeError), (10**6, ValueError)])
def test_threads_is_a_positive_count(threads, error):
    pic = np.zeros((8, 8), np.uint8)
    for call in (lambda: bxpicbuf.transform(pic, threads=threads), lambda: bxpicbuf.plus(pic, pic, threads=threads),
                 lambda: bxpicbuf.convert_bpc_comp(pic, 8, 3, threads=threads)):
        with pytest.raises(error, match="^threads"):
            call()


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_a_child_forked_after_the_pool_started_makes_its_own(rng, runner):
    src = random_picture(rng, (300, 420), np.uint8)
    want = bxpicbuf.transform(src, angle=10.0, threads=4).tobytes()  # the pool's threads run now
    native = runner == "native"
    assert not native or RUNNER.bxpicbuf_bands_pool_threads() > 0
    pid = os.fork()
    if pid == 0:  # the child: the parent's pool threads do not exist here
        try:
            ok = not native or RUNNER.bxpicbuf_bands_pool_threads() == 0
            ok = ok and bxpicbuf.transform(src, angle=10.0, threads=4).tobytes() == want
            ok = ok and (not native or RUNNER.bxpicbuf_bands_pool_threads() > 0)
        finally:
            os._exit(0 if ok else 1)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.05)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        pytest.fail("the forked child did not finish its transform in 60 s")
    assert os.waitstatus_to_exitcode(status) == 0


def _runner_call(dst, parts, counts, src, src_at, map_, threads, interp=1, short=0):
    """One call of the band runner on whole-picture arrays, src the piece of
    the whole source that src_at = (x, y, whole width, whole height) gives;
    dst's record ``short`` bytes short of its rows."""
    d, s = _pic(dst), _pic(src)
    d.nSize -= short
    at = ctypes.byref(_lib.Window(0, 0, dst.shape[1], dst.shape[0]))
    return _bands.transform_window(ctypes.byref(d), at, parts, counts, ctypes.byref(s),
                                   ctypes.byref(_lib.Window(*src_at)), ctypes.byref(map_._rec), interp, 0, threads)


def _pic(a):
    return _lib.Pic(a.ctypes.data, a.nbytes, a.strides[0], a.shape[1], a.shape[0], 1, 8)


@pytest.mark.skipif(RUNNER is None, reason="no band runner")
def test_the_runner_gives_the_first_refused_band_and_computes_the_others(rng):
    src = random_picture(rng, (200, 300), np.uint8)
    m = bxpicbuf.Map(149.5, 99.5, 150.0, 100.0, 8.0, 1.0)  # transform's, about the centres
    want = transform_whole(src, (300, 200), 8.0, 1.0, "bilinear", False, 77)
    # The piece holds the source rows 0 to 120 only: the bands below about
    # row 90 read rows it does not hold, and the window call refuses them.
    piece = np.ascontiguousarray(src[:120])
    for threads in (1, 3, 16):
        dst = np.full((200, 300), 77, np.uint8)
        assert _runner_call(dst, [(0, 0, 300, 200)], [20], piece, (0, 0, 300, 200), m, threads) == 1
        refused = [k for k in range(20) if (dst[10 * k:10 * k + 10] == 77).all()]
        assert refused and refused == list(range(refused[0], 20)), threads
        assert dst[:10 * refused[0]].tobytes() == want[:10 * refused[0]].tobytes()
        dst = np.full((200, 300), 77, np.uint8)
        assert _runner_call(dst, [(0, 0, 300, 200)], [20], src, (0, 0, 300, 200), m, threads) == 0
        assert dst.tobytes() == want.tobytes()


@pytest.mark.skipif(RUNNER is None, reason="no band runner")
@pytest.mark.parametrize("parts,counts,short", [
    ([(0, 0, 50, 40), (40, 30, 60, 60)], [2, 2], 0),  # parts that overlap
    ([(0, 0, 61, 10)], [1], 0),                        # past dst's right edge
    ([(0, -1, 10, 10)], [1], 0),
    ([(5, 0, 4, 10)], [1], 0),                         # right before left
    ([(0, 0, 60, 60)], [4], 1),                        # dst's rows pass its bytes
])
def test_the_runner_refuses_parts_it_cannot_run(parts, counts, short):
    src = np.arange(60 * 60, dtype=np.uint32).astype(np.uint8).reshape(60, 60)
    dst = np.zeros((60, 60), np.uint8)
    assert _runner_call(dst, parts, counts, src, (0, 0, 60, 60), bxpicbuf.Map(), 4, short=short) == -1
    assert not dst.any()  # nothing computed


@pytest.mark.skipif(RUNNER is None, reason="no band runner")
def test_a_destination_that_shares_the_source_bytes_runs_on_one_thread():
    # The window call leaves those bytes unspecified, but on one thread:
    # threads would race. The pool is not woken for it.
    whole = np.arange(300 * 300, dtype=np.uint32).astype(np.uint8).reshape(300, 300)
    one = whole.copy()
    assert _runner_call(one[100:], [(0, 0, 300, 200)], [1], one, (0, 0, 300, 300), bxpicbuf.Map(), 1) == 0
    assert _runner_call(whole[100:], [(0, 0, 300, 200)], [8], whole, (0, 0, 300, 300), bxpicbuf.Map(), 8) == 0
    assert whole.tobytes() == one.tobytes()


@pytest.mark.skipif(RUNNER is None, reason="no band runner")
def test_the_runner_refuses_per_pixel_calls_it_cannot_make():
    rgb = np.arange(40 * 30 * 3, dtype=np.uint32).astype(np.uint8).reshape(40, 30, 3)
    gray = np.zeros((40, 30), np.uint8)
    r, g = _lib.Pic(rgb.ctypes.data, rgb.nbytes, 90, 30, 40, 3, 8), _pic(gray)
    call = RUNNER.bxpicbuf_bands_per_pixel
    assert call(3, ctypes.byref(g), ctypes.byref(r), 1, 4, 4) == 0 and (gray == rgb[..., 1]).all()
    gray[:] = 0
    # The library refuses a component the source does not have, band by band.
    assert call(3, ctypes.byref(g), ctypes.byref(r), 3, 4, 4) == 1
    short = _lib.Pic(gray.ctypes.data, gray.nbytes - 1, 30, 30, 40, 1, 8)  # rows past its bytes
    other = _lib.Pic(gray.ctypes.data, 30 * 39, 30, 30, 39, 1, 8)  # another height
    for args in ((5, g, r, 0), (-1, g, r, 0), (3, short, r, 1), (3, other, r, 1)):
        assert call(args[0], ctypes.byref(args[1]), ctypes.byref(args[2]), args[3], 4, 4) == -1
    assert not gray.any()


def test_a_refusal_of_the_runner_raises(monkeypatch):
    class Refusing:
        def bxpicbuf_bands_transform_window(self, *args):
            return 1

        def bxpicbuf_bands_per_pixel(self, *args):
            return 1

    monkeypatch.setattr(_bands, "runner", Refusing())
    with pytest.raises(bxpicbuf.RefusedError, match="TransformWindow"):
        bxpicbuf.transform(np.zeros((400, 500), np.uint8), threads=4)
    with pytest.raises(bxpicbuf.RefusedError, match="ExtractComponent"):
        bxpicbuf.extract_component(np.zeros((400, 500, 3), np.uint8), 1)
