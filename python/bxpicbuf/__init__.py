"""bxpicbuf: bit-exact picture resampling, drawing and conversion on numpy arrays.

A thin layer over the bxpicbuf shared library (its C interface, bxpicbuf.h),
loaded with ctypes: every call runs in the library with the interpreter lock
released, so threads working on different arrays run in parallel, and every
result is the same bytes the C++ API gives on any machine.

Pictures are numpy arrays:

=========  =====================  ==========================================
format     array                  components
=========  =====================  ==========================================
Gray8      uint8 (H, W)           one byte
Rgb8       uint8 (H, W, 3)        three bytes (see colour order below)
Gray16     uint16 (H, W)          9 to 16 bits (``bits=``, default 16)
Rgb16      uint16 (H, W, 3)       three words of 9 to 16 bits
Gray32     float32 (H, W)         single-precision floats
Rgb32      float32 (H, W, 3)
Gray64     float64 (H, W)         double-precision floats
=========  =====================  ==========================================

Arrays are used in place when their rows are contiguous pixels with a
positive row step (any C-contiguous array, and views such as ``a[10:50,
20:80]``); arrays the library only reads are copied otherwise (an array
whose rows overlap, such as one from ``np.broadcast_to``, is read as numpy
shows it), and arrays it writes are refused with a ValueError. Masked arrays
(``numpy.ma``) are refused with a TypeError: the library would read and
write the pixels under the mask. Calls on different arrays may run
at the same time on different threads; an array that one call writes must
not be used by another call meanwhile (transform into disjoint rectangles of
one array excepted). Each function checks every argument
before it calls the library, raising TypeError or ValueError with the
argument's name, so a bad argument leaves every array as it was. A request
the library itself refuses raises RefusedError.

Colour order: the library keeps the three components as blue, green, red
(as OpenCV does). Resampling (transform), the component calls
(extract_component, insert_component, whose ``comp`` is an index on the last
axis), plus and transparent_copy treat every component alike, so they give
the same result in any order: a Pillow or matplotlib RGB array goes in as it
is and comes out RGB. Only the calls that weigh or name components care:
the YUV conversions, convert_bpc_comp from three components to one (its
float32 sum runs in memory order) and the drawing calls that paint an
(r, g, b) colour into an Rgb8 picture. These take ``order="bgr"`` (the
default, the library's) or ``order="rgb"``, which gives the bytes of the
same call on the array with its components reversed (``a[..., ::-1]``).

Threads: transform and the per-pixel calls (the conversions, the component
calls, plus, transparent_copy) take ``threads=``, by default one thread per
core: their rows are cut into bands that the calling thread and a pool the
package keeps compute at once, and the bytes are the same for any count.
transform computes each band through the window call
(:func:`transform_window`, with :func:`transform_source_rect` the pieces of a
call too large to run whole); :mod:`bxpicbuf.dask` runs the calls over dask
arrays, on one machine or a cluster.

The library is found through ``BXPICBUF_LIBRARY`` (a path), then beside this
package (where ``pip install`` puts the library it builds), then the system
loader; the package's band runner through ``BXPICBUF_BANDS_LIBRARY``, then
beside the library; see ``bxpicbuf._lib``.
"""

from __future__ import annotations

import ctypes
from typing import Literal, Optional, Sequence, Tuple, Union

import numpy as np

from . import _bands, _lib, _pictures
from ._pictures import (
    color as _color,
    dtype_for_bpc as _dtype_for_bpc,
    flag as _flag,
    _items,
    integer as _int,
    no_partial_overlap as _no_partial_overlap,
    pair as _pair,
    picture as _picture,
    real as _real,
    real_in as _real_in,
    rect as _rect,
    rect_inside as _rect_inside,
    same_size as _same_size,
)

__all__ = [
    "Map",
    "RefusedError",
    "transform",
    "transform_source_rect",
    "transform_window",
    "convert_bpc_comp",
    "convert_rgb_to_yuv",
    "convert_yuv_to_rgb",
    "extract_component",
    "insert_component",
    "plus",
    "transparent_copy",
    "fill_rect",
    "draw_rect_border",
    "draw_rect_point",
    "draw_line",
    "draw_spline_segment",
    "library_path",
    "bands_library_path",
]

#: The file the library was loaded from (or the name the system loader found).
library_path = _lib.path
#: The file of the package's band runner, which runs the bands of transform
#: and of most per-pixel calls in one native call; None where it was not
#: found and a Python pool runs them.
bands_library_path = _lib.bands_path
_c = _lib.lib

_ALL = ("Gray8", "Rgb8", "Gray16", "Rgb16", "Gray32", "Rgb32", "Gray64")
_INTERP = {"nearest": 0, "bilinear": 1, "bicubic": 2}

# The types of the arguments, for the annotations: pairs and rectangles are
# any sequences of their numbers (tuples, lists, arrays).
Interp = Literal["nearest", "bilinear", "bicubic"]
Order = Literal["bgr", "rgb"]
Colour = Union[int, Sequence[int]]  # (r, g, b), or one int for all three
IntPair = Sequence[int]
RealPair = Sequence[float]
RectLike = Sequence[int]  # (left, top, right, bottom), right and bottom exclusive


def _order(order):
    """Whether ``order`` asks for the components reversed against the library's."""
    if not isinstance(order, str):
        raise TypeError("order: expected a str, got %s" % type(order).__name__)
    if order not in ("bgr", "rgb"):
        raise ValueError("order: expected 'bgr' or 'rgb', got %r" % order)
    return order == "rgb"


