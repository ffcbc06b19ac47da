// JPEG and TIFF files written straight through libjpeg and libtiff, so that
// the host's readers are checked against independent writers, with the
// layouts the host refuses as well as those it reads.
#ifndef BXPIC_TESTS_FORMATFILES_H
#define BXPIC_TESTS_FORMATFILES_H

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bxpictest {

// A JPEG of components samples per pixel in the given colour space, from
// rows as they lie in the file (red first).
inline void WriteRawJpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                         const std::vector<unsigned char>& samples, int quality = 95, unsigned int restartRows = 0,
                         bool progressive = false)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.restart_in_rows = static_cast<int>(restartRows);  // a restart marker every so many MCU rows
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        std::memcpy(row.data(), samples.data() + cinfo.next_scanline * row.size(), row.size());
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

struct TiffLayout
{
    int width, height;
    std::uint16_t samples = 1;
    std::uint16_t bits = 8;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t extra = 0;   // extra samples (alpha), counted in samples
    bool tiled = false;        // tiles of tileSide x tileSide, else strips of 3 rows
    bool bigEndian = false;
    bool bigTiff = false;
    std::uint32_t tileSide = 16;
    std::uint16_t predictor = PREDICTOR_NONE;
};

// A TIFF of the given layout whose samples (in the machine's order, red
// first, pixels together) are given.
inline void WriteRawTiff(const std::string& path, const TiffLayout& l, const std::vector<unsigned char>& samples)
{
    TIFF* t = TIFFOpen(path.c_str(), l.bigEndian ? (l.bigTiff ? "wb8" : "wb") : (l.bigTiff ? "wl8" : "wl"));
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(l.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(l.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.format);
    if (l.predictor != PREDICTOR_NONE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
    if (l.extra != 0) {
        std::vector<std::uint16_t> kinds(l.extra, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, l.extra, kinds.data());
    }
    const std::size_t pixel = static_cast<std::size_t>(l.samples) * (l.bits / 8);
    const std::size_t row = static_cast<std::size_t>(l.width) * pixel;
    if (l.planar == PLANARCONFIG_SEPARATE) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(l.height));
        // The samples as given, plane after plane: the refusal comes before the pixels.
        for (std::uint16_t s = 0; s < l.samples; ++s) {
            std::vector<unsigned char> plane(row / l.samples * static_cast<std::size_t>(l.height));
            TIFFWriteEncodedStrip(t, s, plane.data(), static_cast<tmsize_t>(plane.size()));
        }
    } else if (l.tiled) {
        const int side = static_cast<int>(l.tileSide);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, l.tileSide);
        TIFFSetField(t, TIFFTAG_TILELENGTH, l.tileSide);
        std::vector<unsigned char> tile(l.tileSide * l.tileSide * pixel);
        for (int ty = 0; ty < l.height; ty += side)
            for (int tx = 0; tx < l.width; tx += side) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < ty + side && y < l.height; ++y)
                    for (int x = tx; x < tx + side && x < l.width; ++x)
                        std::memcpy(&tile[(static_cast<std::size_t>(y - ty) * l.tileSide + static_cast<std::size_t>(x - tx)) * pixel],
                                    &samples[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * pixel], pixel);
                TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3u);
        std::vector<unsigned char> line(row);
        for (int y = 0; y < l.height; ++y) {
            std::memcpy(line.data(), &samples[static_cast<std::size_t>(y) * row], row);
            TIFFWriteScanline(t, line.data(), static_cast<std::uint32_t>(y), 0);
        }
    }
    TIFFClose(t);
}

// A new little-endian 8-bit grey TIFF of the given size and compression,
// for the caller to lay out and fill; null when it cannot be made.
inline TIFF* OpenGreyTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                          std::uint16_t compression)
{
    TIFF* t = TIFFOpen(path.c_str(), "wl");
    if (t == nullptr)
        return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    return t;
}

// An 8-bit grey TIFF whose header promises far more than it stores: a
// width x height picture in tiles of tileSide a side (strips of all its rows
// when tileSide is 0), each piece stored as the same few bytes.
inline void WriteHollowTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                            std::uint32_t tileSide, std::uint16_t compression)
{
    TIFF* t = OpenGreyTiff(path, width, height, compression);
    ASSERT_NE(t, nullptr);
    unsigned char bytes[16] = {0x78, 0x9c};
    if (tileSide != 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tileSide);
        for (std::uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i)
            TIFFWriteRawTile(t, i, bytes, sizeof bytes);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        TIFFWriteRawStrip(t, 0, bytes, sizeof bytes);
    }
    TIFFClose(t);
}

}  // namespace bxpictest

#endif  // BXPIC_TESTS_FORMATFILES_H
