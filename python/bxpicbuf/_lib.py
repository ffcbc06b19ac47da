"""Loading the bxpicbuf shared library and declaring its C interface.

The library is found in this order, and nowhere else:

1. the path in the environment variable ``BXPICBUF_LIBRARY``, when it is set
   (it must name an existing file);
2. beside this package (where ``pip install`` puts the library that setup.py
   builds, or a copy placed in the package folder by hand);
3. the system loader's own search (``libbxpicbuf.so.0`` through the
   ``LD_LIBRARY_PATH``, the run-path and the loader cache; ``bxpicbuf.dll``
   through the safe DLL search of Windows).

The current directory is never searched on its own account.

The package's band runner (``libbxpicbuf_bands.so``, built from
``python/native`` beside the library and put into the package with it) is
found through ``BXPICBUF_BANDS_LIBRARY`` (a path to the file) when it is
set, else beside the library file that was loaded (the file
``BXPICBUF_LIBRARY`` names, or the package's own), else beside the package.
Without it (a library placed by hand, a platform the runner is not built
for) ``bands`` is None and the bands run on a Python thread pool, with the
same bytes.
"""

import ctypes
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    _NAMES = ("bxpicbuf.dll", "libbxpicbuf.dll")
    _BANDS_NAMES = ("bxpicbuf_bands.dll", "libbxpicbuf_bands.dll")
elif sys.platform == "darwin":
    _NAMES = ("libbxpicbuf.0.dylib", "libbxpicbuf.dylib")
    _BANDS_NAMES = ("libbxpicbuf_bands.dylib",)
else:
    _NAMES = ("libbxpicbuf.so.0", "libbxpicbuf.so")
    _BANDS_NAMES = ("libbxpicbuf_bands.so",)


class Pic(ctypes.Structure):
    """bxpicbuf_pic (SBxPicBuf): a pixel pointer and six counts."""

    _fields_ = [
        ("pData", ctypes.c_void_p),
        ("nSize", ctypes.c_int),
        ("nStride", ctypes.c_int),
        ("nWidth", ctypes.c_int),
        ("nHeight", ctypes.c_int),
        ("nComp", ctypes.c_int),
        ("nBpc", ctypes.c_uint),
    ]


class Rect(ctypes.Structure):
    """bxpicbuf_rect (CBxRect<int>): right and bottom exclusive."""

    _fields_ = [(n, ctypes.c_int) for n in ("left", "top", "right", "bottom")]


class Point(ctypes.Structure):
    """bxpicbuf_point (CBxPoint<int>)."""

    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int)]


class Size(ctypes.Structure):
    """bxpicbuf_size (CBxSize<int>)."""

    _fields_ = [("cx", ctypes.c_int), ("cy", ctypes.c_int)]


class Window(ctypes.Structure):
    """bxpicbuf_window (SBxPicWindow): where a picture lies in a larger one,
    the larger one's pixel (nX, nY) at the picture's (0, 0); the larger one
    is nWidth x nHeight."""

    _fields_ = [(n, ctypes.c_int) for n in ("nX", "nY", "nWidth", "nHeight")]


class Color(ctypes.Structure):
    """bxpicbuf_color (CBxColor): bytes r, g, b."""

    _fields_ = [("r", ctypes.c_ubyte), ("g", ctypes.c_ubyte), ("b", ctypes.c_ubyte)]


class MapRecord(ctypes.Structure):
    """bxpicbuf_map (CBxPicMap): four doubles."""

    _fields_ = [(n, ctypes.c_double) for n in ("dX0", "dY0", "dCos", "dSin")]


for _record, _size in ((Pic, 32), (Rect, 16), (Point, 8), (Size, 8), (Window, 16), (Color, 3), (MapRecord, 32)):
    assert ctypes.sizeof(_record) == _size, _record.__name__

_P = ctypes.POINTER
_pic, _rect, _point, _color, _map = _P(Pic), _P(Rect), _P(Point), _P(Color), _P(MapRecord)
_dims, _window = _P(Size), _P(Window)
_int, _uint, _dbl, _char = ctypes.c_int, ctypes.c_uint, ctypes.c_double, ctypes.c_byte