def _in_library_order(a, reverse):
    """A view of a colour array with its components in the library's order
    (an array of another shape as it is, for the checks to name)."""
    return a[..., ::-1] if reverse and isinstance(a, np.ndarray) and a.ndim == 3 else a


def _reverse_components(a):
    """Swaps the first and last components of a three-component array in place."""
    first = a[..., 0].copy()
    a[..., 0] = a[..., 2]
    a[..., 2] = first


def _colour_in(v, name, reverse):
    """The library's colour record for (r, g, b) painted into pixels of the order asked for."""
    c = _color(v, name)
    return _lib.Color(c.b, c.g, c.r) if reverse else c


class RefusedError(RuntimeError):
    """The library refused the request (its result 1), or had no memory for it."""


def _refused(result, call):
    if result != 0:
        raise RefusedError("%s refused the request (result %d)" % (call, result))


class Map:
    """A similarity map from destination pixels to source coordinates (CBxPicMap).

    Destination pixel (i, j) samples the source at
    ``x = x0 + i*cos - j*sin``, ``y = y0 + j*cos + i*sin``; source pixel (k, l)
    covers [k, k+1) x [l, l+1), so its centre is (k + 0.5, l + 0.5).

    ``Map()`` is the identity (bxpicbuf_map_identity): pixel (i, j) samples the
    centre of source pixel (i, j). ``Map(dst_x, dst_y, src_x, src_y, angle,
    scale)`` is the six-value constructor, the same as :meth:`compute`.
    A map takes any real values, as the library's Compute does (a scale of
    0 or a NaN gives fields that are infinite or NaN); :func:`transform`
    takes angles and scales in bxpic's ranges only.
    """

    __slots__ = ("_rec",)

    def __init__(self, *args: float) -> None:
        self._rec = _lib.MapRecord()
        if not args:
            _c.bxpicbuf_map_identity(ctypes.byref(self._rec))
        elif len(args) == 6:
            self.compute(*args)
        else:
            raise TypeError("Map: expected no arguments or six (dst_x, dst_y, src_x, src_y, angle, scale), "
                            "got %d" % len(args))

    def compute(self, dst_x: float, dst_y: float, src_x: float, src_y: float, angle: float,
                scale: float) -> Map:
        """Shows source point (src_x, src_y) at destination pixel (dst_x,
        dst_y), turned by ``angle`` degrees and enlarged by ``scale``
        (bxpicbuf_map_compute, CBxPicMap::Compute). To turn about the centres
        of a W x H source and a Wd x Hd destination, pass ((Wd - 1) / 2,
        (Hd - 1) / 2) and (W / 2, H / 2). Returns the map."""
        values = [_real(v, n) for v, n in zip((dst_x, dst_y, src_x, src_y, angle, scale),
                                              ("dst_x", "dst_y", "src_x", "src_y", "angle", "scale"))]
        _c.bxpicbuf_map_compute(ctypes.byref(self._rec), *values)
        return self

    def dst_to_src(self, dst_x: int, dst_y: int) -> Tuple[float, float]:
        """Source position (x, y) of destination pixel (dst_x, dst_y), 32-bit
        ints (bxpicbuf_map_point_dst_to_src, CBxPicMap::MapPointDstToSrc)."""
        dst_x, dst_y = _int(dst_x, "dst_x"), _int(dst_y, "dst_y")
        x, y = ctypes.c_double(), ctypes.c_double()
        _c.bxpicbuf_map_point_dst_to_src(ctypes.byref(self._rec), ctypes.byref(x), ctypes.byref(y), dst_x, dst_y)
        return x.value, y.value

    def src_to_dst(self, src_x: float, src_y: float) -> Tuple[int, int]:
        """Destination pixel (i, j) whose sample position is (src_x, src_y),
        rounded by adding 0.5 and truncating; NaN gives 0 and values beyond
        the int range saturate (bxpicbuf_map_point_src_to_dst,
        CBxPicMap::MapPointSrcToDst)."""
        src_x, src_y = _real(src_x, "src_x"), _real(src_y, "src_y")
        i, j = ctypes.c_int(), ctypes.c_int()
        _c.bxpicbuf_map_point_src_to_dst(ctypes.byref(self._rec), ctypes.byref(i), ctypes.byref(j), src_x, src_y)
        return i.value, j.value

    def _field(name, public, doc):
        def get(self):
            return getattr(self._rec, name)

        def set_(self, v):
            setattr(self._rec, name, _real(v, public))

        return property(get, set_, doc=doc)

    x0 = _field("dX0", "x0", "Source x of destination pixel (0, 0).")
    y0 = _field("dY0", "y0", "Source y of destination pixel (0, 0).")
    cos = _field("dCos", "cos", "cos(angle) / scale.")
    sin = _field("dSin", "sin", "sin(angle) / scale.")
    del _field

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Map):
            return NotImplemented
        return bytes(self._rec) == bytes(other._rec)

    __hash__ = None

    def __repr__(self) -> str:
        return "Map(x0=%r, y0=%r, cos=%r, sin=%r)" % (self.x0, self.y0, self.cos, self.sin)


# The values bxpic transform takes for --angle and --scale, so that a
# transform the package runs is one bxpic runs too.
_ANGLE_RANGE = (-1e6, 1e6)
_SCALE_RANGE = (1e-6, 1e6)


def _bits_for(pic_array, bits):
    return bits if pic_array.dtype == np.uint16 else None


