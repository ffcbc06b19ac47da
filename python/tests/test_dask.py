"""bxpicbuf.dask against the calls on whole numpy arrays: on a real
LocalCluster (worker processes on 127.0.0.1, which pickle every task), on
dask's own schedulers, from zarr stores on disk larger than a worker's
memory limit, and against the pictures bxpic streams (when BXPICBUF_BXPIC
names it)."""

import logging
import os
import resource
import subprocess

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("dask.distributed")

import bxpicbuf  # noqa: E402
import bxpicbuf.dask as bd  # noqa: E402
from conftest import random_picture  # noqa: E402

# distributed's event loop start, in the tornado that Debian ships with it.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

TIMEOUT = 120  # seconds for any one computation on the cluster
# Each worker's limit: a worker holds about 65 MiB before its first task,
# and pauses at 80 % of its limit.
WORKER_MEMORY = 160 * 2**20


@pytest.fixture(scope="module")
def client():
    # Two worker processes of two threads, nothing listening beyond this machine, no dashboards.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None, worker_dashboard_address=None, memory_limit=WORKER_MEMORY,
                                  silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster, timeout=60, set_as_default=False) as c:
        yield c


def on(client, *arrays):
    """The arrays computed on the cluster, in bounded time."""
    return [f.result(timeout=TIMEOUT) for f in client.compute(list(arrays))]


FORMATS = [((97, 83), np.uint8), ((97, 83, 3), np.uint8), ((97, 83), np.float64)]
KERNELS = [(shape, dtype, interp, fast) for shape, dtype in FORMATS for interp in ("nearest", "bilinear", "bicubic")
           for fast in (False, True) if not (fast and dtype == np.float64)]
CASES = [  # transform's arguments, the source's chunks, the result's chunks (None: the default)
    (dict(angle=30.0), (23, 31), None),
    (dict(angle=-117.0, scale=1.6, size=(70, 110), fill=3), ((10, 40, 47), (83,)), (17, 29)),
    (dict(angle=8.0, scale=0.35, size=(60, 50), dst_anchor=(12.0, 20.5), src_anchor=(40.25, 30.0), fill=255),
     (97, 20), (64, 7)),
]


@pytest.mark.parametrize("shape,dtype,interp,fast", KERNELS)
def test_transform_on_the_cluster_is_the_whole_call(client, rng, shape, dtype, interp, fast):
    src = random_picture(rng, shape, dtype)
    results = []
    for kw, src_chunks, chunks in CASES:
        x = da.from_array(src, chunks=src_chunks + shape[2:])
        results.append(bd.transform(x, interp=interp, fast=fast, chunks=chunks, **kw))
    for (kw, _, _), got in zip(CASES, on(client, *results)):
        want = bxpicbuf.transform(src, interp=interp, fast=fast, **kw)
        assert got.dtype == want.dtype and got.shape == want.shape
        assert got.tobytes() == want.tobytes(), kw


@pytest.mark.parametrize("scheduler", ["threads", "processes", "sync"])
def test_transform_on_dask_schedulers_from_numpy_in_default_chunks(rng, scheduler):
    src = random_picture(rng, (2100, 130, 3), np.uint8)  # cut at 2048 rows by default
    y = bd.transform(src, angle=21.0, scale=1.3, interp="bicubic", fast=True)
    assert y.chunks == ((2048, 52), (130,), (3,))
    got = y.compute(scheduler=scheduler, num_workers=2)
    assert got.tobytes() == bxpicbuf.transform(src, angle=21.0, scale=1.3, interp="bicubic", fast=True).tobytes()


def test_each_chunk_depends_on_the_source_chunks_it_reads_only(rng):
    src = random_picture(rng, (60, 80), np.uint8)
    x = da.from_array(src, chunks=(20, 20))
    same = bd.transform(x, interp="nearest")  # the identity: chunk (i, j) reads source chunk (i, j)
    deps = same.dask.get_all_dependencies()
    keys = [k for row in same.__dask_keys__() for k in row]
    assert len(keys) == 12
    for key in keys:
        assert deps[key] == {(x.name,) + key[1:]}
    small = bd.transform(x, scale=0.25, size=(80, 60), chunks=(20, 20), fill=4)  # the corners read nothing
    assert small.dask.get_all_dependencies()[(small.name, 0, 0)] == set()
    assert small.compute()[:20, :20].tobytes() == bytes([4]) * 400


