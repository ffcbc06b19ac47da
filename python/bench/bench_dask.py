"""bxpicbuf.dask.transform on a LocalCluster of this machine's cores.

    BXPICBUF_LIBRARY=build/release/libbxpicbuf.so.0 build/python-venv/bin/python \
        python/bench/bench_dask.py [--size 16384] [--chunk 2048] [--repeat 5] \
        [--zarr-size 65536] [--zarr-dir DIR] [--worker-memory 1GiB]

1. Against the in-memory call: a --size squared Gray8 source turned 30
   degrees (bilinear), held in the workers' memory (made there and
   persisted), transformed into a result kept there too (persist), against
   bxpicbuf.transform of the same picture in this process with its default
   threads. One worker process of one thread per core, all on 127.0.0.1.
   The result is fetched once and compared byte for byte with the
   in-memory call.
2. Zarr to zarr beyond one call: a --zarr-size squared Gray8 store (made by
   the workers, uncompressed, in --chunk squared chunks) turned into
   another store by workers limited to --worker-memory each; the time, and
   each worker's largest resident size (getrusage) against its limit.
   --zarr-size 0 leaves this part out. The stores go to --zarr-dir (a
   temporary folder by default) and are removed at the end.

Figures are medians in seconds over --repeat runs (part 2: one run).
"""

import argparse
import logging
import os
import resource
import shutil
import statistics
import tempfile
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster, wait

import bxpicbuf
import bxpicbuf.dask as bd


def pattern(block, block_info=None):
    """Pixels that depend on their place in the whole picture, made where the block is."""
    (y0, y1), (x0, x1) = block_info[None]["array-location"]
    rows = np.arange(y0, y1, dtype=np.uint32)[:, None]
    cols = np.arange(x0, x1, dtype=np.uint32)[None, :]
    return ((rows * 7 + cols * 13 + (rows * cols >> 9)) & 255).astype(np.uint8)


def source(size, chunk):
    return da.map_blocks(pattern, da.empty((size, size), np.uint8, chunks=chunk), dtype=np.uint8)


def transform_tasks(dask_scheduler):
    """How many tasks of bxpicbuf.dask.transform the scheduler knows."""
    return sum(1 for key in dask_scheduler.tasks if "bxpicbuf-transform" in str(key))


def peak_rss():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def in_memory(args, cores):
    kw = dict(angle=30.0, interp="bilinear")
    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        x = source(args.size, args.chunk).persist()
        wait(x)
        runs = []
        for k in range(args.repeat + 1):  # the first run warms the workers
            t = time.perf_counter()
            y = bd.transform(x, **kw).persist()
            wait(y)
            runs.append(time.perf_counter() - t)
            if k < args.repeat:
                # The next run's keys are the same: forget these, or it would find them computed.
                client.cancel(y)
                del y
                while client.run_on_scheduler(transform_tasks):
                    time.sleep(0.01)
        src = x.compute()
        got = y.compute()
    local = []
    for _ in range(args.repeat + 1):
        t = time.perf_counter()
        want = bxpicbuf.transform(src, **kw)
        local.append(time.perf_counter() - t)
    same = got.tobytes() == want.tobytes()
    d, m = statistics.median(runs[1:]), statistics.median(local[1:])
    print("%d x %d Gray8 bilinear 30 degrees, chunks %d: LocalCluster of %d workers %.3f s, in memory (%d threads) "
          "%.3f s, ratio %.2f; same bytes: %s" % (args.size, args.size, args.chunk, cores, d, bxpicbuf._bands.cores(),
                                                 m, d / m, same))


def zarr_to_zarr(args, cores):
    import zarr

    folder = args.zarr_dir or tempfile.mkdtemp(prefix="bxpicbuf-zarr-")
    os.makedirs(folder, exist_ok=True)
    src_path, dst_path = os.path.join(folder, "in.zarr"), os.path.join(folder, "out.zarr")
    try:
        with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None, memory_limit=args.worker_memory,
                          silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
            t = time.perf_counter()
            source(args.zarr_size, args.chunk).to_zarr(src_path, compressor=None, overwrite=True)
            made = time.perf_counter() - t
            pids = client.run(os.getpid)
            t = time.perf_counter()
            y = bd.transform(zarr.open(src_path, mode="r"), angle=30.0, interp="bilinear")
            y.to_zarr(dst_path, compressor=None, overwrite=True)
            took = time.perf_counter() - t
            peaks = client.run(peak_rss)
            restarted = client.run(os.getpid) != pids
            limit = cluster.workers[next(iter(cluster.workers))].memory_manager.memory_limit if hasattr(
                cluster.workers[next(iter(cluster.workers))], "memory_manager") else None
        gib = args.zarr_size ** 2 / 2**30
        print("%d x %d Gray8 (%.1f GiB) zarr to zarr, bilinear 30 degrees, chunks %d, %d workers limited to %s: "
              "%.1f s (the source written in %.1f s); largest worker %.0f MiB%s; workers restarted: %s"
              % (args.zarr_size, args.zarr_size, gib, args.chunk, cores, args.worker_memory, took, made,
                 max(peaks.values()) / 2**20, " of %.0f MiB" % (limit / 2**20) if limit else "", restarted))
    finally:
        if not args.zarr_dir:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--size", type=int, default=16384)
    ap.add_argument("--chunk", type=int, default=2048)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--zarr-size", type=int, default=65536)
    ap.add_argument("--zarr-dir")
    ap.add_argument("--worker-memory", default="1GiB")
    ap.add_argument("--workers", type=int, default=bxpicbuf._bands.cores())
    args = ap.parse_args()
    print("load %s" % " ".join("%.1f" % v for v in os.getloadavg()))
    if args.size:
        in_memory(args, args.workers)
    if args.zarr_size:
        zarr_to_zarr(args, args.workers)


if __name__ == "__main__":
    main()