def transform(src: np.ndarray, *, angle: float = 0.0, scale: float = 1.0, size: Optional[IntPair] = None,
              dst_anchor: Optional[RealPair] = None, src_anchor: Optional[RealPair] = None,
              interp: Interp = "bilinear", fast: bool = False, out: Optional[np.ndarray] = None,
              rect: Optional[RectLike] = None, frame: Optional[Tuple[RectLike, RectLike]] = None,
              fill: int = 0, threads: Optional[int] = None) -> np.ndarray:
    """Turns, scales and shifts ``src`` into a new picture (or into ``out``).

    Calls bxpicbuf_transform_window (CBxPicBufAPI::TransformWindow) on bands
    of the rectangle or frame: the bytes of one CBxPicBufAPI::Transform over
    all of the destination, there. Formats: Gray8, Rgb8 and Gray64;
    ``fast=True`` (the 16.16 fixed-point kernels) Gray8 and Rgb8.

    - ``angle`` degrees anticlockwise, from -1e6 to 1e6; ``scale`` the
      enlargement (below 1 shrinks), from 1e-6 to 1e6: the ranges of
      ``bxpic transform``, which refuses NaN and the infinities too;
    - ``size`` (width, height) of the destination, by default the source's
      (or ``out``'s);
    - ``dst_anchor`` (x, y): the destination pixel that shows ``src_anchor``,
      by default the centre ((Wd - 1) / 2, (Hd - 1) / 2); ``src_anchor`` in
      continuous source coordinates, by default the centre (W / 2, H / 2);
    - ``interp`` "nearest", "bilinear" or "bicubic" (Catmull-Rom);
    - ``out``: an array of the source's type to resample into; only the
      rectangle (or frame) is written;
    - ``rect`` (left, top, right, bottom) inside the destination, by default
      all of it; ``frame`` (outer, inner): the band between two rectangles,
      inner inside outer inside the destination;
    - ``fill``: the byte every byte of a new destination starts as (0 to
      255); destination pixels without a source position keep it. Only
      without ``out``.

    - ``threads``: how many threads compute the rectangle (or frame), in
      bands of rows on the package's band runner (or, without it, its Python
      thread pool); by default one per core,
      ``threads=1`` for the calling thread alone.

    Each band is computed by the window call (see :func:`transform_window`),
    which writes exactly the bytes of one call over all of the destination,
    so the result is the same for any ``threads`` and any rectangles:
    threads may also resample into disjoint rectangles of one ``out`` at the
    same time, and the pieces put together are the bytes of one call. Only
    the rectangle (or frame) of the destination is written. Every component
    is resampled alike, so the result does not depend on the component
    order: an RGB array comes out RGB. Returns the destination array.
    """
    formats = _transform_formats(fast)
    s = _picture(src, "src", formats)
    _interp(interp)
    angle, scale = _real_in(angle, "angle", *_ANGLE_RANGE), _real_in(scale, "scale", *_SCALE_RANGE)
    fill = _int(fill, "fill", 0, 255)
    threads = _bands.check_threads(threads)
    if out is not None:
        d = _destination_of(out, "out", s, src, formats)
        if size is not None and _pair(size, "size", _int) != (d.width, d.height):
            raise ValueError("size: %r differs from out's (width, height) (%d, %d)" % (size, d.width, d.height))
        if fill != 0:
            raise ValueError("fill: applies to a new destination only; out already holds its pixels")
        width, height = d.width, d.height
    else:
        d = None
        width, height = (s.width, s.height) if size is None else _pair(size, "size", _int)
        if width < 1 or height < 1:
            raise ValueError("size: expected a positive width and height, got (%d, %d)" % (width, height))
        if width * height * s.comp * s.array.dtype.itemsize > _lib_int_max():
            raise ValueError("size: (%d, %d) exceeds the %d bytes a picture can hold" % (width, height,
                                                                                          _lib_int_max()))
    if rect is not None and frame is not None:
        raise ValueError("rect, frame: give one of them, not both")
    if frame is not None:
        parts = _items(frame, "frame", "(outer, inner)")
        if len(parts) != 2:
            raise ValueError("frame: expected (outer, inner), got %d values" % len(parts))
        outer, inner = _rect(parts[0], "frame outer"), _rect(parts[1], "frame inner")
        _rect_inside(outer, "frame outer", width, height, "the destination")
        _rect_inside(inner, "frame inner", width, height, "the destination")
        if not (outer.left <= inner.left and outer.top <= inner.top and inner.right <= outer.right
                and inner.bottom <= outer.bottom):
            raise ValueError("frame inner: must lie inside frame outer")
    else:
        outer = _lib.Rect(0, 0, width, height) if rect is None else _rect(rect, "rect")
        _rect_inside(outer, "rect", width, height, "the destination")
    m = _centred_map(s.width, s.height, width, height, dst_anchor, src_anchor, angle, scale)

    if d is None:
        d = _picture(_filled((height, width) + s.array.shape[2:], s.array.dtype, fill), "out", formats,
                     writable=True)
    if frame is not None:  # the rows above and below the inner rectangle, then its sides
        parts = [(outer.left, outer.top, outer.right, inner.top), (outer.left, inner.bottom, outer.right, outer.bottom),
                 (outer.left, inner.top, inner.left, inner.bottom), (inner.right, inner.top, outer.right, inner.bottom)]
    else:
        parts = [(outer.left, outer.top, outer.right, outer.bottom)]
    parts = [p for p in parts if p[0] < p[2] and p[1] < p[3]]
    if _bands.runner is not None:
        per_thread = _bands.RUNNER_BANDS_PER_THREAD
    else:
        per_thread = 2 if interp == "bicubic" and not fast else 1  # see _bands.BANDS_PER_THREAD
    counts = [_bands.band_count(bottom - top, threads, right - left, per_thread) for left, top, right, bottom in parts]
    common = (s.ref(), ctypes.byref(_lib.Window(0, 0, s.width, s.height)), ctypes.byref(m._rec), _INTERP[interp],
              int(fast))
    if _bands.runner is not None:  # every band in one native call
        _refused(_bands.transform_window(d.ref(), ctypes.byref(_lib.Window(0, 0, width, height)), parts, counts,
                                         *common, threads), "TransformWindow")
        return d.array
    # Each band's records are made here, so that the threads do little
    # more than the call itself while they hold the interpreter lock.
    jobs = []
    for (left, top, right, bottom), count in zip(parts, counts):
        cut = _bands.bounds(bottom - top, count)
        for y0, y1 in zip(cut, cut[1:]):
            piece = _pictures.Picture(d.array[top + y0:top + y1, left:right], d.format, d.bpc, d.comp)
            jobs.append((piece.ref(), ctypes.byref(_lib.Window(left, top + y0, width, height))))
    call = _c.bxpicbuf_transform_window

    def band(job):
        _refused(call(*job, *common), "TransformWindow")

    _bands.run(band, jobs, threads)
    return d.array


