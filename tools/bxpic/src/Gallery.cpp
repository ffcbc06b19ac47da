// The demo gallery: a synthesised test picture and what each family of the
// library does to it, with an HTML contact sheet naming the calls.
#include "Gallery.h"

#include "Checks.h"
#include "OutputFile.h"
#include "PictureFiles.h"
#include "Pool.h"
#include "commands/Transform.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace bxpic {

namespace {

// Rounds to the nearest byte and clamps at both ends: 127.5 gives 128, -3 gives 0 and 300 gives
// 255.
unsigned char ToByte(double v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0
    // and never reaches the cast.
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v + 0.5);
}

// Takes red, green, blue but stores blue first, the byte order of the picture's rows. The offset
// of 3 * x holds only for three 8-bit components, and x and y are not checked.
void PutPixel(Picture& pic, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    unsigned char* p = pic.Row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

}  // namespace

// Four fields on a colour gradient: a zone plate on the left (rings whose
// frequency grows to the pixel limit at its rim, so that aliasing shows), a
// one-pixel grid at the top right, and sharp-edged squares and a slanted bar
// at the bottom right.
Picture MakeTestPicture(int nWidth, int nHeight)
{
    Picture pic(nWidth, nHeight, 3, 8);
    const double pi = 3.141592653589793;
    // The zone plate is centred in the left half. For 320x240, split is 160, the centre is (80,
    // 120) and the radius is 80 - 6 = 74, which leaves a margin of gradient around the rings.
    const int split = nWidth / 2;
    const double zx = split / 2.0, zy = nHeight / 2.0;
    const double radius = std::fmin(zx, zy) - 6.0;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            // Gradient: red across, green down, blue against both.
            double r = 255.0 * x / (nWidth - 1);
            double g = 255.0 * y / (nHeight - 1);
            double b = 255.0 - (r + g) / 2.0;
            // Distances are taken from pixel centres, hence the 0.5.
            const double dx = x + 0.5 - zx, dy = y + 0.5 - zy;
            const double d2 = dx * dx + dy * dy;
            if (x < split && d2 < radius * radius) {
                // Local frequency k*r/pi cycles per pixel reaches 1/2 at the rim.
                const double v = 127.5 + 127.5 * std::cos(pi / (2.0 * radius) * d2);
                r = g = b = v;
            } else if (x >= split + 8 && x < nWidth - 8 && y >= 8 && y < nHeight / 2 - 4) {
                // Lines fall on every fourth column and row, with 3x3 white cells between them.
                // Columns count from split, so the first column of the field, split + 8, is itself
                // a line.
                const bool line = (x - split) % 4 == 0 || y % 4 == 0;
                r = g = b = line ? 0.0 : 255.0;
            } else if (x >= split + 8 && x < nWidth - 8 && y >= nHeight / 2 + 4 && y < nHeight - 8) {
                // Squares of 16 pixels, counted from the field's top left corner. Squares whose
                // column and row add up to an even number are black; the others are white in even
                // rows and red in odd ones.
                const int cx = (x - split - 8) / 16, cy = (y - nHeight / 2 - 4) / 16;
                const bool dark = (cx + cy) % 2 == 0;
                const int u = x - split - 8, v = y - nHeight / 2 - 4;
                // The bar follows u = 2 * v - 40, for instance through (0, 20) and (20, 30), and
                // is 7 pixels wide along each row. It is tested before the squares so that it lies
                // on top of them.
                if (std::abs(u - 2 * v + 40) < 4) {
                    r = 255.0, g = 200.0, b = 0.0;  // a bar rising at about 27 degrees
                } else if (dark) {
                    r = g = b = 0.0;
                } else if (cy % 2 == 0) {
                    r = 255.0, g = 255.0, b = 255.0;
                } else {
                    r = 220.0, g = 30.0, b = 30.0;
                }
            }
            PutPixel(pic, x, y, ToByte(r), ToByte(g), ToByte(b));
        }
    }
    return pic;
}