def test_zarr_store_larger_than_a_worker_memory_in_and_out(client, rng, tmp_path):
    zarr = pytest.importorskip("zarr")
    side = 13312  # 169 MiB of Gray8, more than a worker may hold
    assert side * side > WORKER_MEMORY
    src = rng.integers(0, 256, size=(side, side), dtype=np.uint8)
    store = zarr.open(str(tmp_path / "in.zarr"), mode="w", shape=src.shape, chunks=(1024, 1024), dtype=np.uint8,
                      compressor=None)
    store[:] = src
    before = client.run(os.getpid)

    y = bd.transform(zarr.open(str(tmp_path / "in.zarr"), mode="r"), angle=30.0, interp="bilinear")
    assert y.chunks[0][0] == 1024  # the store's chunks
    client.compute(y.to_zarr(str(tmp_path / "out.zarr"), compute=False, compressor=None)).result(timeout=TIMEOUT)

    # No worker was restarted, and none held more than its limit at any time.
    assert client.run(os.getpid) == before
    peaks = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
    assert all(peak < WORKER_MEMORY for peak in peaks.values()), peaks
    got = zarr.open(str(tmp_path / "out.zarr"), mode="r")[:]
    assert got.tobytes() == bxpicbuf.transform(src, angle=30.0, interp="bilinear").tobytes()