def _destination_of(a, name, s, src, formats):
    """A resampling's destination ``a``: written in place, of the type of
    source picture ``s``, sharing no memory with ``src``."""
    d = _picture(a, name, formats, writable=True)
    if d.array.dtype != s.array.dtype or d.comp != s.comp:
        raise ValueError("%s: expected a picture of the source's type (%s with %d components), got %s %s"
                         % (name, s.array.dtype, s.comp, d.array.dtype, d.array.shape))
    if np.may_share_memory(src, a):
        raise ValueError("%s: shares memory with src; the kernels read the source while they write" % name)
    return d


def _transform_formats(fast):
    return ("Gray8", "Rgb8") if _flag(fast, "fast") else ("Gray8", "Rgb8", "Gray64")


def _interp(interp):
    """The library's kind of an ``interp`` name."""
    if not isinstance(interp, str):
        raise TypeError("interp: expected a str, got %s" % type(interp).__name__)
    if interp not in _INTERP:
        raise ValueError("interp: expected 'nearest', 'bilinear' or 'bicubic', got %r" % interp)
    return _INTERP[interp]


def _map_of(map):
    if not isinstance(map, Map):
        raise TypeError("map: expected a bxpicbuf.Map, got %s" % type(map).__name__)
    return map


def _size_of(v, name):
    """A (width, height) of positive 32-bit ints."""
    w, h = _pair(v, name, _int)
    if w < 1 or h < 1:
        raise ValueError("%s: expected a positive width and height, got (%d, %d)" % (name, w, h))
    return w, h


def transform_source_rect(dst_rect: RectLike, dst_size: IntPair, src_size: IntPair, map: Map, *,
                          interp: Interp = "bilinear", fast: bool = False) -> Tuple[int, int, int, int]:
    """The rectangle (left, top, right, bottom) of a whole source of
    ``src_size`` (width, height) that one transform over all of a whole
    destination of ``dst_size`` reads for the pixels of ``dst_rect`` (any
    ints, cut to the destination): every tap of every pixel written there,
    cut to the source; (0, 0, 0, 0) when those pixels read nothing
    (bxpicbuf_transform_source_rect, CBxPicBufAPI::TransformSourceRect).

    ``map``, ``interp`` and ``fast`` are those of the whole call: for the
    defaults of :func:`transform`, ``Map((Wd - 1) / 2, (Hd - 1) / 2, W / 2,
    H / 2, angle, scale)``. A source piece that holds this rectangle is all
    that :func:`transform_window` needs for ``dst_rect``.
    """
    r = _rect(dst_rect, "dst_rect")
    dw, dh = _size_of(dst_size, "dst_size")
    sw, sh = _size_of(src_size, "src_size")
    m = _map_of(map)
    kind, fast = _interp(interp), _flag(fast, "fast")
    out = _lib.Rect()
    _c.bxpicbuf_transform_source_rect(ctypes.byref(out), ctypes.byref(r), ctypes.byref(_lib.Size(dw, dh)),
                                      ctypes.byref(_lib.Size(sw, sh)), ctypes.byref(m._rec), kind, int(fast))
    return out.left, out.top, out.right, out.bottom


def _window(v, name, pic, what):
    """(x, y, whole width, whole height): where ``pic`` lies in its whole picture."""
    items = _items(v, name, "(x, y, whole width, whole height)")
    if len(items) != 4:
        raise ValueError("%s: expected (x, y, whole width, whole height), got %d values" % (name, len(items)))
    x, y, w, h = (_int(v, "%s[%d]" % (name, i)) for i, v in enumerate(items))
    if not (0 <= x and 0 <= y and x + pic.width <= w and y + pic.height <= h):
        raise ValueError("%s: %s of %d x %d at (%d, %d) must lie inside its whole picture of %d x %d"
                         % (name, what, pic.width, pic.height, x, y, w, h))
    return _lib.Window(x, y, w, h)


