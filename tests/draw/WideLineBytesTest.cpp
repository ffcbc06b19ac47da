// Many wide lines of many colours, widths and slopes drawn over each other:
// every byte of the block equals that of a plain painter that writes each
// cross strip pixel by pixel, in path order. Long flat and steep lines give
// strips and runs of strips far wider than 16 pixels.
#include "DrawCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using drawtest::Canvas;

TEST(WideLine, OverlappingLinesGiveTheBytesOfStripByStripPainting)
{
    const int W = 150, H = 90, margin = 3;
    Canvas canvas(W, H, 3, margin);
    std::vector<unsigned char> expected = canvas.Block();
    const std::int64_t stride = (W + 2 * margin) * 3;
    auto paint = [&](std::int64_t x, std::int64_t y, const CBxColor& c) {
        if (x < 0 || x >= W || y < 0 || y >= H)
            return;
        unsigned char* px = expected.data() + (y + margin) * stride + (x + margin) * 3;
        px[0] = c.b;
        px[1] = c.g;
        px[2] = c.r;
    };

    std::mt19937 rng(41);
    auto coordinate = [&](int size) { return static_cast<int>(rng() % (size + 40)) - 20; };
    for (int i = 0; i < 300; ++i) {
        int x0 = coordinate(W), y0 = coordinate(H), x1 = coordinate(W), y1 = coordinate(H);
        if (i % 3 == 1)
            y1 = y0 + static_cast<int>(rng() % 7) - 3;  // nearly flat: long runs along x
        else if (i % 3 == 2)
            x1 = x0 + static_cast<int>(rng() % 7) - 3;  // nearly steep: long runs along y
        const int w = static_cast<int>(rng() % 14) + 2;
        const CBxColor c(static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                         static_cast<unsigned char>(rng()));
        CBxPicBufAPI::DrawLine(canvas.pic, x0, y0, x1, y1, w, c);

        const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
        drawtest::ReferenceWalk(x0, y0, x1, y1, [&](std::int64_t x, std::int64_t y) {
            for (std::int64_t k = -w + 1; k < w; ++k)
                xMajor ? paint(x, y + k, c) : paint(x + k, y, c);
        });
        SCOPED_TRACE(testing::Message() << "line " << i << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1
                                        << " w " << w);
        ASSERT_EQ(canvas.Block(), expected);
    }
}
