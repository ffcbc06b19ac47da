"""bxpicbuf over dask arrays: pictures larger than one machine's memory, or
one call's 2 GiB, computed chunk by chunk on any dask scheduler (threads,
processes, or a ``dask.distributed`` cluster), with the bytes of one call.

:func:`transform` makes each chunk of the destination one task that
depends only on the source chunks its window overlaps and calls
:func:`bxpicbuf.transform_window` on them, so the result equals
:func:`bxpicbuf.transform` of the whole array byte for byte, for every
method, speed and format and for any chunks. The per-pixel calls
(:func:`convert_bpc_comp`, :func:`convert_rgb_to_yuv`,
:func:`convert_yuv_to_rgb`, :func:`extract_component`,
:func:`insert_component`, :func:`plus`, :func:`transparent_copy`) run block
by block and return new arrays (the in-place calls change copies of the
blocks, never the input).

Every function takes a ``dask.array.Array`` or anything
``dask.array.from_array`` takes (a numpy array, a zarr array: chunked as
the zarr store is, a numpy array in chunks of 2048 x 2048 pixels). Each
checks its arguments, the dtype and shape of the arrays included, when it
is called, before any task runs (TypeError or ValueError naming the
argument, as the calls on numpy arrays do). A task that fails (a refusal of
the library, a source block that is not what its chunks say) fails the
computation with its error; nothing is filled in silently. The calls release
the interpreter lock, so a threaded scheduler runs the chunks in parallel;
each chunk runs on one thread (``threads=1``).

Needs ``dask.array`` (Debian: python3-dask; python3-distributed for a
cluster, python3-zarr for stores on disk).
"""

from __future__ import annotations

import bisect
import functools
import numbers
from typing import Any, Optional, Sequence, Tuple, Union

import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

import bxpicbuf
from bxpicbuf import _pictures

#: The chunk side, in pixels, of an array that comes without chunks.
DEFAULT_CHUNK = 2048

ArrayLike = Any  # a dask array, or what dask.array.from_array takes (numpy, zarr)
Chunks = Union[int, Tuple[Any, ...], str, None]


def _as_dask(x, name):
    """``x`` as a dask array: as it is, or through from_array in the chunks
    of its store (zarr) or of DEFAULT_CHUNK pixels."""
    if isinstance(x, np.ma.MaskedArray):
        raise TypeError("%s: expected an array without a mask, got a masked array" % name)
    shape, dtype = getattr(x, "shape", None), getattr(x, "dtype", None)
    if not isinstance(shape, tuple) or dtype is None or not hasattr(x, "__getitem__"):
        raise TypeError("%s: expected a dask array or an array dask.array.from_array takes (numpy, zarr), got %s"
                        % (name, type(x).__name__))
    if isinstance(x, da.Array):
        return x
    stored = getattr(x, "chunks", None)
    if isinstance(stored, tuple) and len(stored) == len(shape) and all(isinstance(c, numbers.Integral)
                                                                       for c in stored):
        chunks = stored
    else:
        chunks = (DEFAULT_CHUNK, DEFAULT_CHUNK) + tuple(shape[2:])
    return da.from_array(x, chunks=chunks)


def _pixels(x, name, formats, bits=None):
    """Checks that ``x`` is a picture of one of ``formats`` (its dtype,
    shape and ``bits``, as the numpy calls check them) and returns it as a
    dask array with known chunks and the components in one chunk."""
    shape, dtype = getattr(x, "shape", None), getattr(x, "dtype", None)
    if isinstance(shape, tuple) and isinstance(dtype, np.dtype):
        _pictures.format_of(dtype, shape, name, formats, bits)
    x = _as_dask(x, name)
    if min(x.shape[:2]) < 1:
        raise ValueError("%s: expected at least one row and one column, got shape %s" % (name, x.shape))
    if any(np.isnan(c) for axis in x.chunks for c in axis):
        raise ValueError("%s: the chunk sizes are unknown; call %s.compute_chunk_sizes() first" % (name, name))
    if max(x.shape[:2]) > _pictures.INT_MAX:
        raise ValueError("%s: pictures have at most %d rows and columns, got shape %s"
                         % (name, _pictures.INT_MAX, x.shape))
    if x.ndim == 3 and len(x.chunks[2]) > 1:
        x = x.rechunk({2: -1})
    return x


