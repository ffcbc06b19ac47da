"""A 2048 x 2048 Rgb8 rotation through the bxpicbuf package against
cv2.warpAffine in the same process: one thread, then 8 threads on bands.

    BXPICBUF_LIBRARY=build/release/libbxpicbuf.so.0 build/python-venv/bin/python \
        python/bench/bench_transform.py [--size 2048] [--threads 8] [--repeat 15]

bxpicbuf runs its fast (16.16 fixed-point) Catmull-Rom bicubic kernel;
OpenCV runs INTER_CUBIC (its own cubic weights, so the pictures differ; the
work per pixel is the same: 16 taps of 3 bytes). Both turn the picture by
30 degrees about its centre into a picture of the same size, the pixels
without a source position left as they were (OpenCV: BORDER_TRANSPARENT).
The figure is the median of the repeats in milliseconds. OpenCV's own
threads are off (cv2.setNumThreads(1)) in the rows marked 1 and in the
banded rows; the row "cv2 own threads" lets it use them.
"""

import argparse
import statistics
import threading
import time

import numpy as np

import bxpicbuf

try:
    import cv2
except ImportError:  # Debian: python3-opencv
    cv2 = None


def timed(fn, repeat):
    fn()  # warm: page in the destination, load the code
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e3


def in_bands(n, height, work):
    rows = [height * k // n for k in range(n + 1)]
    threads = [threading.Thread(target=work, args=(rows[k], rows[k + 1])) for k in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--size", type=int, default=2048)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("--angle", type=float, default=30.0)
    args = ap.parse_args()
    n, angle = args.size, args.angle

    rng = np.random.default_rng(1)
    src = rng.integers(0, 256, size=(n, n, 3), dtype=np.uint8)
    dst = np.zeros_like(src)
    kw = dict(angle=angle, interp="bicubic", fast=True)

    rows = []
    rows.append(("bxpicbuf transform bicubic fast", 1,
                 timed(lambda: bxpicbuf.transform(src, out=dst, **kw), args.repeat)))
    rows.append(("bxpicbuf transform bicubic fast", args.threads, timed(lambda: in_bands(
        args.threads, n, lambda y0, y1: bxpicbuf.transform(src, out=dst, rect=(0, y0, n, y1), **kw)), args.repeat)))

    if cv2 is not None:
        # The same map: destination pixel (i, j) samples source x = x0 + i*cos - j*sin (pixel
        # centres at k + 0.5), which OpenCV takes with centres at k.
        m = bxpicbuf.Map((n - 1) / 2.0, (n - 1) / 2.0, n / 2.0, n / 2.0, angle, 1.0)
        M = np.array([[m.cos, -m.sin, m.x0 - 0.5], [m.sin, m.cos, m.y0 - 0.5]])
        flags = cv2.INTER_CUBIC | cv2.WARP_INVERSE_MAP
        out = np.zeros_like(src)

        def cv_band(y0, y1):
            band = M.copy()
            band[:, 2] += M[:, 1] * y0
            cv2.warpAffine(src, band, (n, y1 - y0), dst=out[y0:y1], flags=flags,
                           borderMode=cv2.BORDER_TRANSPARENT)

        own = cv2.getNumThreads()
        cv2.setNumThreads(1)
        rows.append(("cv2.warpAffine INTER_CUBIC", 1, timed(lambda: cv_band(0, n), args.repeat)))
        rows.append(("cv2.warpAffine INTER_CUBIC", args.threads,
                     timed(lambda: in_bands(args.threads, n, cv_band), args.repeat)))
        cv2.setNumThreads(own)
        rows.append(("cv2.warpAffine INTER_CUBIC, cv2 own threads", own, timed(lambda: cv_band(0, n), args.repeat)))

    print("%d x %d Rgb8, turned %g degrees, median of %d (%s)" % (n, n, angle, args.repeat,
                                                                  "OpenCV " + cv2.__version__ if cv2 else
                                                                  "no cv2: install python3-opencv"))
    print("%-46s %7s %10s %8s" % ("call", "threads", "ms", "Mpix/s"))
    for name, threads, ms in rows:
        print("%-46s %7d %10.2f %8.0f" % (name, threads, ms, n * n / ms / 1e3))
    if cv2 is not None:
        ours = {t: ms for name, t, ms in rows if name.startswith("bxpicbuf")}
        theirs = {t: ms for name, t, ms in rows if name == "cv2.warpAffine INTER_CUBIC"}
        for t in sorted(ours):
            print("bxpicbuf / cv2 time, %d thread%s: %.2f" % (t, "" if t == 1 else "s", ours[t] / theirs[t]))


if __name__ == "__main__":
    main()