def transform_window(dst: np.ndarray, dst_at: Sequence[int], src: np.ndarray, src_at: Sequence[int], map: Map, *,
                     interp: Interp = "bilinear", fast: bool = False) -> np.ndarray:
    """One piece of a transform too large (or too spread out) to run as one
    call (bxpicbuf_transform_window, CBxPicBufAPI::TransformWindow).

    The whole call is a transform with ``map``, ``interp`` and ``fast`` over
    all of a whole destination from a whole source. ``dst`` holds the
    rectangle of the whole destination that ``dst_at`` = (x, y, whole width,
    whole height) gives (its pixel (0, 0) is the whole one's (x, y)), and
    ``src`` likewise the rectangle of the whole source that ``src_at``
    gives. ``dst`` receives, in place, exactly the bytes the whole call
    writes into that rectangle; the pixels the whole call leaves alone keep
    theirs (fill ``dst`` with the background first). Put together, the
    pieces are the bytes of the whole call for any cut.

    ``src`` must hold :func:`transform_source_rect` of the rectangle (more is
    fine; nothing outside ``src`` is read), else RefusedError and nothing is
    written. ``dst`` is of ``src``'s type (Gray8, Rgb8, Gray64; Gray8 and Rgb8
    with ``fast``), written in place (rows of contiguous pixels). Returns
    ``dst``.
    """
    formats = _transform_formats(fast)
    s = _picture(src, "src", formats)
    d = _destination_of(dst, "dst", s, src, formats)
    d_at, s_at = _window(dst_at, "dst_at", d, "dst"), _window(src_at, "src_at", s, "src")
    m = _map_of(map)
    kind, fast = _interp(interp), int(fast)
    if _c.bxpicbuf_transform_window(d.ref(), ctypes.byref(d_at), s.ref(), ctypes.byref(s_at), ctypes.byref(m._rec),
                                    kind, fast) != 0:
        need = transform_source_rect((d_at.nX, d_at.nY, d_at.nX + d.width, d_at.nY + d.height),
                                     (d_at.nWidth, d_at.nHeight), (s_at.nWidth, s_at.nHeight), m, interp=interp,
                                     fast=bool(fast))
        raise RefusedError("TransformWindow refused the request: src holds (%d, %d, %d, %d) of the whole source, "
                           "the rectangle of dst reads (%d, %d, %d, %d)"
                           % ((s_at.nX, s_at.nY, s_at.nX + s.width, s_at.nY + s.height) + need))
    return d.array


def _filled(shape, dtype, fill):
    """A new array of every byte ``fill``."""
    dtype = np.dtype(dtype)
    nbytes = int(np.prod(shape)) * dtype.itemsize
    return np.full(nbytes, fill, dtype=np.uint8).view(dtype).reshape(shape)


def _centred_map(src_width, src_height, width, height, dst_anchor, src_anchor, angle, scale):
    """transform's map: ``src_anchor`` (by default the source's centre) at
    ``dst_anchor`` (by default the destination's), turned and scaled."""
    dx, dy = ((width - 1) / 2.0, (height - 1) / 2.0) if dst_anchor is None else _pair(dst_anchor, "dst_anchor", _real)
    sx, sy = (src_width / 2.0, src_height / 2.0) if src_anchor is None else _pair(src_anchor, "src_anchor", _real)
    return Map(dx, dy, sx, sy, angle, scale)


def _lib_int_max():
    return 2**31 - 1


# Depth and component changes ConvertBpcComp supports: (from, to) kinds.
def _kind(bpc):
    return "8" if bpc == 8 else "16" if 9 <= bpc <= 16 else str(bpc)


def convert_bpc_comp(pic: np.ndarray, bpc: int, comp: int, *, bits: Optional[int] = None,
                     order: Order = "bgr", threads: Optional[int] = None) -> np.ndarray:
    """A new array of ``pic`` converted to ``bpc`` bits and ``comp``
    components (bxpicbuf_convert_bpc_comp, CBxPicBufAPI::ConvertBpcComp).

    Supported: 8 bits (uint8) to 8 or 9..16 bits; 9..16 bits (uint16, with
    ``bits``) to 8 or 9..16 bits; 32 bits (float32) and 64 bits (float64)
    keep their depth. Components: 1 to 3 repeats the value, 3 to 1 averages
    (not for float64), or the count stays. The new depth gives the result's
    dtype: uint8, uint16, float32 or float64. ``pic`` is not changed: the
    library converts a copy of it in its own memory.

    The average of integers is exact, the same in any order; that of float32
    components is summed blue, green, red, in the library's order, so that
    the last bit may depend on the order: ``order="rgb"`` gives the result
    of the call on ``pic[..., ::-1]`` (a three-component result comes out in
    the order of ``pic``). ``threads`` as for :func:`transform`: bands of
    rows, the same bytes for any count.
    """
    reverse = _order(order)
    p = _picture(_in_library_order(pic, reverse), "pic", _ALL, bits=bits)
    bpc, comp = _int(bpc, "bpc"), _int(comp, "comp")
    if comp not in (1, 3):
        raise ValueError("comp: expected 1 or 3 components, got %d" % comp)
    src_kind, dst_kind = _kind(p.bpc), _kind(bpc)
    if dst_kind not in ("8", "16", "32", "64"):
        raise ValueError("bpc: expected 8, 9 to 16, 32 or 64, got %d" % bpc)
    if bpc != p.bpc and not (src_kind in ("8", "16") and dst_kind in ("8", "16")):
        raise ValueError("bpc: a %d-bit picture converts to 8 or 9 to 16 bits only between those depths; "
                         "got %d" % (p.bpc, bpc))
    if comp > p.comp and src_kind not in ("8", "16"):
        raise ValueError("comp: the components of a %d-bit picture are not repeated" % p.bpc)
    if comp < p.comp and src_kind == "64":
        raise ValueError("comp: a 64-bit picture has one component")
    threads = _bands.check_threads(threads)
    shape = (p.height, p.width) if comp == 1 else (p.height, p.width, comp)
    result = np.empty(shape, dtype=_dtype_for_bpc(bpc))

    def band(rows):
        # The library converts a picture of its own heap in place: a copy of the band's rows.
        y0, y1 = rows
        heap = _lib.Pic()
        _c.bxpicbuf_init(ctypes.byref(heap))
        try:
            _c.bxpicbuf_reinit_heap(ctypes.byref(heap), p.width, y1 - y0, p.comp, p.bpc)
            if not heap.pData:
                raise MemoryError("convert_bpc_comp: the library could not obtain a %d-byte block" % heap.nSize)
            packed = np.ascontiguousarray(p.array[y0:y1])
            ctypes.memmove(heap.pData, packed.ctypes.data, packed.nbytes)
            _refused(_c.bxpicbuf_convert_bpc_comp(ctypes.byref(heap), bpc, comp), "ConvertBpcComp")
            part = result[y0:y1]
            ctypes.memmove(part.ctypes.data, heap.pData, part.nbytes)
        finally:
            _c.bxpicbuf_done_heap(ctypes.byref(heap))

    _bands.run(band, _row_bands(p, threads), threads)
    if reverse and p.comp == 3 and comp == 3:
        _reverse_components(result)
    return result


