"""bxpicbuf.transform with its default threads (one per core) against
cv2.warpAffine with its default threads and Pillow's Image.rotate and
Image.transform, in one process: 2048 x 2048 Rgb8 and Gray8 turned 30
degrees about the centre into a picture of the same size, each method.

    BXPICBUF_LIBRARY=build/release/libbxpicbuf.so.0 build/python-venv/bin/python \
        python/bench/bench_cores.py [--size 2048] [--repeat 21] [--angle 30]

Each figure is the median of the repeats in milliseconds, the calls of the
libraries interleaved repeat by repeat so that a change of the machine's
load falls on all of them alike, in an order drawn anew for each repeat
(seeded): the call that comes right after Pillow's long calls on one
thread finds the other cores asleep and pays for waking them (OpenCV's
nearest 1.05 ms there against 0.74 to 0.97 elsewhere), so no call keeps
that place. OpenCV takes the same map (its pixel
centres at k, ours at k + 0.5) and leaves the pixels without a source
position alone (BORDER_TRANSPARENT), as bxpicbuf does; its cubic weights
differ from Catmull-Rom, the work per pixel is the same (16 taps). Pillow
(which keeps an RGB pixel in four bytes) turns about the centre with
rotate and takes the affine map with transform. The last columns are the
bxpicbuf time over OpenCV's and over Pillow's best, plain and fast.
"""

import argparse
import os
import random
import statistics
import time

import numpy as np

import bxpicbuf

try:
    import cv2
except ImportError:  # Debian: python3-opencv
    cv2 = None
try:
    from PIL import Image
except ImportError:  # Debian: python3-pil
    Image = None

METHODS = ("nearest", "bilinear", "bicubic")


def medians(calls, repeat):
    """The median time of each call (a dict of name: function) in ms, the
    calls run in turn within each repeat, in an order drawn for the repeat,
    after one warm-up run."""
    for fn in calls.values():
        fn()
    times = {name: [] for name in calls}
    order = random.Random(1)
    for _ in range(repeat):
        names = list(calls)
        order.shuffle(names)
        for name in names:
            fn = calls[name]
            t = time.perf_counter()
            fn()
            times[name].append(time.perf_counter() - t)
    return {name: statistics.median(ts) * 1e3 for name, ts in times.items()}


def calls_for(src, angle):
    n = src.shape[0]
    dst = np.zeros_like(src)
    calls = {}
    for interp in METHODS:
        calls["bxpicbuf " + interp] = lambda interp=interp: bxpicbuf.transform(src, out=dst, angle=angle,
                                                                              interp=interp)
        calls["bxpicbuf fast " + interp] = lambda interp=interp: bxpicbuf.transform(src, out=dst, angle=angle,
                                                                                   interp=interp, fast=True)
    m = bxpicbuf.Map((n - 1) / 2.0, (n - 1) / 2.0, n / 2.0, n / 2.0, angle, 1.0)
    if cv2 is not None:
        M = np.array([[m.cos, -m.sin, m.x0 - 0.5], [m.sin, m.cos, m.y0 - 0.5]])
        out = np.zeros_like(src)
        for interp, flag in zip(METHODS, (cv2.INTER_NEAREST, cv2.INTER_LINEAR, cv2.INTER_CUBIC)):
            calls["cv2 " + interp] = lambda flag=flag: cv2.warpAffine(
                src, M, (n, n), dst=out, flags=flag | cv2.WARP_INVERSE_MAP, borderMode=cv2.BORDER_TRANSPARENT)
    if Image is not None:
        picture = Image.fromarray(src)
        # Output pixel centre (i + 0.5, j + 0.5) reads source (a x + b y + c, d x + e y + f).
        coeffs = (m.cos, -m.sin, m.x0 - 0.5 * m.cos + 0.5 * m.sin, m.sin, m.cos, m.y0 - 0.5 * m.sin - 0.5 * m.cos)
        for interp, flag in zip(METHODS, (Image.NEAREST, Image.BILINEAR, Image.BICUBIC)):
            calls["Pillow rotate " + interp] = lambda flag=flag: picture.rotate(angle, resample=flag)
            calls["Pillow transform " + interp] = lambda flag=flag: picture.transform(
                (n, n), Image.AFFINE, coeffs, resample=flag)
    return calls


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--size", type=int, default=2048)
    ap.add_argument("--repeat", type=int, default=21)
    ap.add_argument("--angle", type=float, default=30.0)
    args = ap.parse_args()
    n = args.size
    rng = np.random.default_rng(1)
    print("%d x %d turned %g degrees, median of %d in ms; %d cores, %s, %s, load %s" % (
        n, n, args.angle, args.repeat, os.cpu_count(),
        "OpenCV %s (%d threads)" % (cv2.__version__, cv2.getNumThreads()) if cv2 else "no cv2 (python3-opencv)",
        "Pillow %s" % Image.__version__ if Image else "no Pillow (python3-pil)",
        " ".join("%.1f" % v for v in os.getloadavg())))
    print("%-7s %-9s %9s %9s %9s %9s %9s %11s %11s" % ("format", "method", "bxpicbuf", "fast", "cv2", "Pillow rot",
                                                       "Pillow tr", "/cv2 (fast)", "/Pillow"))
    for name, shape in (("Rgb8", (n, n, 3)), ("Gray8", (n, n))):
        src = rng.integers(0, 256, size=shape, dtype=np.uint8)
        t = medians(calls_for(src, args.angle), args.repeat)
        for interp in METHODS:
            ours, fast = t["bxpicbuf " + interp], t["bxpicbuf fast " + interp]
            cv = t.get("cv2 " + interp, float("nan"))
            rot, tr = t.get("Pillow rotate " + interp, float("nan")), t.get("Pillow transform " + interp, float("nan"))
            print("%-7s %-9s %9.2f %9.2f %9.2f %9.2f %9.2f %5.2f (%.2f) %5.2f (%.2f)" % (
                name, interp, ours, fast, cv, rot, tr, ours / cv, fast / cv, ours / min(rot, tr), fast / min(rot, tr)))


if __name__ == "__main__":
    main()