# name: (result, argument types). c_byte stands for the C char results (0 or 1).
_SIGNATURES = {
    "bxpicbuf_map_identity": (None, [_map]),
    "bxpicbuf_map_compute": (None, [_map, _dbl, _dbl, _dbl, _dbl, _dbl, _dbl]),
    "bxpicbuf_map_point_dst_to_src": (None, [_map, _P(_dbl), _P(_dbl), _int, _int]),
    "bxpicbuf_map_point_src_to_dst": (None, [_map, _P(_int), _P(_int), _dbl, _dbl]),
    "bxpicbuf_init": (None, [_pic]),
    "bxpicbuf_reinit_heap": (None, [_pic, _int, _int, _int, _int]),
    "bxpicbuf_done_heap": (None, [_pic]),
    "bxpicbuf_transparent_copy": (None, [_pic, _pic, _rect, _dbl]),
    "bxpicbuf_transform_constant": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_constant_fast": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_bilinear": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_bilinear_fast": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_bicubic": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_bicubic_fast": (None, [_pic, _pic, _map]),
    "bxpicbuf_transform_rect": (None, [_pic, _rect, _pic, _map, _int, _int]),
    "bxpicbuf_transform_frame": (None, [_pic, _rect, _rect, _pic, _map, _int, _int]),
    "bxpicbuf_transform_source_rect": (None, [_rect, _rect, _dims, _dims, _map, _int, _int]),
    "bxpicbuf_transform_window": (_char, [_pic, _window, _pic, _window, _map, _int, _int]),
    "bxpicbuf_fill_rect": (None, [_pic, _rect, _color]),
    "bxpicbuf_draw_rect_border": (None, [_pic, _rect, _int, _color]),
    "bxpicbuf_draw_rect_point": (None, [_pic, _int, _int, _int, _int, _color, _color]),
    "bxpicbuf_draw_line": (None, [_pic, _int, _int, _int, _int, _color]),
    "bxpicbuf_draw_wide_line": (None, [_pic, _int, _int, _int, _int, _int, _color]),
    "bxpicbuf_draw_spline_segment": (None, [_pic, _point, _point, _point, _point, _color]),
    "bxpicbuf_plus": (None, [_pic, _pic]),
    "bxpicbuf_convert_bpc_comp": (_char, [_pic, _uint, _uint]),
    "bxpicbuf_convert_rgb_to_yuv": (_char, [_pic, _pic]),
    "bxpicbuf_convert_yuv_to_rgb": (_char, [_pic, _pic]),
    "bxpicbuf_extract_component": (_char, [_pic, _uint, _pic]),
    "bxpicbuf_insert_component": (_char, [_pic, _uint, _pic]),
}


def _candidates():
    explicit = os.environ.get("BXPICBUF_LIBRARY")
    if explicit:
        if not os.path.isfile(explicit):
            raise ImportError("BXPICBUF_LIBRARY names %r, which is not a file" % explicit)
        return [os.path.abspath(explicit)]
    beside = [os.path.join(_HERE, n) for n in _NAMES if os.path.isfile(os.path.join(_HERE, n))]
    # Bare names: the loader searches its own paths, not the current directory.
    return beside + list(_NAMES)


def _load():
    errors = []
    for candidate in _candidates():
        try:
            lib = ctypes.CDLL(candidate)
        except OSError as e:
            errors.append("%s: %s" % (candidate, e))
            continue
        for name, (restype, argtypes) in _SIGNATURES.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes
        return lib, candidate
    raise ImportError(
        "the bxpicbuf library was not found; set BXPICBUF_LIBRARY to the path of "
        + _NAMES[0]
        + " or install it where the system loader finds it (tried: "
        + "; ".join(errors)
        + ")"
    )


lib, path = _load()

_BANDS_SIGNATURES = {
    "bxpicbuf_bands_transform_window": (_int, [_pic, _window, _rect, _P(_int), _int, _pic, _window, _map, _int,
                                               _int, _int]),
    "bxpicbuf_bands_per_pixel": (_int, [_int, _pic, _pic, _uint, _int, _int]),
    "bxpicbuf_bands_pool_threads": (_int, []),
}


def _load_bands():
    """The band runner and its path, or (None, None) where there is none."""
    explicit = os.environ.get("BXPICBUF_BANDS_LIBRARY")
    if explicit:
        if not os.path.isfile(explicit):
            raise ImportError("BXPICBUF_BANDS_LIBRARY names %r, which is not a file" % explicit)
        candidates = [os.path.abspath(explicit)]
    else:
        folder = os.path.dirname(path) if os.path.isabs(path) else _HERE
        candidates = [os.path.join(folder, n) for n in _BANDS_NAMES if os.path.isfile(os.path.join(folder, n))]
    for candidate in candidates:
        try:
            runner = ctypes.CDLL(candidate)
            for name, (restype, argtypes) in _BANDS_SIGNATURES.items():
                fn = getattr(runner, name)
                fn.restype = restype
                fn.argtypes = argtypes
        except (OSError, AttributeError) as e:
            if explicit:
                raise ImportError("BXPICBUF_BANDS_LIBRARY names %r, which is not the band runner: %s"
                                  % (explicit, e)) from e
            continue
        return runner, candidate
    return None, None


bands, bands_path = _load_bands()
