"""numpy arrays as bxpicbuf picture records, and the argument checks.

An array describes a picture in place when its rows are contiguous pixels
(components next to each other, pixels next to each other) with a positive
row step that is a whole number of elements: then the record points into the
array's own memory and the library reads or writes it there. Arrays the
library only reads are copied when they are laid out otherwise; arrays it
writes are refused.
"""

import ctypes
import numbers

import numpy as np

from . import _lib

INT_MAX = 2**31 - 1
INT_MIN = -(2**31)

# dtype: (format names by component count, default nBpc).
_DTYPES = {
    np.dtype(np.uint8): ({1: "Gray8", 3: "Rgb8"}, 8),
    np.dtype(np.uint16): ({1: "Gray16", 3: "Rgb16"}, 16),
    np.dtype(np.float32): ({1: "Gray32", 3: "Rgb32"}, 32),
    np.dtype(np.float64): ({1: "Gray64"}, 64),
}

_DTYPE_OF_FORMAT = {
    "Gray8": "uint8 (H, W)",
    "Rgb8": "uint8 (H, W, 3)",
    "Gray16": "uint16 (H, W)",
    "Rgb16": "uint16 (H, W, 3)",
    "Gray32": "float32 (H, W)",
    "Rgb32": "float32 (H, W, 3)",
    "Gray64": "float64 (H, W)",
}


def dtype_for_bpc(bpc):
    """The numpy element type of a component of nBpc bits."""
    if bpc == 8:
        return np.dtype(np.uint8)
    if bpc == 32:
        return np.dtype(np.float32)
    if bpc == 64:
        return np.dtype(np.float64)
    return np.dtype(np.uint16)


class Picture:
    """A checked array and the record that describes it.

    ``array`` is the array the record points into: the caller's array, or a
    contiguous copy of it for a picture that is only read.
    """

    def __init__(self, array, fmt, bpc, comp):
        self.array = array
        self.format = fmt
        self.bpc = bpc
        self.comp = comp
        self.height, self.width = array.shape[0], array.shape[1]
        item = array.dtype.itemsize
        pixel = item * comp
        stride = array.strides[0] if self.height > 1 else self.width * pixel
        self.packed = stride == self.width * pixel
        self.record = _lib.Pic(
            array.ctypes.data,
            stride * (self.height - 1) + self.width * pixel,
            stride,
            self.width,
            self.height,
            comp,
            bpc,
        )

    def ref(self):
        return ctypes.byref(self.record)


def _usable_in_place(a, comp, packed):
    item = a.dtype.itemsize
    h, w = a.shape[0], a.shape[1]
    if not a.flags.aligned:
        return False
    if a.ndim == 3 and a.strides[2] != item:
        return False
    if w > 1 and a.strides[1] != item * comp:
        return False
    if h > 1:
        s = a.strides[0]
        if s <= 0 or s % item != 0 or s < w * item * comp:
            return False
        if packed and s != w * item * comp:
            return False
    return True


def _elements_meet(a):
    """Whether two elements of ``a`` overlap or interleave in memory: taken
    from the smallest step up, some step (a step of 0 too) is shorter than
    the span of the elements below it. False means no two share a byte."""
    span = a.dtype.itemsize
    for step, n in sorted((abs(s), n) for n, s in zip(a.shape, a.strides) if n > 1):
        if step < span:
            return True
        span += (n - 1) * step
    return False


def format_of(dtype, shape, name, formats, bits=None):
    """The format, component count and nBpc of an array of ``dtype`` and
    ``shape``, which must be one of ``formats`` (TypeError or ValueError
    naming the argument otherwise)."""
    if dtype not in _DTYPES:
        expected = " or ".join(_DTYPE_OF_FORMAT[f] for f in formats)
        raise TypeError("%s: expected %s, got dtype %s" % (name, expected, dtype))
    names, natural = _DTYPES[dtype]
    comp = 1 if len(shape) == 2 else shape[2] if len(shape) == 3 else 0
    fmt = names.get(comp)
    if fmt not in formats:
        expected = " or ".join(_DTYPE_OF_FORMAT[f] for f in formats)
        if not any(f in names.values() for f in formats):
            raise TypeError("%s: expected %s, got dtype %s" % (name, expected, dtype))
        raise ValueError("%s: expected %s, got %s array of shape %s" % (name, expected, dtype, shape))
    return fmt, comp, natural if bits is None else check_bits(bits, dtype)