def _bounds(chunks):
    """The starts of the chunks along an axis, and the end."""
    b = [0]
    for c in chunks:
        b.append(b[-1] + int(c))
    return b


def _window_of(blocks, places, rect, shape, dtype):
    """The rectangle ``rect`` (left, top, right, bottom) of the whole
    source from the source blocks that cover it: a view of one block, or a
    copy put together from several. ``places`` are each block's (row,
    column, rows, columns) in the whole source."""
    left, top, right, bottom = rect
    for block, (y, x, h, w) in zip(blocks, places):
        if not isinstance(block, np.ndarray) or block.dtype != dtype or block.shape != (h, w) + shape:
            raise ValueError("x: the source block at row %d, column %d is %s %s where its chunks say %s %s"
                             % (y, x, getattr(block, "dtype", type(block).__name__), getattr(block, "shape", ""),
                                dtype, (h, w) + shape))
    if len(blocks) == 1:
        y, x = places[0][:2]
        return blocks[0][top - y:bottom - y, left - x:right - x]
    window = np.empty((bottom - top, right - left) + shape, dtype)
    for block, (y, x, h, w) in zip(blocks, places):
        y0, y1, x0, x1 = max(top, y), min(bottom, y + h), max(left, x), min(right, x + w)
        window[y0 - top:y1 - top, x0 - left:x1 - left] = block[y0 - y:y1 - y, x0 - x:x1 - x]
    return window


def _transform_chunk(blocks, places, rect, chunk, *, whole, src_whole, shape, dtype, fill, map_fields, interp, fast):
    """One chunk of the destination: ``chunk`` (left, top, right, bottom)
    of the whole destination of size ``whole``, from the source blocks that
    cover ``rect`` of the whole source of size ``src_whole``."""
    left, top, right, bottom = chunk
    out = bxpicbuf._filled((bottom - top, right - left) + shape, dtype, fill)
    window = _window_of(blocks, places, rect, shape, dtype)
    m = bxpicbuf.Map()
    m.x0, m.y0, m.cos, m.sin = map_fields
    return bxpicbuf.transform_window(out, (left, top) + whole, window, rect[:2] + src_whole, m, interp=interp,
                                     fast=fast)


def _out_chunks(chunks, x, shape, dtype):
    """The destination's chunks: ``chunks`` as dask.array takes them, by
    default the size of source ``x``'s first chunk, the components in one
    chunk."""
    if chunks is None:
        chunks = (x.chunks[0][0], x.chunks[1][0])
    if isinstance(chunks, (tuple, list)) and len(chunks) == 2 and len(shape) == 3:
        chunks = tuple(chunks) + (shape[2],)  # rows and columns
    try:
        normal = da.core.normalize_chunks(chunks, shape, dtype=dtype)
    except (ValueError, TypeError) as e:
        raise ValueError("chunks: %s does not chunk a destination of shape %s: %s" % (chunks, shape, e)) from None
    if len(shape) == 3 and len(normal[2]) > 1:
        raise ValueError("chunks: the components go in one chunk, got %s" % (normal[2],))
    return normal