namespace {

// One figure of the contact sheet. The file name is relative to the index, and all three texts are
// kept unescaped until WriteIndex puts them into the page.
struct Entry
{
    std::string file;
    std::string title;
    std::string call;
};

// Works character by character on the input, so the ampersand of an inserted entity is not escaped
// again. Quotes are replaced too because the results also go inside attribute values.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Shortest form with up to six significant digits: 15.0 becomes 15 and 159.5 stays 159.5.
std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Gives the caption's constructor call in the argument order RunDemo uses for CBxPicMap. It sees
// only the numbers, so a caller must pass the same ones to both.
std::string MapText(double dstX, double dstY, double srcX, double srcY, double angle, double scale)
{
    return "CBxPicMap(" + Number(dstX) + ", " + Number(dstY) + ", " + Number(srcX) + ", " + Number(srcY) + ", " +
           Number(angle) + ", " + Number(scale) + ")";
}

// Builds the whole page in memory, then writes it in one go through OutputFile. If the write falls
// short, the throw comes before Commit, so the destructor drops the temporary file and an earlier
// index stays as it was.
void WriteIndex(const std::string& path, const std::vector<Entry>& entries)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>bxpicbuf demo gallery</title>\n<style>\n"
        "body { font-family: sans-serif; background: #202124; color: #e8eaed; margin: 2em; }\n"
        "main { display: flex; flex-wrap: wrap; gap: 1.5em; }\n"
        "figure { margin: 0; width: 340px; }\n"
        "img { display: block; width: 320px; image-rendering: pixelated; border: 1px solid #555; }\n"
        "figcaption { font-size: 0.85em; margin-top: 0.4em; }\n"
        "code { color: #a8c7fa; word-wrap: break-word; }\n"
        "</style>\n</head>\n<body>\n<h1>bxpicbuf demo gallery</h1>\n"
        "<p>Each picture was made from the built-in test picture by the library calls under it. bxpic makes "
        "each Transform call band by band, one call per 16 rows of the destination, on a pool of threads; "
        "the result is the same for any number of threads.</p>\n<main>\n";
    for (const Entry& e : entries)
        html += "<figure><a href=\"" + HtmlEscape(e.file) + "\"><img src=\"" + HtmlEscape(e.file) + "\" alt=\"" +
                HtmlEscape(e.title) + "\"></a><figcaption><b>" + HtmlEscape(e.title) + "</b><br><code>" +
                HtmlEscape(e.call) + "</code></figcaption></figure>\n";
    html += "</main>\n</body>\n</html>\n";
    OutputFile out(path);
    if (std::fwrite(html.data(), 1, html.size(), out.Stream()) != html.size())
        throw Error("cannot write " + path);
    out.Commit();
}

}  // namespace