def picture(a, name, formats, *, writable=False, bits=None, packed=False):
    """Checks that ``a`` is an array of one of ``formats`` and describes it.

    ``bits`` is the nBpc of a uint16 array (9 to 16, default 16); other dtypes
    take None or their own depth. ``writable`` pictures are used in place or
    refused; others are copied when their layout does not fit. ``packed``
    asks for rows back to back (operations that walk the block as one run).
    """
    if not isinstance(a, np.ndarray):
        raise TypeError("%s: expected a numpy array, got %s" % (name, type(a).__name__))
    if isinstance(a, np.ma.MaskedArray):
        raise TypeError("%s: expected a numpy array without a mask, got a masked array; the library %s every "
                        "pixel whatever the mask: pass %s.filled(value) or %s.data"
                        % (name, "writes" if writable else "reads", name, name))
    fmt, comp, bpc = format_of(a.dtype, a.shape, name, formats, bits)
    h, w = a.shape[0], a.shape[1]
    if h < 1 or w < 1:
        raise ValueError("%s: expected at least one row and one column, got shape %s" % (name, a.shape))
    if h > INT_MAX or w > INT_MAX or a.nbytes > INT_MAX:
        raise ValueError("%s: pictures hold at most %d bytes; this one has %d" % (name, INT_MAX, a.nbytes))
    if writable and not a.flags.writeable:
        raise ValueError("%s: the array is read-only" % name)
    if not _usable_in_place(a, comp, packed):
        if writable:
            if _elements_meet(a):
                raise ValueError(
                    "%s: its rows or pixels overlap or interleave in memory (strides %s for shape %s), and the "
                    "library writes each pixel in place; pass np.ascontiguousarray(%s) and use the result"
                    % (name, a.strides, a.shape, name)
                )
            how = "back to back (a C-contiguous array)" if packed else "of contiguous pixels with a positive row step"
            raise ValueError(
                "%s: the library writes this array in place and needs rows %s; "
                "pass np.ascontiguousarray(%s) and use the result" % (name, how, name)
            )
        a = np.ascontiguousarray(a)
    pic = Picture(a, fmt, bpc, comp)
    stride = pic.record.nStride
    if stride * h > INT_MAX:
        raise ValueError("%s: row step %d times %d rows exceeds %d bytes" % (name, stride, h, INT_MAX))
    return pic


def check_bits(bits, dtype):
    """The nBpc that ``bits`` gives a picture of ``dtype``."""
    bits = integer(bits, "bits")
    if dtype == np.uint16:
        if not 9 <= bits <= 16:
            raise ValueError("bits: a uint16 picture has 9 to 16 bits, got %d" % bits)
        return bits
    natural = _DTYPES[dtype][1]
    if bits != natural:
        raise ValueError("bits: a %s picture has %d bits, got %d" % (dtype, natural, bits))
    return bits


def same_size(p, pname, q, qname, *, comp=True):
    """Picture ``q`` must have the width, height, dtype and depth of ``p``
    (and its component count, unless ``comp`` is False)."""
    if (p.width, p.height, p.array.dtype, p.bpc) != (q.width, q.height, q.array.dtype, q.bpc) or (
        comp and p.comp != q.comp
    ):
        raise ValueError(
            "%s: expected the %s of %s (%s %s, %d bits), got %s %s, %d bits"
            % (qname, "shape and type" if comp else "size and type", pname, p.array.dtype, p.array.shape, p.bpc,
               q.array.dtype, q.array.shape, q.bpc)
        )