def transform(x: ArrayLike, *, angle: float = 0.0, scale: float = 1.0, size: Optional[Sequence[int]] = None,
              dst_anchor: Optional[Sequence[float]] = None, src_anchor: Optional[Sequence[float]] = None,
              interp: bxpicbuf.Interp = "bilinear", fast: bool = False, fill: int = 0,
              chunks: Chunks = None) -> da.Array:
    """:func:`bxpicbuf.transform` of ``x`` as a dask array of the
    destination, in ``chunks``: the same bytes for any chunks of ``x`` and of
    the result, for sources beyond one call's 2 GiB too (each chunk of the
    result, and the source window it reads, must fit in 2 GiB).

    ``angle``, ``scale``, ``size`` (width, height), ``dst_anchor``,
    ``src_anchor``, ``interp``, ``fast`` and ``fill`` are those of
    :func:`bxpicbuf.transform`. ``chunks`` takes what dask.array takes,
    or (rows, columns) alone (the components are one chunk); by default the
    size of ``x``'s first chunk (a numpy source: 2048 x 2048 pixels).

    Each chunk of the result is one task: a chunk that reads no source
    pixel is the fill alone; the others depend only on the source chunks
    that their source rectangle (:func:`bxpicbuf.transform_source_rect`)
    overlaps. Nothing is computed until the result is.
    """
    x = _pixels(x, "x", bxpicbuf._transform_formats(fast))
    bxpicbuf._interp(interp)
    angle = _pictures.real_in(angle, "angle", *bxpicbuf._ANGLE_RANGE)
    scale = _pictures.real_in(scale, "scale", *bxpicbuf._SCALE_RANGE)
    fill = _pictures.integer(fill, "fill", 0, 255)
    src_height, src_width = x.shape[:2]
    if size is None:
        width, height = src_width, src_height
    else:
        width, height = bxpicbuf._size_of(size, "size")
    m = bxpicbuf._centred_map(src_width, src_height, width, height, dst_anchor, src_anchor, angle, scale)
    tail = tuple(x.shape[2:])
    dtype = x.dtype
    out_chunks = _out_chunks(chunks, x, (height, width) + tail, dtype)

    rows, cols = _bounds(x.chunks[0]), _bounds(x.chunks[1])
    name = "bxpicbuf-transform-" + tokenize(x, width, height, (m.x0, m.y0, m.cos, m.sin), interp, fast, fill,
                                            out_chunks)
    static = dict(whole=(width, height), src_whole=(src_width, src_height), shape=tail, dtype=dtype, fill=fill,
                  map_fields=(m.x0, m.y0, m.cos, m.sin), interp=interp, fast=bool(fast))
    work = functools.partial(_transform_chunk, **static)
    pixel = int(np.prod(tail, dtype=np.int64)) * dtype.itemsize
    layer = {}
    out_rows, out_cols = _bounds(out_chunks[0]), _bounds(out_chunks[1])
    for i, (top, bottom) in enumerate(zip(out_rows, out_rows[1:])):
        for j, (left, right) in enumerate(zip(out_cols, out_cols[1:])):
            key = (name, i, j) + ((0,) if tail else ())
            if (bottom - top) * (right - left) * pixel > _pictures.INT_MAX:
                raise ValueError("chunks: a chunk of %d x %d pixels exceeds the %d bytes a picture holds"
                                 % (right - left, bottom - top, _pictures.INT_MAX))
            rect = bxpicbuf.transform_source_rect((left, top, right, bottom), (width, height),
                                                  (src_width, src_height), m, interp=interp, fast=fast)
            if rect[2] <= rect[0] or rect[3] <= rect[1]:
                layer[key] = (functools.partial(bxpicbuf._filled, (bottom - top, right - left) + tail, dtype, fill),)
                continue
            if (rect[2] - rect[0]) * (rect[3] - rect[1]) * pixel > _pictures.INT_MAX:
                raise ValueError("chunks: the chunk at row %d, column %d reads a source rectangle %s beyond the %d "
                                 "bytes a picture holds; take smaller chunks" % (top, left, rect, _pictures.INT_MAX))
            keys, places = [], []
            for bi in range(bisect.bisect_right(rows, rect[1]) - 1, bisect.bisect_left(rows, rect[3])):
                for bj in range(bisect.bisect_right(cols, rect[0]) - 1, bisect.bisect_left(cols, rect[2])):
                    keys.append((x.name, bi, bj) + ((0,) if tail else ()))
                    places.append((rows[bi], cols[bj], rows[bi + 1] - rows[bi], cols[bj + 1] - cols[bj]))
            layer[key] = (work, keys, places, rect, (left, top, right, bottom))
    graph = HighLevelGraph.from_collections(name, layer, dependencies=[x])
    return da.Array(graph, name, out_chunks, meta=np.empty((0, 0) + tail, dtype))


