"""threads=: bands of rows on the package's pool give the bytes of one
band; and several threads of the caller's calling at once give the bytes of
one."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import bxpicbuf
from conftest import random_picture
from reference import transform_whole


def test_threads_on_bands_and_on_separate_pictures(rng):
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
def test_bands_on_the_pool_give_the_whole_call_for_any_thread_count(rng, shape, dtype):
    src = random_picture(rng, shape, dtype)
    for interp in ("nearest", "bilinear", "bicubic"):
        for fast in (False, True) if dtype == np.uint8 else (False,):
            want = transform_whole(src, (400, 280), 37.0, 1.15, interp, fast, 5).tobytes()
            for threads in (1, 2, 7, None):
                got = bxpicbuf.transform(src, angle=37.0, scale=1.15, size=(400, 280), interp=interp, fast=fast,
                                         fill=5, threads=threads)
                assert got.tobytes() == want, (interp, fast, threads)


def test_per_pixel_calls_in_bands_give_the_bytes_of_one_band(rng, monkeypatch):
    monkeypatch.setattr(bxpicbuf._bands, "MIN_PER_PIXEL_BAND", 1 << 12)  # bands of these small pictures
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
def test_a_child_forked_after_the_pool_started_makes_its_own(rng):
    src = random_picture(rng, (300, 420), np.uint8)
    want = bxpicbuf.transform(src, angle=10.0, threads=4).tobytes()  # the pool's threads run now
    pid = os.fork()
    if pid == 0:  # the child: the parent's pool threads do not exist here
        ok = bxpicbuf.transform(src, angle=10.0, threads=4).tobytes() == want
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
