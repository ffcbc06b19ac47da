"""Several threads transforming at once give the bytes of one thread."""

import threading

import numpy as np

import bxpicbuf
from conftest import random_picture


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