def no_partial_overlap(a, b, aname, bname):
    """The same array, or arrays that share no memory."""
    if a is b or not np.may_share_memory(a, b):
        return
    same = (
        a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
        and a.shape == b.shape
        and a.strides == b.strides
    )
    if not same:
        raise ValueError("%s: shares memory with %s without being the same picture" % (bname, aname))


def integer(v, name, lo=INT_MIN, hi=INT_MAX):
    """An int in lo..hi (a 32-bit int by default); bools are refused."""
    if type(v) is int:  # the common case, without the slower checks of the abstract types
        if not lo <= v <= hi:
            raise ValueError("%s: expected an integer from %d to %d, got %d" % (name, lo, hi, v))
        return v
    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Integral):
        raise TypeError("%s: expected an integer, got %s" % (name, type(v).__name__))
    v = int(v)
    if not lo <= v <= hi:
        raise ValueError("%s: expected an integer from %d to %d, got %d" % (name, lo, hi, v))
    return v


def real(v, name):
    """A float from any real number; bools are refused."""
    if type(v) is float:  # the common case, as in integer
        return v
    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Real):
        raise TypeError("%s: expected a real number, got %s" % (name, type(v).__name__))
    try:
        return float(v)
    except OverflowError:
        raise ValueError("%s: %d is beyond the range of a double" % (name, v)) from None


def real_in(v, name, lo, hi):
    """A float from lo to hi; NaN and the infinities are refused."""
    v = real(v, name)
    if not lo <= v <= hi:
        raise ValueError("%s: expected a finite number from %g to %g, got %r" % (name, lo, hi, v))
    return v


def flag(v, name):
    if not isinstance(v, (bool, np.bool_)):
        raise TypeError("%s: expected True or False, got %s" % (name, type(v).__name__))
    return bool(v)


def _items(v, name, what):
    """The values of a sequence argument; a str is no sequence of numbers."""
    if isinstance(v, (str, bytes)):
        raise TypeError("%s: expected %s, got %s" % (name, what, type(v).__name__))
    try:
        return tuple(v)
    except TypeError:
        raise TypeError("%s: expected %s, got %s" % (name, what, type(v).__name__)) from None


def pair(v, name, convert):
    """Two values, as a tuple or any sequence of two."""
    items = _items(v, name, "a pair of numbers")
    if len(items) != 2:
        raise ValueError("%s: expected a pair, got %d values" % (name, len(items)))
    return convert(items[0], name + "[0]"), convert(items[1], name + "[1]")


def rect(v, name):
    """(left, top, right, bottom) of 32-bit ints, right and bottom exclusive."""
    items = _items(v, name, "(left, top, right, bottom)")
    if len(items) != 4:
        raise ValueError("%s: expected (left, top, right, bottom), got %d values" % (name, len(items)))
    return _lib.Rect(*(integer(x, "%s[%d]" % (name, i)) for i, x in enumerate(items)))


def rect_inside(r, name, width, height, where):
    """A rectangle the caller must keep inside a width x height picture."""
    if not (0 <= r.left <= r.right <= width and 0 <= r.top <= r.bottom <= height):
        raise ValueError(
            "%s: (%d, %d, %d, %d) must lie inside %s, 0 <= left <= right <= %d and 0 <= top <= bottom <= %d"
            % (name, r.left, r.top, r.right, r.bottom, where, width, height)
        )


def color(v, name):
    """(r, g, b) bytes, or one int for all three."""
    if isinstance(v, numbers.Integral) and not isinstance(v, (bool, np.bool_)):
        b = integer(v, name, 0, 255)
        return _lib.Color(b, b, b)
    items = _items(v, name, "(r, g, b) or an int")
    if len(items) != 3:
        raise ValueError("%s: expected (r, g, b), got %d values" % (name, len(items)))
    return _lib.Color(*(integer(x, "%s[%d]" % (name, i), 0, 255) for i, x in enumerate(items)))
