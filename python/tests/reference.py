"""The reference the package is held against: the library's C interface
called directly on pictures in the library's own memory, laid out as
ReinitHeap lays them out. The C interface itself is tested against the C++
entry points (tests/capi); nothing here goes through the package's array
handling."""

import ctypes

import numpy as np

from bxpicbuf import _lib

c = _lib.lib
c.bxpicbuf_set_const.argtypes = [ctypes.POINTER(_lib.Pic), ctypes.c_ubyte]
c.bxpicbuf_set_const.restype = None

BPC = {np.dtype(np.uint8): 8, np.dtype(np.uint16): 16, np.dtype(np.float32): 32, np.dtype(np.float64): 64}


class HeapPic:
    """A picture in the library's memory holding a copy of an array's pixels."""

    def __init__(self, array=None, *, shape=None, dtype=None, bits=None):
        if array is not None:
            array = np.ascontiguousarray(array)
            shape, dtype = array.shape, array.dtype
        self.shape, self.dtype = tuple(shape), np.dtype(dtype)
        comp = 1 if len(self.shape) == 2 else self.shape[2]
        bpc = bits if bits is not None else BPC[self.dtype]
        self.pic = _lib.Pic()
        c.bxpicbuf_init(ctypes.byref(self.pic))
        c.bxpicbuf_reinit_heap(ctypes.byref(self.pic), self.shape[1], self.shape[0], comp, bpc)
        assert self.pic.pData
        if array is not None:
            ctypes.memmove(self.pic.pData, array.ctypes.data, array.nbytes)

    def ref(self):
        return ctypes.byref(self.pic)

    def array(self):
        """The picture's pixels now, as a new array of the record's format."""
        p = self.pic
        dtype = {8: np.uint8, 32: np.float32, 64: np.float64}.get(p.nBpc, np.uint16)
        shape = (p.nHeight, p.nWidth) if p.nComp == 1 else (p.nHeight, p.nWidth, p.nComp)
        out = np.empty(shape, dtype=dtype)
        assert out.nbytes == p.nSize
        ctypes.memmove(out.ctypes.data, p.pData, p.nSize)
        return out

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        c.bxpicbuf_done_heap(ctypes.byref(self.pic))


def map_record(dst_x, dst_y, src_x, src_y, angle, scale):
    m = _lib.MapRecord()
    c.bxpicbuf_map_compute(ctypes.byref(m), dst_x, dst_y, src_x, src_y, angle, scale)
    return m


KERNELS = {
    ("nearest", False): "bxpicbuf_transform_constant",
    ("nearest", True): "bxpicbuf_transform_constant_fast",
    ("bilinear", False): "bxpicbuf_transform_bilinear",
    ("bilinear", True): "bxpicbuf_transform_bilinear_fast",
    ("bicubic", False): "bxpicbuf_transform_bicubic",
    ("bicubic", True): "bxpicbuf_transform_bicubic_fast",
}


def transform_whole(src, size, angle, scale, interp, fast, fill):
    """What ``bxpic transform`` does by default: a new destination of every
    byte ``fill``, centre to centre, the whole-picture kernel."""
    w, h = size
    shape = (h, w) + src.shape[2:]
    with HeapPic(src) as s, HeapPic(shape=shape, dtype=src.dtype) as d:
        c.bxpicbuf_set_const(d.ref(), fill)
        m = map_record((w - 1) / 2.0, (h - 1) / 2.0, src.shape[1] / 2.0, src.shape[0] / 2.0, angle, scale)
        getattr(c, KERNELS[interp, fast])(d.ref(), s.ref(), ctypes.byref(m))
        return d.array()