def _row_bands(p, threads):
    """The bands of rows (y0, y1) that cover picture ``p`` for ``threads`` threads."""
    cut = _bands.cuts(p.height, threads, p.width, min_pixels=_bands.MIN_PER_PIXEL_BAND)
    return list(zip(cut, cut[1:]))


def _rows(p, y0, y1):
    """The record of rows y0 to y1 of picture ``p``."""
    return _pictures.Picture(p.array[y0:y1], p.format, p.bpc, p.comp)


# The per-pixel calls the band runner makes itself: its call numbers.
_RUNNER_CALLS = {"Plus": 0, "ConvertRGBtoYUV": 1, "ConvertYUVtoRGB": 2, "ExtractComponent": 3, "InsertComponent": 4}


def _banded(call, name, pics, threads, comp=0):
    """``call(*records)`` on the same rows of both pictures of ``pics`` (of
    one size), band by band, on the band runner (which makes the call that
    ``name`` names, with ``comp`` for the component calls) or the Python
    pool; RefusedError when any band is refused."""
    if _bands.runner is not None:
        a, b = pics
        count = _bands.band_count(a.height, threads, a.width, _bands.RUNNER_PER_PIXEL_BANDS_PER_THREAD,
                                  _bands.RUNNER_MIN_PER_PIXEL_BAND)
        _refused(_bands.runner.bxpicbuf_bands_per_pixel(_RUNNER_CALLS[name], a.ref(), b.ref(), comp, count,
                                                        threads), name)
        return

    def band(refs):
        result = call(*refs)
        if result is not None:  # the calls without a result refuse nothing
            _refused(result, name)

    # The records are made here, so that the threads do little more than the call while they hold the lock.
    _bands.run(band, [tuple(_rows(p, *rows).ref() for p in pics) for rows in _row_bands(pics[0], threads)], threads)


def _colour_space(src, out, bits, order, colour, fn, call, threads):
    """One YUV conversion; ``colour`` names the picture in blue, green, red
    order ("src" or "out"), the one that ``order="rgb"`` reverses."""
    reverse = _order(order)
    threads = _bands.check_threads(threads)
    s = _picture(_in_library_order(src, reverse and colour == "src"), "src", ("Rgb8", "Rgb16"), bits=bits,
                 packed=True)
    if out is None:
        out = np.empty_like(s.array)
    d = _picture(out, "out", ("Rgb8", "Rgb16"), writable=True, bits=bits, packed=True)
    _same_size(s, "src", d, "out")
    _no_partial_overlap(src, out, "src", "out")
    _banded(fn, call, [d, s], threads)
    if reverse and colour == "out":
        _reverse_components(d.array)
    return d.array


def convert_rgb_to_yuv(src: np.ndarray, *, out: Optional[np.ndarray] = None, bits: Optional[int] = None,
                       order: Order = "bgr", threads: Optional[int] = None) -> np.ndarray:
    """YUV of an Rgb8 or Rgb16 picture (bxpicbuf_convert_rgb_to_yuv,
    CBxPicBufAPI::ConvertRGBtoYUV): components Y, V, U with the colour
    differences offset by 128 (bytes) or 32768 (words). ``src`` holds blue,
    green, red, or red, green, blue with ``order="rgb"`` (the bytes of the
    call on ``src[..., ::-1]``); the result is Y, V, U either way. ``out``
    may be ``src`` itself (converted in place) or an array of its shape and
    type; both need rows back to back. ``threads`` as for
    :func:`convert_bpc_comp`. Returns the destination."""
    return _colour_space(src, out, bits, order, "src", _c.bxpicbuf_convert_rgb_to_yuv, "ConvertRGBtoYUV", threads)


def convert_yuv_to_rgb(src: np.ndarray, *, out: Optional[np.ndarray] = None, bits: Optional[int] = None,
                       order: Order = "bgr", threads: Optional[int] = None) -> np.ndarray:
    """Blue, green, red of a YUV picture (bxpicbuf_convert_yuv_to_rgb,
    CBxPicBufAPI::ConvertYUVtoRGB), or red, green, blue with
    ``order="rgb"`` (the bytes of the default call with the result's
    components reversed); the inverse of convert_rgb_to_yuv, with the same
    formats and rules."""
    return _colour_space(src, out, bits, order, "out", _c.bxpicbuf_convert_yuv_to_rgb, "ConvertYUVtoRGB", threads)


_PLANE_FORMATS = ("Gray8", "Rgb8", "Gray16", "Rgb16", "Gray32", "Rgb32")
_GRAY = ("Gray8", "Gray16", "Gray32")