# ---- The per-pixel calls, block by block ----------------------------------


def _probe(x):
    """One pixel of dask array ``x``'s type, for the numpy call's checks."""
    return np.zeros((1, 1) + tuple(x.shape[2:]), x.dtype)


def _same_grid(a, aname, b, bname, comp=True):
    if a.shape[:2] != b.shape[:2] or (comp and a.shape != b.shape) or a.dtype != b.dtype:
        raise ValueError("%s: expected the %s of %s (%s %s), got %s %s"
                         % (bname, "shape and type" if comp else "size and type", aname, a.dtype, a.shape, b.dtype,
                            b.shape))


def _blocks(fn, x, probe, **kw):
    """``fn`` on every block of ``x``, the result's components those of
    ``probe`` (the numpy call's result on one pixel)."""
    if x.ndim == probe.ndim:
        chunks = x.chunks[:2] + ((probe.shape[2],) if probe.ndim == 3 else ())
        return da.map_blocks(fn, x, chunks=chunks, dtype=probe.dtype, meta=probe[:0, :0], **kw)
    if probe.ndim == 2:
        return da.map_blocks(fn, x, drop_axis=2, dtype=probe.dtype, meta=probe[:0, :0], **kw)
    return da.map_blocks(fn, x, new_axis=2, chunks=x.chunks[:2] + ((probe.shape[2],),), dtype=probe.dtype,
                         meta=probe[:0, :0], **kw)


def _copy_and(call, block, *others, **kw):
    """``call`` on a writable copy of ``block`` (the input stays as it was)."""
    return call(np.array(block, order="C"), *others, **kw)


def convert_bpc_comp(pic: ArrayLike, bpc: int, comp: int, *, bits: Optional[int] = None,
                     order: bxpicbuf.Order = "bgr") -> da.Array:
    """:func:`bxpicbuf.convert_bpc_comp` block by block."""
    x = _pixels(pic, "pic", bxpicbuf._ALL, bits=bits)
    probe = bxpicbuf.convert_bpc_comp(_probe(x), bpc, comp, bits=bits, order=order, threads=1)
    fn = functools.partial(bxpicbuf.convert_bpc_comp, bpc=bpc, comp=comp, bits=bits, order=order, threads=1)
    return _blocks(fn, x, probe)


def _colour_space(call, src, bits, order):
    x = _pixels(src, "src", ("Rgb8", "Rgb16"), bits=bits)
    probe = call(_probe(x), bits=bits, order=order, threads=1)
    return _blocks(functools.partial(call, bits=bits, order=order, threads=1), x, probe)


def convert_rgb_to_yuv(src: ArrayLike, *, bits: Optional[int] = None, order: bxpicbuf.Order = "bgr") -> da.Array:
    """:func:`bxpicbuf.convert_rgb_to_yuv` block by block, into a new array."""
    return _colour_space(bxpicbuf.convert_rgb_to_yuv, src, bits, order)


def convert_yuv_to_rgb(src: ArrayLike, *, bits: Optional[int] = None, order: bxpicbuf.Order = "bgr") -> da.Array:
    """:func:`bxpicbuf.convert_yuv_to_rgb` block by block, into a new array."""
    return _colour_space(bxpicbuf.convert_yuv_to_rgb, src, bits, order)


def extract_component(src: ArrayLike, comp: int, *, bits: Optional[int] = None) -> da.Array:
    """:func:`bxpicbuf.extract_component` block by block."""
    x = _pixels(src, "src", bxpicbuf._PLANE_FORMATS, bits=bits)
    probe = bxpicbuf.extract_component(_probe(x), comp, bits=bits, threads=1)
    return _blocks(functools.partial(bxpicbuf.extract_component, comp=comp, bits=bits, threads=1), x, probe)