@pytest.mark.parametrize("call,error,match", [
    (lambda: bd.transform(np.zeros((8, 8), np.int32)), TypeError, "^x: expected uint8"),
    (lambda: bd.transform(np.zeros((8, 8, 4), np.uint8)), ValueError, "^x: .*shape \\(8, 8, 4\\)"),
    (lambda: bd.transform(np.zeros(8, np.uint8)), ValueError, "^x"),
    (lambda: bd.transform(np.zeros((8, 8)), fast=True), TypeError, "^x"),
    (lambda: bd.transform((lambda a: a[a[:, 0] == 0])(da.zeros((8, 8), np.uint8, chunks=4))), ValueError,
     "^x: the chunk sizes"),
    (lambda: bd.transform([[1, 2], [3, 4]]), TypeError, "^x: expected a dask array"),
    (lambda: bd.transform(np.zeros((8, 8), np.uint8), chunks=(3, 3, 3)), ValueError, "^chunks"),
    (lambda: bd.transform(np.zeros((8, 8, 3), np.uint8), chunks=(3, 3, 1)), ValueError, "^chunks: the components"),
    (lambda: bd.transform(np.zeros((8, 8), np.uint8), size=(0, 5)), ValueError, "^size"),
    (lambda: bd.transform(np.zeros((8, 8), np.uint8), angle=float("nan")), ValueError, "^angle"),
    (lambda: bd.transform(np.zeros((8, 8), np.uint8), interp="cubic"), ValueError, "^interp"),
    (lambda: bd.plus(np.zeros((8, 8), np.uint8), np.zeros((8, 9), np.uint8)), ValueError, "^addend"),
    (lambda: bd.extract_component(np.zeros((8, 8, 3), np.uint8), 3), ValueError, "^comp"),
    (lambda: bd.convert_bpc_comp(np.zeros((8, 8)), 64, 3), ValueError, "^comp"),
    (lambda: bd.convert_rgb_to_yuv(np.zeros((8, 8, 3), np.uint16), bits=17), ValueError, "^bits"),
    (lambda: bd.transparent_copy(np.zeros((8, 8)), np.zeros((8, 8)), 0.5, (0, 0, 9, 8)), ValueError, "^rect"),
    (lambda: bd.insert_component(np.zeros((8, 8, 3), np.uint8), 0, np.zeros((8, 8), np.uint16)), ValueError,
     "^plane"),
])
def test_bad_arguments_raise_before_any_task_runs(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize("lie", [lambda b: b[:-1], lambda b: b.astype(np.float64)])
def test_a_source_block_unlike_its_chunks_fails_the_computation(client, lie):
    x = da.map_blocks(lie, da.zeros((40, 40), np.uint8, chunks=20), dtype=np.uint8)
    with pytest.raises(ValueError, match="x: the source block at row"):
        client.compute(bd.transform(x, angle=10.0)).result(timeout=TIMEOUT)


def test_a_refusal_of_the_library_fails_the_computation(monkeypatch):
    monkeypatch.setattr(bxpicbuf._c, "bxpicbuf_transform_window", lambda *args: 1)
    y = bd.transform(np.zeros((40, 50), np.uint8), angle=10.0, chunks=(20, 20))
    with pytest.raises(bxpicbuf.RefusedError, match="^TransformWindow refused"):
        y.compute(scheduler="threads")


def test_per_pixel_calls_over_blocks_are_the_whole_calls(client, rng):
    rgb = random_picture(rng, (70, 90, 3), np.uint8)
    words = random_picture(rng, (70, 90, 3), np.uint16, bits=10)
    floats = random_picture(rng, (70, 90, 3), np.float32)
    gray, other = random_picture(rng, (70, 90), np.uint8), random_picture(rng, (70, 90), np.uint8)
    doubles = random_picture(rng, (70, 90), np.float64)
    inputs = [rgb, words, floats, gray, other, doubles]
    kept = [a.copy() for a in inputs]
    chunked = {id(a): da.from_array(a, chunks=(16, 25) + a.shape[2:]) for a in inputs}

    def c(a):
        return chunked[id(a)]

    pairs = [  # the call over blocks, the call on the whole arrays
        (bd.convert_bpc_comp(c(rgb), 8, 1, order="rgb"), bxpicbuf.convert_bpc_comp(rgb, 8, 1, order="rgb")),
        (bd.convert_bpc_comp(c(gray), 12, 3), bxpicbuf.convert_bpc_comp(gray, 12, 3)),
        (bd.convert_bpc_comp(c(words), 8, 3, bits=10), bxpicbuf.convert_bpc_comp(words, 8, 3, bits=10)),
        (bd.convert_rgb_to_yuv(c(words), bits=10, order="rgb"),
         bxpicbuf.convert_rgb_to_yuv(words, bits=10, order="rgb")),
        (bd.convert_yuv_to_rgb(c(rgb)), bxpicbuf.convert_yuv_to_rgb(rgb)),
        (bd.extract_component(c(floats), 1), bxpicbuf.extract_component(floats, 1)),
        (bd.insert_component(c(rgb), 2, c(gray)), bxpicbuf.insert_component(rgb.copy(), 2, gray)),
        (bd.insert_component(c(gray), 0, c(other)), other),
        (bd.plus(c(gray), c(other)), bxpicbuf.plus(gray.copy(), other)),
        (bd.plus(c(doubles), c(doubles)), bxpicbuf.plus(doubles.copy(), doubles)),
        (bd.transparent_copy(c(gray), c(other), 0.3, (10, 5, 61, 40)),
         bxpicbuf.transparent_copy(gray.copy(), other, 0.3, (10, 5, 61, 40))),
        (bd.transparent_copy(c(doubles), da.from_array(doubles[::-1], chunks=(30, 30)), 0.8),
         bxpicbuf.transparent_copy(doubles.copy(), doubles[::-1], 0.8)),
    ]
    # On threads the blocks are views of the inputs: the in-place calls must work on copies.
    threaded = da.compute(*(p[0] for p in pairs), scheduler="threads")
    assert all(np.array_equal(a, b) for a, b in zip(inputs, kept))
    for k, ((_, want), got, remote) in enumerate(zip(pairs, threaded, on(client, *(p[0] for p in pairs)))):
        assert got.dtype == want.dtype and got.shape == want.shape, k
        assert got.tobytes() == want.tobytes() and remote.tobytes() == want.tobytes(), k


BXPIC = os.environ.get("BXPICBUF_BXPIC")


@pytest.mark.skipif(not BXPIC or not os.path.isfile(BXPIC), reason="BXPICBUF_BXPIC is not set")
@pytest.mark.parametrize("shape,options,kwargs", [
    ((1500, 1700), ["--angle", "30", "--interp", "bilinear", "--fast"], dict(angle=30.0, fast=True)),
    ((1100, 1300, 3), ["--angle", "-47", "--scale", "1.3", "--interp", "bicubic", "--size", "1400x900"],
     dict(angle=-47.0, scale=1.3, interp="bicubic", size=(1400, 900))),
    ((1500, 1700), ["--scale", "0.6", "--interp", "nearest", "--fill", "9"], dict(scale=0.6, interp="nearest", fill=9)),
])
def test_the_chunks_are_the_bytes_bxpic_streams(client, tmp_path, rng, shape, options, kwargs):
    Image = pytest.importorskip("PIL.Image")
    src = random_picture(rng, shape, np.uint8)
    # PNG keeps red, green, blue; the library's Rgb8 is blue, green, red.
    Image.fromarray(src[..., ::-1] if src.ndim == 3 else src).save(tmp_path / "in.png")
    budget = ["--memory", "2M"]  # less than the picture: bxpic makes it band by band
    info = subprocess.run([BXPIC, "info", str(tmp_path / "in.png")] + budget, check=True, capture_output=True,
                          text=True, timeout=TIMEOUT).stdout
    assert "streams under the budget" in info
    subprocess.run([BXPIC, "transform", str(tmp_path / "in.png"), str(tmp_path / "out.png")] + budget + options,
                   check=True, timeout=TIMEOUT)
    want = np.asarray(Image.open(tmp_path / "out.png"))
    got, = on(client, bd.transform(da.from_array(src, chunks=(300, 400) + shape[2:]), **kwargs))
    assert got.tobytes() == np.ascontiguousarray(want[..., ::-1] if want.ndim == 3 else want).tobytes()