def _plane_bits(p, name):
    if p.bpc not in (8, 16, 32):
        raise ValueError("bits: component planes are moved at 8, 16 or 32 bits, %s has %d" % (name, p.bpc))


def extract_component(src: np.ndarray, comp: int, *, out: Optional[np.ndarray] = None,
                      bits: Optional[int] = None, threads: Optional[int] = None) -> np.ndarray:
    """Component ``comp`` of every pixel of ``src`` as a one-component
    picture (bxpicbuf_extract_component, CBxPicBufAPI::ExtractComponent).
    ``comp`` is the index on the last axis, whatever the order: 0, 1, 2 are
    blue, green, red in the library's order, red, green, blue in a Pillow
    RGB array. Formats: 8, 16 (uint16 at 16 bits) and 32 bits
    (float32). ``out``, when given, is a one-component array of src's size
    and type. ``threads`` as for :func:`convert_bpc_comp`. Returns the plane."""
    threads = _bands.check_threads(threads)
    s = _picture(src, "src", _PLANE_FORMATS, bits=bits)
    _plane_bits(s, "src")
    comp = _int(comp, "comp", 0)
    if comp >= s.comp:
        raise ValueError("comp: expected 0 to %d for a picture of %d components, got %d" % (s.comp - 1, s.comp,
                                                                                           comp))
    if out is None:
        out = np.empty((s.height, s.width), dtype=s.array.dtype)
    d = _picture(out, "out", _GRAY, writable=True, bits=bits)
    _same_size(s, "src", d, "out", comp=False)
    _no_partial_overlap(src, out, "src", "out")
    _banded(lambda dr, sr: _c.bxpicbuf_extract_component(dr, comp, sr), "ExtractComponent", [d, s], threads, comp)
    return d.array


def insert_component(dst: np.ndarray, comp: int, plane: np.ndarray, *, bits: Optional[int] = None,
                     threads: Optional[int] = None) -> np.ndarray:
    """Writes the one-component picture ``plane`` into component ``comp`` of
    every pixel of ``dst``, in place, leaving the other components as they
    were (bxpicbuf_insert_component, CBxPicBufAPI::InsertComponent). The
    formats of extract_component; ``comp`` the index on the last axis, as
    there; ``threads`` as for :func:`convert_bpc_comp`. Returns ``dst``."""
    threads = _bands.check_threads(threads)
    d = _picture(dst, "dst", _PLANE_FORMATS, writable=True, bits=bits)
    _plane_bits(d, "dst")
    comp = _int(comp, "comp", 0)
    if comp >= d.comp:
        raise ValueError("comp: expected 0 to %d for a picture of %d components, got %d" % (d.comp - 1, d.comp,
                                                                                           comp))
    s = _picture(plane, "plane", _GRAY, bits=bits)
    _same_size(d, "dst", s, "plane", comp=False)
    _no_partial_overlap(dst, plane, "dst", "plane")
    _banded(lambda dr, sr: _c.bxpicbuf_insert_component(dr, comp, sr), "InsertComponent", [d, s], threads, comp)
    return d.array


def plus(acc: np.ndarray, addend: np.ndarray, *, threads: Optional[int] = None) -> np.ndarray:
    """``acc`` += ``addend``, in place (bxpicbuf_plus, CBxPicBufAPI::Plus):
    Gray8 sums saturate at 255, Gray64 sums are plain double sums. Both need
    the same shape and type; ``acc`` needs rows back to back (``addend`` is
    copied when it has not); ``addend`` may be ``acc`` itself. ``threads`` as
    for :func:`convert_bpc_comp`. Returns ``acc``."""
    threads = _bands.check_threads(threads)
    a = _picture(acc, "acc", ("Gray8", "Gray64"), writable=True, packed=True)
    b = _picture(addend, "addend", ("Gray8", "Gray64"), packed=True)
    _same_size(a, "acc", b, "addend")
    _no_partial_overlap(acc, addend, "acc", "addend")
    _banded(lambda ar, br: _c.bxpicbuf_plus(ar, br), "Plus", [a, b], threads)
    return a.array


def transparent_copy(dst: np.ndarray, src: np.ndarray, alpha: float, rect: Optional[RectLike] = None, *,
                     threads: Optional[int] = None) -> np.ndarray:
    """``dst = alpha * dst + (1 - alpha) * src`` inside ``rect`` (by default
    the whole picture), in place (bxpicbuf_transparent_copy,
    CBxPicBufAPI::TransparentCopy). Formats Gray8 and Gray64; ``alpha`` from
    0 to 1; ``rect`` inside both pictures. ``threads`` as for
    :func:`convert_bpc_comp`. Returns ``dst``."""
    threads = _bands.check_threads(threads)
    d = _picture(dst, "dst", ("Gray8", "Gray64"), writable=True)
    s = _picture(src, "src", ("Gray8", "Gray64"))
    if s.array.dtype != d.array.dtype:
        raise ValueError("src: expected dst's dtype %s, got %s" % (d.array.dtype, s.array.dtype))
    alpha = _real(alpha, "alpha")
    if not 0.0 <= alpha <= 1.0:
        raise ValueError("alpha: expected a weight from 0 to 1, got %r" % alpha)
    r = _lib.Rect(0, 0, d.width, d.height) if rect is None else _rect(rect, "rect")
    _rect_inside(r, "rect", d.width, d.height, "dst")
    _rect_inside(r, "rect", s.width, s.height, "src")
    _no_partial_overlap(dst, src, "dst", "src")
    cut = _bands.cuts(r.bottom - r.top, threads, r.right - r.left, min_pixels=_bands.MIN_PER_PIXEL_BAND)
    parts = [ctypes.byref(_lib.Rect(r.left, r.top + y0, r.right, r.top + y1)) for y0, y1 in zip(cut, cut[1:])]
    common = (d.ref(), s.ref())

    def band(part):
        _c.bxpicbuf_transparent_copy(*common, part, alpha)

    if r.left < r.right and r.top < r.bottom:
        _bands.run(band, parts, threads)
    return d.array