def insert_component(dst: ArrayLike, comp: int, plane: ArrayLike, *, bits: Optional[int] = None) -> da.Array:
    """:func:`bxpicbuf.insert_component` block by block: a new array of
    ``dst`` with ``plane`` in component ``comp``."""
    d = _pixels(dst, "dst", bxpicbuf._PLANE_FORMATS, bits=bits)
    p = _pixels(plane, "plane", bxpicbuf._GRAY, bits=bits)
    _same_grid(d, "dst", p, "plane", comp=False)
    bxpicbuf.insert_component(_probe(d), comp, _probe(p), bits=bits, threads=1)
    fn = functools.partial(_insert_block, comp=comp, bits=bits)
    return da.blockwise(fn, "ijk"[:d.ndim], d, "ijk"[:d.ndim], p, "ij", dtype=d.dtype, meta=d._meta)


def _insert_block(block, plane, *, comp, bits):
    return _copy_and(bxpicbuf.insert_component, block, comp, plane, bits=bits, threads=1)


def plus(acc: ArrayLike, addend: ArrayLike) -> da.Array:
    """:func:`bxpicbuf.plus` block by block: a new array of ``acc +
    addend`` (Gray8 sums saturate at 255)."""
    a = _pixels(acc, "acc", ("Gray8", "Gray64"))
    b = _pixels(addend, "addend", ("Gray8", "Gray64"))
    _same_grid(a, "acc", b, "addend")
    fn = functools.partial(_copy_and, functools.partial(bxpicbuf.plus, threads=1))
    return da.map_blocks(fn, a, b, dtype=a.dtype, meta=a._meta)


def _blend_block(dst, src, *, alpha, rect, block_info=None):
    """transparent_copy on one block: the part of ``rect`` (whole-array
    coordinates) that lies in it."""
    (y0, y1), (x0, x1) = block_info[0]["array-location"][:2]
    left, top, right, bottom = max(rect[0], x0), max(rect[1], y0), min(rect[2], x1), min(rect[3], y1)
    if left >= right or top >= bottom:
        return dst
    return _copy_and(bxpicbuf.transparent_copy, dst, src, alpha, (left - x0, top - y0, right - x0, bottom - y0),
                     threads=1)


def transparent_copy(dst: ArrayLike, src: ArrayLike, alpha: float,
                     rect: Optional[Sequence[int]] = None) -> da.Array:
    """:func:`bxpicbuf.transparent_copy` block by block: a new array of
    ``alpha * dst + (1 - alpha) * src`` inside ``rect`` (left, top, right,
    bottom of the whole array; by default all of it), ``dst`` elsewhere."""
    d = _pixels(dst, "dst", ("Gray8", "Gray64"))
    s = _pixels(src, "src", ("Gray8", "Gray64"))
    if s.dtype != d.dtype:
        raise ValueError("src: expected dst's dtype %s, got %s" % (d.dtype, s.dtype))
    _same_grid(d, "dst", s, "src")
    bxpicbuf.transparent_copy(_probe(d), _probe(s), alpha, threads=1)
    height, width = d.shape
    r = _pictures.rect((0, 0, width, height) if rect is None else rect, "rect")
    _pictures.rect_inside(r, "rect", width, height, "dst")
    fn = functools.partial(_blend_block, alpha=float(alpha), rect=(r.left, r.top, r.right, r.bottom))
    # One grid of blocks for both first: map_blocks gives the block places of the first array's grid.
    _, (d, s) = da.core.unify_chunks(d, "ij", s, "ij")
    return da.map_blocks(fn, d, s, dtype=d.dtype, meta=d._meta)


# The package's calls that this module runs over dask arrays, under their names there.
__all__ = [name for name in bxpicbuf.__all__ if callable(globals().get(name))]
