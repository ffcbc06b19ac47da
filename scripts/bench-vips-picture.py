#!/usr/bin/python3
"""Writes the benchmark's input picture: an uncompressed tiled TIFF, 8 bits
per sample, grey (1 channel) or RGB (3), made from a fixed seed.

usage: bench-vips-picture.py OUT WIDTH HEIGHT CHANNELS [--seed N] [--tile T]

The content is structure plus noise, so that neither side meets a constant
picture: a slow gradient, a ripple that varies along both axes and a
checkerboard of 512-pixel squares, with Gaussian noise (sigma 18) on top;
RGB shifts the ripple's phase per channel. The picture is made one row of
tiles at a time (T rows), so memory stays near WIDTH x T x CHANNELS bytes
for any size. Files that may pass 4 GiB are written as BigTIFF. The same
arguments give the same bytes.
"""
import argparse
import struct
import sys

import numpy as np

SHORT, LONG, LONG8 = 3, 4, 16  # TIFF field kinds


def band(rng, top, rows, width, height, channels):
    """Rows top .. top+rows of the picture, as uint8 (rows, width, channels)."""
    y = np.arange(top, top + rows, dtype=np.float32)[:, None]
    x = np.arange(width, dtype=np.float32)[None, :]
    base = 40.0 + 50.0 * (x / width) + 50.0 * (y / max(height, 1))
    checker = (((x.astype(np.int64) >> 9) + (y.astype(np.int64) >> 9)) & 1) * 40.0
    out = np.empty((rows, width, channels), dtype=np.uint8)
    for c in range(channels):
        ripple = 35.0 * np.sin(x * 0.031 + c * 2.1) * np.cos(y * 0.023 - c * 1.3)
        noise = rng.normal(0.0, 18.0, size=(rows, width)).astype(np.float32)
        value = base + checker + ripple + noise
        out[:, :, c] = np.clip(value + 0.5, 0, 255).astype(np.uint8)
    return out


def write(path, width, height, channels, seed, tile):
    across = (width + tile - 1) // tile
    down = (height + tile - 1) // tile
    tile_bytes = tile * tile * channels
    big = across * down * tile_bytes + 65536 > 0xFFFFFFFF
    rng = np.random.default_rng(seed)
    offsets = []
    with open(path, "wb") as f:
        # Header; the first directory's place is patched in at the end.
        f.write(b"II" + (struct.pack("<HHHQ", 43, 8, 0, 0) if big else struct.pack("<HI", 42, 0)))
        padded = np.zeros((tile, across * tile, channels), dtype=np.uint8)
        for ty in range(down):
            rows = min(tile, height - ty * tile)
            padded[:] = 0
            padded[:rows, :width] = band(rng, ty * tile, rows, width, height, channels)
            tiles = padded.reshape(tile, across, tile, channels).transpose(1, 0, 2, 3)
            start = f.tell()
            f.write(np.ascontiguousarray(tiles).tobytes())
            offsets.extend(start + i * tile_bytes for i in range(across))

        # The directory's values that do not fit into an entry, then the
        # directory itself.
        kind = LONG8 if big else LONG
        tags = [
            (256, LONG, [width]),                        # ImageWidth
            (257, LONG, [height]),                       # ImageLength
            (258, SHORT, [8] * channels),                # BitsPerSample
            (259, SHORT, [1]),                           # Compression: none
            (262, SHORT, [1 if channels == 1 else 2]),   # Photometric: grey or RGB
            (277, SHORT, [channels]),                    # SamplesPerPixel
            (284, SHORT, [1]),                           # PlanarConfiguration: contiguous
            (322, SHORT, [tile]),                        # TileWidth
            (323, SHORT, [tile]),                        # TileLength
            (324, kind, offsets),                        # TileOffsets
            (325, kind, [tile_bytes] * len(offsets)),    # TileByteCounts
        ]
        room = 8 if big else 4
        entries = []
        for tag, k, values in tags:
            data = np.array(values, dtype={SHORT: "<u2", LONG: "<u4", LONG8: "<u8"}[k]).tobytes()
            if len(data) <= room:
                field = data.ljust(room, b"\0")
            else:
                while f.tell() % 8:
                    f.write(b"\0")
                field = struct.pack("<Q" if big else "<I", f.tell())
                f.write(data)
            entries.append(struct.pack("<HHQ" if big else "<HHI", tag, k, len(values)) + field)
        while f.tell() % 8:
            f.write(b"\0")
        directory = f.tell()
        f.write(struct.pack("<Q" if big else "<H", len(entries)))
        f.write(b"".join(entries))
        f.write(b"\0" * room)
        f.seek(8 if big else 4)
        f.write(struct.pack("<Q" if big else "<I", directory))


def main():
    p = argparse.ArgumentParser(description="Write the benchmark's tiled TIFF input.")
    p.add_argument("out")
    p.add_argument("width", type=int)
    p.add_argument("height", type=int)
    p.add_argument("channels", type=int, choices=(1, 3))
    p.add_argument("--seed", type=int, default=27)
    p.add_argument("--tile", type=int, default=256)
    a = p.parse_args()
    if a.width < 1 or a.height < 1 or a.tile < 16 or a.tile % 16:
        sys.exit("bench-vips-picture.py: sides must be positive and the tile a multiple of 16")
    write(a.out, a.width, a.height, a.channels, a.seed, a.tile)


if __name__ == "__main__":
    main()