# The Rgb8 drawing calls paint an (r, g, b) colour into pixels of blue, green,
# red; with order="rgb" into pixels of red, green, blue, by swapping red and
# blue in the colour: the bytes of the default call on pic[..., ::-1].


def fill_rect(pic: np.ndarray, rect: RectLike, color: Colour, *, order: Order = "bgr") -> np.ndarray:
    """Paints ``rect`` (left, top, right, bottom; clipped, any ints) of an
    Rgb8 picture with ``color`` (r, g, b), in place (bxpicbuf_fill_rect,
    CBxPicBufAPI::FillRect). ``pic`` holds blue, green, red, or red, green,
    blue with ``order="rgb"`` (a Pillow array; the bytes of the default call
    on ``pic[..., ::-1]``), as for each drawing call into Rgb8. Returns
    ``pic``."""
    reverse = _order(order)
    p = _picture(pic, "pic", ("Rgb8",), writable=True)
    r, c = _rect(rect, "rect"), _colour_in(color, "color", reverse)
    _c.bxpicbuf_fill_rect(p.ref(), ctypes.byref(r), ctypes.byref(c))
    return p.array


def draw_rect_border(pic: np.ndarray, rect: RectLike, width: int, color: Colour, *,
                     order: Order = "bgr") -> np.ndarray:
    """Paints a frame ``width`` pixels wide just outside ``rect`` of an Rgb8
    picture, in place (bxpicbuf_draw_rect_border,
    CBxPicBufAPI::DrawRectBorder). Clipped; any ints. ``order`` as for
    fill_rect. Returns ``pic``."""
    reverse = _order(order)
    p = _picture(pic, "pic", ("Rgb8",), writable=True)
    r, w, c = _rect(rect, "rect"), _int(width, "width"), _colour_in(color, "color", reverse)
    _c.bxpicbuf_draw_rect_border(p.ref(), ctypes.byref(r), w, ctypes.byref(c))
    return p.array


def draw_rect_point(pic: np.ndarray, x: int, y: int, half_size: int, border: int, fill: Colour,
                    border_color: Colour, *, order: Order = "bgr") -> np.ndarray:
    """Paints a square mark about (x, y) into an Rgb8 picture, in place
    (bxpicbuf_draw_rect_point, CBxPicBufAPI::DrawRectPoint): ``fill`` inside,
    ``border`` pixels of ``border_color`` around. Clipped; any ints.
    ``order`` as for fill_rect. Returns ``pic``."""
    reverse = _order(order)
    p = _picture(pic, "pic", ("Rgb8",), writable=True)
    args = [_int(x, "x"), _int(y, "y"), _int(half_size, "half_size"), _int(border, "border")]
    f, b = _colour_in(fill, "fill", reverse), _colour_in(border_color, "border_color", reverse)
    _c.bxpicbuf_draw_rect_point(p.ref(), *args, ctypes.byref(f), ctypes.byref(b))
    return p.array


def draw_line(pic: np.ndarray, x0: int, y0: int, x1: int, y1: int, color: Colour, width: Optional[int] = None, *,
              order: Order = "bgr") -> np.ndarray:
    """Paints the line from (x0, y0) to (x1, y1), in place, clipped, any ints.

    Without ``width``: the thin line into a Gray8 picture, which receives the
    largest byte of ``color`` (bxpicbuf_draw_line, CBxPicBufAPI::DrawLine;
    ``order`` changes nothing there). With ``width``: the wide line into an
    Rgb8 picture (bxpicbuf_draw_wide_line, DrawLine with a width), ``order``
    as for fill_rect. Returns ``pic``."""
    reverse = _order(order)
    p = _picture(pic, "pic", ("Gray8",) if width is None else ("Rgb8",), writable=True)
    ends = [_int(x0, "x0"), _int(y0, "y0"), _int(x1, "x1"), _int(y1, "y1")]
    c = _colour_in(color, "color", reverse)
    if width is None:
        _c.bxpicbuf_draw_line(p.ref(), *ends, ctypes.byref(c))
    else:
        _c.bxpicbuf_draw_wide_line(p.ref(), *ends, _int(width, "width"), ctypes.byref(c))
    return p.array


def draw_spline_segment(pic: np.ndarray, p0: IntPair, p1: IntPair, p2: IntPair, p3: IntPair,
                        color: Colour) -> np.ndarray:
    """Paints the Catmull-Rom segment from ``p1`` to ``p2``, shaped by ``p0``
    and ``p3`` ((x, y) ints, any values), into a Gray8 picture, in place
    (bxpicbuf_draw_spline_segment, CBxPicBufAPI::DrawSplineSegment). Returns
    ``pic``. The segment receives the largest byte of ``color``."""
    p = _picture(pic, "pic", ("Gray8",), writable=True)
    points = [_lib.Point(*_pair(v, n, _int)) for v, n in zip((p0, p1, p2, p3), ("p0", "p1", "p2", "p3"))]
    c = _color(color, "color")
    _c.bxpicbuf_draw_spline_segment(p.ref(), *(ctypes.byref(q) for q in points), ctypes.byref(c))
    return p.array
