"""Running a call in bands of rows on the package's one thread pool.

Every call that takes ``threads=`` cuts its rows into bands and runs them
here: the calling thread takes bands itself while up to ``threads - 1``
threads of the pool take the others, each pulling the next band when it is
done with one (rows of a turned picture carry unequal work). The library
releases the interpreter lock in each call, so the bands run in parallel.
Each band writes only its own rows, and every call cut this way gives the
same bytes for every cut.

The bands of transform and of most per-pixel calls go to the package's
native band runner (python/native, found by _lib) when there is one: one
ctypes call hands over every band, so the interpreter lock is released once
for the whole call, and the runner's own threads pull the bands. Without it,
and for convert_bpc_comp and transparent_copy, the bands run on a Python
pool, one library call a band.

Either pool is made at the first call that needs it, with as many threads
as any call has asked for, and made anew in a child process after fork (the
parent's threads do not exist there).
"""

import concurrent.futures
import ctypes
import os
import threading

from . import _lib
from ._pictures import integer

# Threads a call may ask for; more than this is a mistake, not a machine.
MAX_THREADS = 4096
# The fewest pixels a band gets, so that a small picture is not cut into
# bands that cost more to hand out than to compute: a resampling's band, and
# one of the per-pixel calls, which move their bytes about as fast as the
# memory takes them on one thread (2048 x 2048 Gray8 plus: 0.22 ms on one
# thread, 0.61 in 15 bands).
MIN_BAND_PIXELS = 1 << 15
MIN_PER_PIXEL_BAND = 1 << 20
# Bands per thread: one, since every band costs its thread a turn at the
# interpreter lock, which the threads take one after another (2048 x 2048
# Rgb8 turned 30 degrees on 15 threads: fixed-point nearest 0.79 ms in 15
# bands, 1.03 in 30, 2.3 in 120). Calls whose pixels cost several times more
# (the double bicubic kernel) ask for two, so that threads that finish early
# take over work from the rows that carry more (4.95 ms in 30 bands, 5.87 in
# 15).
BANDS_PER_THREAD = 1
# Bands per thread on the band runner, which hands out a band for the cost
# of an atomic add: four, so that threads slowed by other work on the
# machine, or given the rows that carry more, leave theirs to the others
# (2048 x 2048 turned 30 degrees on 15 threads under a load of 6, interleaved:
# Gray8 nearest 0.78 ms in 15 bands, 0.66 in 30, 0.62 in 60, 0.61 in 90;
# Rgb8 bicubic 6.8, 6.5, 6.0, 5.9; no gain beyond).
RUNNER_BANDS_PER_THREAD = 4
# The per-pixel calls that the band runner makes (plus, the YUV conversions,
# the component calls) take bands of 128 Ki pixels or more, four a thread:
# a band costs the runner little more than the call, and the conversions
# do enough work a pixel to gain from more threads (2048 x 2048 on 15
# threads, against a band a thread of a million pixels or more on the
# Python pool: RGB to YUV 0.85 to 0.30 ms, plus 0.26 to 0.11, extract 0.27
# to 0.11; 4096 x 4096 plus 0.88 to 0.27).
RUNNER_PER_PIXEL_BANDS_PER_THREAD = 4
RUNNER_MIN_PER_PIXEL_BAND = 1 << 17

# The package's native band runner (see _lib), None where it is not found.
runner = _lib.bands

_lock = threading.Lock()
_pool = None
_pool_size = 0
_pool_pid = None


def cores():
    """The cores this process may run on (its CPU affinity where the
    system tells it)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def check_threads(threads):
    """The thread count of a ``threads=`` argument: None for every core."""
    if threads is None:
        return cores()
    return integer(threads, "threads", 1, MAX_THREADS)


def _pool_of(size):
    global _pool, _pool_size, _pool_pid
    with _lock:
        if _pool is None or _pool_pid != os.getpid() or _pool_size < size:
            old = _pool if _pool_pid == os.getpid() else None
            _pool = concurrent.futures.ThreadPoolExecutor(max_workers=size, thread_name_prefix="bxpicbuf")
            _pool_size, _pool_pid = size, os.getpid()
            if old is not None:
                old.shutdown(wait=False)  # its threads end once their bands are done
        return _pool


def band_count(rows, threads, row_pixels, per_thread=BANDS_PER_THREAD, min_pixels=MIN_BAND_PIXELS):
    """How many bands ``rows`` rows of ``row_pixels`` pixels are cut into,
    bands of ``min_pixels`` or more: one when one thread is asked for or the
    rows are few."""
    if threads == 1:
        return 1
    return max(1, min(rows, threads * per_thread, rows * row_pixels // min_pixels))


def bounds(rows, bands):
    """Row bounds of ``bands`` bands of ``rows`` rows: band k of n holds rows
    ``rows * k // n`` up to ``rows * (k + 1) // n``, as the band runner cuts
    them."""
    return [rows * k // bands for k in range(bands + 1)]


def cuts(rows, threads, row_pixels, per_thread=BANDS_PER_THREAD, min_pixels=MIN_BAND_PIXELS):
    """Row bounds of the bands for ``rows`` rows of ``row_pixels`` pixels
    (see band_count and bounds)."""
    return bounds(rows, band_count(rows, threads, row_pixels, per_thread, min_pixels))


def transform_window(dst, dst_at, parts, counts, src, src_at, map_ref, interp, fast, threads):
    """Runs the window call on ``counts[k]`` bands of rows of each rectangle
    ``parts[k]`` of ``dst`` in one call of the band runner, on up to
    ``threads`` threads; the window call's result of the first band it
    refused (in the order of the parts and rows), or 0."""
    rects = (_lib.Rect * len(parts))(*(_lib.Rect(*p) for p in parts))
    bands = (ctypes.c_int * len(counts))(*counts)
    return runner.bxpicbuf_bands_transform_window(dst, dst_at, rects, bands, len(parts), src, src_at, map_ref, interp,
                                                  fast, threads)


def run(work, jobs, threads):
    """Calls ``work(job)`` for every job of the list, on the calling thread
    and up to ``threads - 1`` threads of the pool; returns when all are done
    and raises the first exception a job raised."""
    if threads == 1 or len(jobs) <= 1:
        for job in jobs:
            work(job)
        return
    lock = threading.Lock()
    pending = iter(jobs)
    errors = []

    def take():
        while True:
            with lock:
                job = next(pending, None)
            if job is None:
                return
            try:
                work(job)
            except BaseException as e:  # raised by the caller once every band has stopped
                errors.append(e)
                return

    helpers = min(threads, len(jobs)) - 1
    pool = _pool_of(helpers)
    futures = [pool.submit(take) for _ in range(helpers)]
    take()
    # Helpers the pool has not started yet would find no job left.
    concurrent.futures.wait([f for f in futures if not f.cancel()])
    if errors:
        raise errors[0]
