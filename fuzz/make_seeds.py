#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets: typical calls of each family.

Usage: make_seeds.py OUTDIR    (creates OUTDIR/<target>/seed-NNN)

Each seed is encoded the way fuzz/support/FuzzSupport.h reads its input:
values are taken from the front, little-endian; Range(lo, hi) reads two bytes
when the span fits 16 bits and four otherwise; AnyInt and AnyDouble read a
selector byte first (2: a value in the range, 1: any 32- or 64-bit pattern).
"""
import os
import struct
import sys


class Enc:
    def __init__(self):
        self.b = bytearray()

    def u8(self, v):
        self.b.append(v & 0xFF)
        return self

    def u16(self, v):
        self.b += struct.pack('<H', v & 0xFFFF)
        return self

    def u32(self, v):
        self.b += struct.pack('<I', v & 0xFFFFFFFF)
        return self

    def u64(self, v):
        self.b += struct.pack('<Q', v & 0xFFFFFFFFFFFFFFFF)
        return self

    def flag(self, v):
        return self.u8(1 if v else 0)

    def range(self, lo, hi, v):
        span = hi - lo + 1
        return self.u16(v - lo) if span <= 0x10000 else self.u32(v - lo)

    def any_int(self, lo, hi, v):
        if lo <= v <= hi:
            return self.u8(2).range(lo, hi, v)
        return self.u8(1).u32(v)

    def any_double(self, v):
        return self.u8(1).u64(struct.unpack('<Q', struct.pack('<d', v))[0])


# Indices into fuzzsupport::kFormats.
GRAY8, RGB8, GRAY16, GRAY12, RGB16, RGB10, GRAY32, RGB32, GRAY64, RGB64 = range(10)


def buffer_seeds():
    seeds = []
    # Storage: dimension form, model form, release.
    e = Enc().u8(0).u8(3)
    e.u8(1).u8(0).any_int(0, 40, 3).any_int(0, 40, 2).any_int(0, 4, 3).any_int(0, 70, 8)
    e.u8(1).u8(1).any_int(0, 4000, 18).any_int(0, 100, 6).any_int(0, 100, 2).any_int(0, 100, 3) \
        .any_int(0, 4, 3).any_int(0, 70, 8)
    e.u8(1).u8(2)
    seeds.append(e)
    # A sub-picture of an Rgb8 and of a Gray64 picture.
    for fmt in (RGB8, GRAY64):
        e = Enc().u8(1).u8(fmt).range(0, 24, 10).range(0, 24, 6).u8(1).u32(7)
        e.u8(1).range(0, 10, 2).range(0, 10, 5).range(0, 6, 1).range(0, 6, 4)
        seeds.append(e)
    # Fills and copies on each format: one step of every operation.
    for fmt in (GRAY8, RGB8, GRAY16, RGB32, GRAY64):
        for op in range(11):
            e = Enc().u8(2).u8(fmt)
            e.range(0, 24, 12).range(0, 24, 9).u8(1).u32(11)   # destination, owned
            e.range(0, 24, 12).range(0, 24, 9).u8(0).range(0, 3, 1).range(0, 3, 2).u32(12)  # source, a window
            e.u8(0)            # one step
            e.u8(1).u8(op)     # not self
            if op in (2, 4, 8, 9, 10):
                e.u8(1).range(0, 12, 2).range(0, 12, 9).range(0, 9, 1).range(0, 9, 7)
            if op == 2:
                e.flag(False).u8(0x5A)
            if op == 5:
                e.u8(1).range(0, 12, 0).range(0, 12, 12).range(0, 9, 0).range(0, 9, 9)
                e.u8(1).range(0, 12, 3).range(0, 12, 8).range(0, 9, 2).range(0, 9, 6)
            if op == 6:
                e.range(0, 12, 5).u8(1).range(0, 9, 4).range(0, 7, 2).range(0, 5, 1).range(0, 7, 6).range(0, 5, 3)
            if op == 7:
                e.u8(1).range(0, 12, 6).u8(1).range(0, 9, 4).range(0, 6, 1).range(0, 5, 2).range(0, 6, 0) \
                    .range(0, 5, 0)
            if op >= 8:
                e.u8(0).u8(op - 8 + 5)   # alpha 0.3, 0.001, 0.999
            seeds.append(e)
    return seeds


def convert_seeds():
    seeds = []
    for fmt, w, h in ((GRAY8, 7, 5), (GRAY64, 6, 4)):   # Plus
        e = Enc().u8(0).u8(1).u8(fmt).range(0, 20, w).range(0, 20, h).u8(1).u32(3).u8(1).u8(1).u8(1).u32(4)
        seeds.append(e)
    for fmt, depth_idx, count_idx in ((RGB8, 0, 0), (GRAY8, 0, 1), (GRAY8, 5, 0), (RGB16, 0, 0), (GRAY12, 5, 0),
                                      (RGB32, 6, 0), (GRAY64, 7, 0), (RGB8, 0, 2)):
        e = Enc().u8(1).u8(1).u8(fmt).u8(1).u8(depth_idx).u8(1).u8(count_idx)
        e.range(0, 16, 5).range(0, 16, 3).u32(9).u8(1)
        seeds.append(e)
    for to_yuv in (True, False):   # colour spaces, bytes and words
        for fmt in (RGB8, RGB16):
            e = Enc().u8(2).flag(to_yuv).u8(1).u8(fmt).range(0, 12, 6).range(0, 12, 4).u8(1).u32(5).u8(1).u8(1)
            e.u8(1).u32(6)
            seeds.append(e)
    for extract in (True, False):  # planes
        for fmt in (RGB8, RGB16, RGB32):
            e = Enc().u8(3).flag(extract).u8(1).u8(fmt).range(0, 12, 5).range(0, 12, 3).u8(1)
            e.u8(1).u32(7).u8(1).u32(8).u8(1).range(0, 4, 2)
            seeds.append(e)
    return seeds


def draw_seeds():
    seeds = []
    w, h = 32, 24
    coords = lambda e, vals, sizes: [e.any_int(-8, s + 8, v) for v, s in zip(vals, sizes)]
    for op in range(6):
        e = Enc().u8(op).u8(1).range(0, 40, w).range(0, 40, h).u8(1).u8(10).u8(200).u8(30)
        if op in (0, 1):
            coords(e, (4, 3, 20, 15), (w, h, w, h))
            if op == 1:
                e.u8(1).range(-1, 4, 2)
        elif op == 2:
            coords(e, (10, 8), (w, h))
            e.u8(1).range(-1, 4, 3).u8(1).range(-1, 4, 1).u8(1).u8(2).u8(3)
        elif op in (3, 4):
            coords(e, (-5, 2, 40, 20), (w, h, w, h))
            if op == 3:
                e.u8(1).range(-1, 4, 2)
        else:
            e.any_int(-20, w + 20, 10).any_int(-20, h + 20, 10)
            for dx, dy in ((-10, 5), (0, 0), (10, 0), (20, 5)):
                e.range(-40, 40, dx).range(-40, 40, dy)
        seeds.append(e)
    # Far end points.
    e = Enc().u8(4).u8(1).range(0, 40, w).range(0, 40, h).u8(1).u8(0).u8(255).u8(0)
    e.any_int(-8, w + 8, 3).any_int(-8, h + 8, 3).any_int(-8, w + 8, -2147483648).any_int(-8, h + 8, 2147483647)
    seeds.append(e)
    return seeds


def resample_seeds():
    seeds = []
    for method in range(3):
        for fast in (False, True):
            for mode in range(3):
                for kind, ramp in ((0, False), (3, False), (6, True)):
                    e = Enc().range(0, 2, method).flag(fast).range(0, 2, mode).u8(1)
                    e.range(0, 20, 12).range(0, 20, 10).u8(5).range(0, 20, 11).range(0, 20, 9)
                    e.u8(2).u16(7000).u8(24)               # a turn about the centres, scale 1
                    for v, s in ((1, 11), (1, 9), (10, 11), (8, 9), (3, 11), (3, 9), (7, 11), (6, 9)):
                        e.any_int(-3, s + 3, v)
                    e.u8(kind).flag(ramp).u8(1).u32(method * 7 + mode)
                    seeds.append(e)
    # Hostile maps: NaN, infinite and zero steps.
    for x0, y0, c, s in ((float('nan'), 0.5, 1.0, 0.0), (0.5, 0.5, float('inf'), 0.0), (3.0, 3.0, 0.0, 0.0),
                         (1e300, -1e300, 1e-300, 1.0)):
        e = Enc().range(0, 2, 2).flag(False).range(0, 2, 0).u8(1)
        e.range(0, 20, 8).range(0, 20, 8).u8(5).range(0, 20, 8).range(0, 20, 8)
        e.u8(0).any_double(x0).any_double(y0).any_double(c).any_double(s)
        e.b += bytes(34)
        seeds.append(e)
    return seeds


def resample_diff_seeds():
    seeds = []
    for method in range(3):
        for fmt in range(3):
            e = Enc().range(0, 2, method).range(0, 24, 16).range(0, 24, 12).range(0, 24, 16).range(0, 24, 12).u8(1)
            e.u8(0).range(0, 2, 1).range(0, 2, 0).range(-8, 24, 0).range(-8, 20, 0)   # the identity
            e.u8(fmt)
            for v, s in ((2, 16), (1, 12), (14, 16), (10, 12), (4, 16), (4, 12), (12, 16), (8, 12)):
                e.any_int(-2, s + 2, v)
            e.flag(method % 2 == 0).u32(fmt).u8(1)
            seeds.append(e)
    return seeds


def resample_window_seeds():
    seeds = []
    for method in range(3):
        for fmt in range(3):
            for window in range(4):
                e = Enc().range(0, 2, method).range(0, 40, 30).range(0, 40, 24).range(1, 40, 36).range(1, 40, 28)
                e.u8(2).u16(5461 * (method + 1)).u8(24)   # a turn about the centres
                e.u8(fmt).flag(window % 2 == 1)
                e.range(0, 35, 5).range(0, 27, 7).range(6, 36, 30).range(8, 28, 20)
                e.u8(window).range(0, 3, 2).range(0, 3, window).range(0, 40, 3).range(0, 40, 4)
                e.range(0, 40, 20).range(0, 40, 22).u32(method * 3 + fmt)
                seeds.append(e)
    return seeds


def buffer_simd_seeds():
    seeds = []
    for rule in range(4):
        for n, layout in ((7, 0), (32, 0), (37, 1), (45, 2)):
            e = Enc().range(0, 3, rule).u8(1).range(0, 40, n).u8(0).range(-300, 300, 179).u8(layout).range(0, 3, 1)
            if layout == 0:
                e.range(0, 3, 2)
            elif layout == 2:
                e.range(0, 2 * n + 3, n // 2)
            for k in range(2 * n + 8):
                e.u8(1).u16((k * 37) & 0xFFFF)
            seeds.append(e)
    return seeds


TARGETS = {
    'fuzz_buffer_simd': buffer_simd_seeds,
    'fuzz_buffer': buffer_seeds,
    'fuzz_convert': convert_seeds,
    'fuzz_draw': draw_seeds,
    'fuzz_resample': resample_seeds,
    'fuzz_resample_diff': resample_diff_seeds,
    'fuzz_resample_window': resample_window_seeds,
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for target, make in TARGETS.items():
        folder = os.path.join(sys.argv[1], target)
        os.makedirs(folder, exist_ok=True)
        for n, seed in enumerate(make()):
            with open(os.path.join(folder, 'seed-%03d' % n), 'wb') as f:
                f.write(bytes(seed.b))


if __name__ == '__main__':
    main()