// Makes the test picture once and derives the gallery from it in blocks, each saving its results
// with a caption. Most blocks work on their own copy or canvas, so src stays unchanged for the
// next; the blend also needs the bicubic picture kept from the resampling loop. An Error from any
// step ends the run before the index is written.
void RunDemo(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is no error for create_directories, so reruns write into the same place;
    // the second test makes sure the path really is a folder.
    if (ec || !std::filesystem::is_directory(folder))
        throw Error("cannot make the folder " + folder + (ec ? ": " + ec.message() : ""));
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    // The captions below spell out 320, 240 and other coordinates as plain text, so a change of
    // size must be made there too.
    const int w = 320, h = 240;
    // One pool serves all the Transform calls of the run.
    Pool pool(DefaultThreadCount());
    std::vector<Entry> entries;
    // Saves first and records afterwards, so the index lists only pictures that were written. The
    // order of the calls is the order of the figures on the page.
    auto save = [&](const std::string& file, const SBxPicBuf& pic, const std::string& title,
                    const std::string& call) {
        SavePicture(dir + file, pic);
        entries.push_back({file, title, call});
    };

    Picture src = MakeTestPicture(w, h);
    save("test-picture.png", src.Buf(), "The built-in test picture",
         "gradients, a zone plate, a one-pixel grid and sharp edges, synthesised by bxpic");

    // The six resampling methods: turned by 15 degrees and enlarged 2.5 times
    // about the corner where the zone plate, the grid and the squares meet.
    const double dstX = (w - 1) / 2.0, dstY = (h - 1) / 2.0, srcX = w / 2.0, srcY = h / 2.0;
    const CBxPicMap zoom(dstX, dstY, srcX, srcY, 15.0, 2.5);
    const std::string zoomText = MapText(dstX, dstY, srcX, srcY, 15.0, 2.5);
    // The captions show that the rectangle's last two numbers are the picture's width and height,
    // so it covers the whole destination.
    const CBxRect<int> whole(0, 0, w, h);
    const struct
    {
        EBxInterpolation interp;
        const char* name;
        const char* label;
    } methods[] = {{eBxConstant, "nearest", "eBxConstant"},
                   {eBxBilinear, "bilinear", "eBxBilinear"},
                   {eBxBicubic, "bicubic", "eBxBicubic"}};
    Picture turned;
    for (const auto& m : methods) {
        // Each of the three methods runs in both forms, which makes six pictures.
        for (bool fast : {false, true}) {
            Picture dst = TransformPicture(src.Buf(), w, h, zoom, m.interp, fast, 0, whole, nullptr, pool);
            const std::string name = std::string(m.name) + (fast ? " fast" : "");
            save(std::string("transform-") + m.name + (fast ? "-fast" : "") + ".png", dst.Buf(),
                 "Turned 15 degrees and zoomed 2.5 times, " + name,
                 "Transform(dst, {0,0,320,240}, src, " + zoomText + ", " + m.label + ", " +
                     (fast ? "true" : "false") + ")");
            // Kept for the blend below. The move comes after save because it empties dst, which is
            // not used again in this pass.
            if (m.interp == eBxBicubic && !fast)
                turned = std::move(dst);
        }
    }

    // The frame form: the frame between the two rectangles turned and
    // enlarged; the inner rectangle keeps the destination's first bytes.
    {
        const CBxPicMap map(dstX, dstY, srcX, srcY, -30.0, 1.6);
        // A centred rectangle half the picture's width and height. The fill of 40 passed below
        // remains visible inside it.
        const CBxRect<int> inner(80, 60, 240, 180);
        Picture dst = TransformPicture(src.Buf(), w, h, map, eBxBicubic, false, 40, whole, &inner, pool);
        save("transform-frame.png", dst.Buf(), "The frame form: only between two rectangles",
             "SetConst(dst, 40); Transform(dst, {0,0,320,240}, {80,60,240,180}, src, " +
                 MapText(dstX, dstY, srcX, srcY, -30.0, 1.6) + ", eBxBicubic, false)");
    }

    // Depth and grey conversion.
    {
        // The conversion works in place, so it gets a copy; src must stay 8-bit colour for the
        // steps that follow.
        Picture deep = Picture::Like(src.Buf());
        CBxPicBufAPI::Copy(deep.Buf(), src.Buf());
        // A nonzero return and a picture left empty both count as a refusal.
        if (CBxPicBufAPI::ConvertBpcComp(deep.Buf(), 16, 3) != 0 || deep.Empty())
            throw Error("the library refused ConvertBpcComp");
        save("convert-16bit.png", deep.Buf(), "16 bits per component (a 16-bit PNG)",
             "ConvertBpcComp(pic, 16, 3)");
        Picture grey = Picture::Like(src.Buf());
        CBxPicBufAPI::Copy(grey.Buf(), src.Buf());
        if (CBxPicBufAPI::ConvertBpcComp(grey.Buf(), 8, 1) != 0 || grey.Empty())
            throw Error("the library refused ConvertBpcComp");
        save("convert-grey.png", grey.Buf(), "Grey: the mean of blue, green and red", "ConvertBpcComp(pic, 8, 1)");
    }

    // The Y, V and U planes.
    {
        Picture yuv = Picture::Like(src.Buf());
        if (CBxPicBufAPI::ConvertRGBtoYUV(yuv.Buf(), src.Buf()) != 0)
            throw Error("the library refused ConvertRGBtoYUV");
        // Listed in the order of the component index, so index 1 is V and index 2 is U; swapping
        // the names would mislabel the files.
        const char* names[] = {"y", "v", "u"};
        const char* titles[] = {"Y plane (luma)", "V plane (red difference)", "U plane (blue difference)"};
        for (unsigned int k = 0; k < 3; ++k) {
            // ExtractComponent fills a picture made beforehand: one component, 8 bits, the same
            // size as the source.
            Picture plane(w, h, 1, 8);
            if (CBxPicBufAPI::ExtractComponent(plane.Buf(), k, yuv.Buf()) != 0)
                throw Error("the library refused ExtractComponent");
            save(std::string("yuv-") + names[k] + ".png", plane.Buf(), titles[k],
                 "ConvertRGBtoYUV(yuv, src); ExtractComponent(plane, " + std::to_string(k) + ", yuv)");
        }
    }

    // A blend of the picture and its turned, zoomed bicubic version.
    {
        Picture base = Picture::Like(src.Buf());
        CBxPicBufAPI::Copy(base.Buf(), src.Buf());
        const CBxRect<int> rect(40, 30, 280, 210);
        // The blend is done one component at a time, with ForEachPlane supplying matching planes
        // of both pictures. That works because turned has the size and format of base.
        ForEachPlane(base.Buf(), &turned.Buf(), [&rect](SBxPicBuf& plane, SBxPicBuf* top, int) {
            CBxPicBufAPI::TransparentCopy(plane, *top, rect, 0.5);
        });
        save("blend.png", base.Buf(), "Half of the bicubic zoom laid over the picture",
             "TransparentCopy(base, top, {40,30,280,210}, 0.5) on each colour plane");
    }

    // Drawing in colour: rectangles, frames, marks and wide lines.
    {
        Picture canvas = Picture::Like(src.Buf());
        CBxPicBufAPI::SetConst(canvas.Buf(), 24);
        CBxPicBufAPI::FillRect(canvas.Buf(), CBxRect<int>(20, 20, 120, 90), CBxColor(230, 120, 20));
        CBxPicBufAPI::DrawRectBorder(canvas.Buf(), CBxRect<int>(150, 30, 300, 100), 4, CBxColor(40, 160, 255));
        // Six marks at x = 30, 82, up to 290, with the third argument of size growing from 3 to 8.
        for (int i = 0; i < 6; ++i)
            CBxPicBufAPI::DrawRectPoint(canvas.Buf(), 30 + 52 * i, 130, 3 + i, 2, CBxColor(255, 230, 0),
                                        CBxColor(200, 0, 80));
        // Widths 1 to 5 fan out from (20, 230) to end heights 160 to 220. The first colour
        // component rises from 60 to 240, so it stays within a byte.
        for (int i = 0; i < 5; ++i)
            CBxPicBufAPI::DrawLine(canvas.Buf(), 20, 230, 300, 160 + 15 * i, 1 + i, CBxColor(60 + 45 * i, 220, 120));
        // Both ends lie outside the 320x240 canvas, so this line shows how the library handles
        // drawing across the edges.
        CBxPicBufAPI::DrawLine(canvas.Buf(), -40, 250, 360, -30, 3, CBxColor(255, 255, 255));
        save("draw-colour.png", canvas.Buf(), "Rectangles, frames, marks and wide lines",
             "FillRect(pic, {20,20,120,90}, c); DrawRectBorder(pic, {150,30,300,100}, 4, c); "
             "DrawRectPoint(pic, x, 130, 3..8, 2, fill, border); DrawLine(pic, x0, y0, x1, y1, 2..5, c)");
    }

    // Drawing in grey: thin lines and spline segments.
    {
        Picture canvas(w, h, 1, 8);
        CBxPicBufAPI::SetConst(canvas.Buf(), 0);
        // Spokes from the centre at steps of 0.5236 radians, about 30 degrees. The reach of 150 by
        // 110 keeps the ends inside the canvas, between x = 10 and 310 and y = 10 and 230. The
        // step i = 12 completes the turn and draws over the first spoke.
        for (int i = 0; i <= 12; ++i)
            CBxPicBufAPI::DrawLine(canvas.Buf(), 160, 120, 160 + static_cast<int>(std::lround(150 * std::cos(i * 0.5236))),
                                   120 + static_cast<int>(std::lround(110 * std::sin(i * 0.5236))),
                                   CBxColor(90, 90, 90));
        const CBxPoint<int> pts[] = {{10, 200}, {40, 40}, {110, 190}, {160, 30}, {210, 200}, {280, 40}, {310, 200}};
        // A window of four points slides by one: 0 to 3, 1 to 4, 2 to 5 and 3 to 6. Neighbouring
        // calls share three points.
        for (int i = 0; i + 3 < 7; ++i)
            CBxPicBufAPI::DrawSplineSegment(canvas.Buf(), pts[i], pts[i + 1], pts[i + 2], pts[i + 3],
                                            CBxColor(255, 255, 255));
        // Short dashes mark the points themselves, drawn last so that they lie over the curve.
        for (const CBxPoint<int>& p : pts)
            CBxPicBufAPI::DrawLine(canvas.Buf(), p.x - 3, p.y, p.x + 3, p.y, CBxColor(200, 200, 200));
        save("draw-grey.png", canvas.Buf(), "Thin lines and a Catmull-Rom spline through seven points",
             "DrawLine(pic, 160, 120, x1, y1, c); DrawSplineSegment(pic, p[i], p[i+1], p[i+2], p[i+3], c)");
    }

    WriteIndex(dir + "index.html", entries);
    std::error_code absEc;
    // The full path is only for the message; if it cannot be worked out, the path as given is
    // printed instead.
    const std::filesystem::path where = std::filesystem::absolute(dir + "index.html", absEc);
    std::cout << "bxpic: wrote " << entries.size() << " pictures; open " << (absEc ? dir + "index.html" : where.string())
              << '\n';
}

}  // namespace bxpic
