#include "Commands.h"

#include "Args.h"
#include "Bands.h"
#include "PngFile.h"

#include <iostream>

namespace bxpic {

namespace {

// ---- Checks shared by the commands --------------------------------------

void RequireEightBit(const SBxPicBuf& pic, const std::string& file, const std::string& command)
{
    if (pic.nBpc != 8)
        throw Error(command + " works on 8-bit pictures; " + file + " is " + FormatName(pic) +
                    " (make it 8-bit with: bxpic convert " + file + " OUT --bpc 8)");
}

void RequireColour(const SBxPicBuf& pic, const std::string& file, const std::string& what)
{
    if (pic.nComp != 3)
        throw Error(what + " needs an RGB picture; " + file + " is " + FormatName(pic) +
                    " (make it RGB with: bxpic convert " + file + " OUT --comp 3)");
}

void RequireSameShape(const SBxPicBuf& a, const std::string& fileA, const SBxPicBuf& b, const std::string& fileB)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight)
        throw Error(fileB + " is " + SizeText(b.nWidth, b.nHeight) + " but " + fileA + " is " +
                    SizeText(a.nWidth, a.nHeight) + "; the pictures must have one size");
    if (a.nComp != b.nComp || a.nBpc != b.nBpc)
        throw Error(fileB + " is " + FormatName(b) + " but " + fileA + " is " + FormatName(a) +
                    "; the pictures must have one format");
}

void Check(char refused, const char* call)
{
    if (refused != 0)
        throw Error(std::string("the library refused ") + call);
}

int ThreadsOption(const Args& args)
{
    if (!args.Has("threads"))
        return DefaultThreadCount();
    return static_cast<int>(ParseInteger(args.Value("threads"), "--threads", 1, 256));
}

// ---- transform -----------------------------------------------------------

EBxInterpolation ParseInterp(const std::string& text)
{
    if (text == "nearest")
        return eBxConstant;
    if (text == "bilinear")
        return eBxBilinear;
    if (text == "bicubic")
        return eBxBicubic;
    throw UsageError("--interp expects nearest, bilinear or bicubic, got '" + text + "'");
}

// The fast kernels step positions in 16.16 fixed point, which covers
// sources of up to 32768 pixels a side.
constexpr int kFastMaxSide = 32768;

void RunTransform(const std::vector<std::string>& words)
{
    const Args args("transform", words,
                    {{"angle", true, false},
                     {"scale", true, false},
                     {"size", true, false},
                     {"dst-anchor", true, false},
                     {"src-anchor", true, false},
                     {"interp", true, false},
                     {"fast", false, false},
                     {"rect", true, false},
                     {"frame", true, false},
                     {"fill", true, false},
                     {"threads", true, false}},
                    2);
    if (args.Help())
        return;
    const double angle = ParseReal(args.Value("angle", "0"), "--angle", -1e6, 1e6);
    const double scale = ParseReal(args.Value("scale", "1"), "--scale", 1e-6, 1e6);
    const EBxInterpolation interp = ParseInterp(args.Value("interp", "bilinear"));
    const bool fast = args.Flag("fast");
    const auto fill = static_cast<unsigned char>(ParseInteger(args.Value("fill", "0"), "--fill", 0, 255));
    const int threads = ThreadsOption(args);
    if (args.Has("rect") && args.Has("frame"))
        throw UsageError("give either --rect or --frame, not both");
    CBxSize<int> size(0, 0);
    if (args.Has("size"))
        size = ParseSize(args.Value("size"), "--size");
    CBxRect<int> outer(0, 0, 0, 0);
    CBxRect<int> inner(0, 0, 0, 0);
    if (args.Has("rect"))
        outer = ParseRect(args.Value("rect"), "--rect");
    if (args.Has("frame")) {
        const std::vector<std::string> parts = SplitFields(args.Value("frame"), '/');
        if (parts.size() != 2)
            throw UsageError("--frame expects OUTER/INNER as L,T,R,B/L,T,R,B, got '" + args.Value("frame") + "'");
        outer = ParseRect(parts[0], "--frame outer");
        inner = ParseRect(parts[1], "--frame inner");
    }
    double dstX = 0, dstY = 0, srcX = 0, srcY = 0;
    if (args.Has("dst-anchor"))
        ParsePoint(args.Value("dst-anchor"), "--dst-anchor", &dstX, &dstY);
    if (args.Has("src-anchor"))
        ParsePoint(args.Value("src-anchor"), "--src-anchor", &srcX, &srcY);

    const std::string& in = args.File(0);
    Picture src = LoadPng(in);
    const SBxPicBuf& s = src.Buf();
    RequireEightBit(s, in, "transform");
    if (fast && (s.nWidth > kFastMaxSide || s.nHeight > kFastMaxSide))
        throw Error("--fast serves sources of up to " + std::to_string(kFastMaxSide) + " pixels a side; " + in +
                    " is " + SizeText(s.nWidth, s.nHeight));
    const int w = args.Has("size") ? size.cx : s.nWidth;
    const int h = args.Has("size") ? size.cy : s.nHeight;
    if (!args.Has("rect") && !args.Has("frame"))
        outer = CBxRect<int>(0, 0, w, h);
    RequireInside(outer, w, h, args.Has("frame") ? "--frame outer" : "--rect", "destination");
    if (args.Has("frame") && (inner.left < outer.left || inner.top < outer.top || inner.right > outer.right ||
                              inner.bottom > outer.bottom))
        throw Error("--frame inner " + RectText(inner) + " reaches outside the outer rectangle " + RectText(outer));
    // Centre to centre unless anchors are given: destination pixel indices
    // against continuous source coordinates.
    if (!args.Has("dst-anchor")) {
        dstX = (w - 1) / 2.0;
        dstY = (h - 1) / 2.0;
    }
    if (!args.Has("src-anchor")) {
        srcX = s.nWidth / 2.0;
        srcY = s.nHeight / 2.0;
    }
    CBxPicMap map;
    map.Compute(dstX, dstY, srcX, srcY, angle, scale);
    Picture dst = TransformPicture(s, w, h, map, interp, fast, fill, outer, args.Has("frame") ? &inner : nullptr,
                                   threads);
    SavePng(args.File(1), dst.Buf());
}

// ---- convert, yuv, rgb -----------------------------------------------------

void RunConvert(const std::vector<std::string>& words)
{
    const Args args("convert", words, {{"bpc", true, false}, {"comp", true, false}}, 2);
    if (args.Help())
        return;
    if (!args.Has("bpc") && !args.Has("comp"))
        throw UsageError("convert needs --bpc, --comp or both (see: bxpic convert --help)");
    const long long askedBpc = args.Has("bpc") ? ParseInteger(args.Value("bpc"), "--bpc", 8, 16) : 0;
    const long long askedComp = args.Has("comp") ? ParseInteger(args.Value("comp"), "--comp", 1, 3) : 0;
    if (askedComp == 2)
        throw UsageError("--comp must be 1 (grey) or 3 (RGB), got 2");
    Picture pic = LoadPng(args.File(0));
    const auto bpc = askedBpc != 0 ? static_cast<unsigned int>(askedBpc) : pic.Bpc();
    const auto comp = static_cast<unsigned int>(askedComp != 0 ? askedComp : pic.Comp());
    Check(CBxPicBufAPI::ConvertBpcComp(pic.Buf(), bpc, comp), "ConvertBpcComp");
    if (pic.Empty())
        throw Error("out of memory while converting " + args.File(0));
    SavePng(args.File(1), pic.Buf());
}

void RunColourSpace(const std::vector<std::string>& words, bool toYuv)
{
    const char* name = toYuv ? "yuv" : "rgb";
    const Args args(name, words, {}, 2);
    if (args.Help())
        return;
    Picture src = LoadPng(args.File(0));
    RequireColour(src.Buf(), args.File(0), name);
    Picture dst = Picture::Like(src.Buf());
    if (toYuv)
        Check(CBxPicBufAPI::ConvertRGBtoYUV(dst.Buf(), src.Buf()), "ConvertRGBtoYUV");
    else
        Check(CBxPicBufAPI::ConvertYUVtoRGB(dst.Buf(), src.Buf()), "ConvertYUVtoRGB");
    SavePng(args.File(1), dst.Buf());
}

// ---- extract, insert -----------------------------------------------------

void RunExtract(const std::vector<std::string>& words)
{
    const Args args("extract", words, {{"comp", true, false}}, 2);
    if (args.Help())
        return;
    if (!args.Has("comp"))
        throw UsageError("extract needs --comp K (see: bxpic extract --help)");
    Picture src = LoadPng(args.File(0));
    const auto k = static_cast<unsigned int>(ParseInteger(args.Value("comp"), "--comp", 0, src.Comp() - 1));
    Picture plane(src.Width(), src.Height(), 1, static_cast<int>(src.Bpc()));
    Check(CBxPicBufAPI::ExtractComponent(plane.Buf(), k, src.Buf()), "ExtractComponent");
    SavePng(args.File(1), plane.Buf());
}

void RunInsert(const std::vector<std::string>& words)
{
    const Args args("insert", words, {{"comp", true, false}}, 3);
    if (args.Help())
        return;
    if (!args.Has("comp"))
        throw UsageError("insert needs --comp K (see: bxpic insert --help)");
    Picture base = LoadPng(args.File(0));
    Picture plane = LoadPng(args.File(1));
    const auto k = static_cast<unsigned int>(ParseInteger(args.Value("comp"), "--comp", 0, base.Comp() - 1));
    if (plane.Comp() != 1)
        throw Error("the plane " + args.File(1) + " must be grey; it is " + FormatName(plane.Buf()));
    if (plane.Width() != base.Width() || plane.Height() != base.Height())
        throw Error("the plane " + args.File(1) + " is " + SizeText(plane.Width(), plane.Height()) + " but " +
                    args.File(0) + " is " + SizeText(base.Width(), base.Height()));
    if (plane.Bpc() != base.Bpc())
        throw Error("the plane " + args.File(1) + " has " + std::to_string(plane.Bpc()) + " bits but " +
                    args.File(0) + " has " + std::to_string(base.Bpc()));
    Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, plane.Buf()), "InsertComponent");
    SavePng(args.File(2), base.Buf());
}

// ---- add, blend ------------------------------------------------------------

void RunAdd(const std::vector<std::string>& words)
{
    const Args args("add", words, {}, 3);
    if (args.Help())
        return;
    Picture a = LoadPng(args.File(0));
    Picture b = LoadPng(args.File(1));
    RequireEightBit(a.Buf(), args.File(0), "add");
    RequireSameShape(a.Buf(), args.File(0), b.Buf(), args.File(1));
    ForEachPlane(a.Buf(), &b.Buf(), [](SBxPicBuf& plane, SBxPicBuf* addend, int) {
        CBxPicBufAPI::Plus(plane, *addend);
    });
    SavePng(args.File(2), a.Buf());
}

void RunBlend(const std::vector<std::string>& words)
{
    const Args args("blend", words, {{"alpha", true, false}, {"rect", true, false}}, 3);
    if (args.Help())
        return;
    if (!args.Has("alpha"))
        throw UsageError("blend needs --alpha A (see: bxpic blend --help)");
    const double alpha = ParseReal(args.Value("alpha"), "--alpha", 0.0, 1.0);
    Picture base = LoadPng(args.File(0));
    Picture top = LoadPng(args.File(1));
    RequireEightBit(base.Buf(), args.File(0), "blend");
    if (top.Comp() != base.Comp() || top.Bpc() != base.Bpc())
        throw Error(args.File(1) + " is " + FormatName(top.Buf()) + " but " + args.File(0) + " is " +
                    FormatName(base.Buf()) + "; the pictures must have one format");
    CBxRect<int> rect(0, 0, base.Width(), base.Height());
    if (args.Has("rect"))
        rect = ParseRect(args.Value("rect"), "--rect");
    RequireInside(rect, base.Width(), base.Height(), "--rect", "picture " + args.File(0));
    RequireInside(rect, top.Width(), top.Height(), args.Has("rect") ? "--rect" : "the rectangle",
                  "picture " + args.File(1));
    // Same-size planes of the top picture: the blend reads only inside rect.
    if (base.Comp() == 1) {
        CBxPicBufAPI::TransparentCopy(base.Buf(), top.Buf(), rect, alpha);
    } else {
        Picture basePlane(base.Width(), base.Height(), 1, 8);
        Picture topPlane(top.Width(), top.Height(), 1, 8);
        for (unsigned int k = 0; k < 3; ++k) {
            Check(CBxPicBufAPI::ExtractComponent(basePlane.Buf(), k, base.Buf()), "ExtractComponent");
            Check(CBxPicBufAPI::ExtractComponent(topPlane.Buf(), k, top.Buf()), "ExtractComponent");
            CBxPicBufAPI::TransparentCopy(basePlane.Buf(), topPlane.Buf(), rect, alpha);
            Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, basePlane.Buf()), "InsertComponent");
        }
    }
    SavePng(args.File(2), base.Buf());
}

// ---- draw ------------------------------------------------------------------

// Splits "v1,...,vn,COLOR" into n integers and the colour; counts lists the
// accepted numbers of integers.
std::vector<int> DrawFields(const std::string& text, const std::string& what, std::initializer_list<std::size_t> counts,
                            const std::string& form, CBxColor* color)
{
    std::vector<std::string> fields = SplitFields(text);
    bool fits = false;
    for (std::size_t n : counts)
        fits = fits || fields.size() == n + 1;
    if (!fits)
        throw UsageError(what + " expects " + form + ", got '" + text + "'");
    *color = ParseColor(fields.back(), what + " colour");
    fields.pop_back();
    std::vector<int> values;
    for (const std::string& field : fields)
        values.push_back(static_cast<int>(ParseInteger(field, what, -2147483647LL - 1, 2147483647LL)));
    return values;
}

void RequireWidth(int value, const std::string& what)
{
    if (value < 1 || value > 100000)
        throw UsageError(what + " must be from 1 to 100000, got " + std::to_string(value));
}

void RunDraw(const std::vector<std::string>& words)
{
    const Args args("draw", words,
                    {{"rect", true, true}, {"border", true, true}, {"point", true, true}, {"line", true, true},
                     {"spline", true, true}},
                    2);
    if (args.Help())
        return;
    if (args.Ordered().empty())
        throw UsageError("draw needs at least one of --rect, --border, --point, --line, --spline");

    // Every option is parsed before the picture is read, so that a malformed
    // one fails before any work.
    struct Shape
    {
        std::string option;
        std::vector<int> v;
        CBxColor color;
        CBxColor second;
    };
    std::vector<Shape> shapes;
    for (const auto& item : args.Ordered()) {
        Shape shape;
        shape.option = item.first;
        const std::string what = "--" + item.first;
        if (item.first == "rect") {
            shape.v = DrawFields(item.second, what, {4}, "L,T,R,B,COLOUR", &shape.color);
        } else if (item.first == "border") {
            shape.v = DrawFields(item.second, what, {5}, "L,T,R,B,WIDTH,COLOUR", &shape.color);
            RequireWidth(shape.v[4], "--border width");
        } else if (item.first == "point") {
            // X,Y,HALF,BORDER,FILL,BORDERCOLOUR: the fill colour sits among the numbers.
            std::vector<std::string> fields = SplitFields(item.second);
            if (fields.size() != 6)
                throw UsageError("--point expects X,Y,HALF,BORDER,FILL,BORDERCOLOUR, got '" + item.second + "'");
            shape.second = ParseColor(fields[5], "--point border colour");
            shape.color = ParseColor(fields[4], "--point fill colour");
            for (int i = 0; i < 4; ++i)
                shape.v.push_back(static_cast<int>(ParseInteger(fields[static_cast<std::size_t>(i)], what,
                                                                -2147483647LL - 1, 2147483647LL)));
            RequireWidth(shape.v[2], "--point half-size");
            if (shape.v[3] < 0 || shape.v[3] > 100000)
                throw UsageError("--point border must be from 0 to 100000, got " + std::to_string(shape.v[3]));
        } else if (item.first == "line") {
            shape.v = DrawFields(item.second, what, {4, 5}, "X0,Y0,X1,Y1[,WIDTH],COLOUR", &shape.color);
            if (shape.v.size() == 5)
                RequireWidth(shape.v[4], "--line width");
        } else {
            shape.v = DrawFields(item.second, what, {8}, "X0,Y0,X1,Y1,X2,Y2,X3,Y3,COLOUR", &shape.color);
        }
        shapes.push_back(shape);
    }

    const std::string& in = args.File(0);
    Picture pic = LoadPng(in);
    RequireEightBit(pic.Buf(), in, "draw");
    for (const Shape& shape : shapes) {
        const std::vector<int>& v = shape.v;
        const bool wide = shape.option == "line" && v.size() == 5 && v[4] > 1;
        const bool grey = (shape.option == "line" && !wide) || shape.option == "spline";
        if (!grey)
            RequireColour(pic.Buf(), in, "--" + shape.option + (wide ? " with a width above 1" : ""));
        if (shape.option == "rect") {
            CBxPicBufAPI::FillRect(pic.Buf(), CBxRect<int>(v[0], v[1], v[2], v[3]), shape.color);
        } else if (shape.option == "border") {
            CBxPicBufAPI::DrawRectBorder(pic.Buf(), CBxRect<int>(v[0], v[1], v[2], v[3]), v[4], shape.color);
        } else if (shape.option == "point") {
            CBxPicBufAPI::DrawRectPoint(pic.Buf(), v[0], v[1], v[2], v[3], shape.color, shape.second);
        } else if (wide) {
            CBxPicBufAPI::DrawLine(pic.Buf(), v[0], v[1], v[2], v[3], v[4], shape.color);
        } else {
            // One-pixel lines and splines paint grey bytes; on an RGB picture
            // each colour plane gets its own byte of the colour.
            const CBxColor color = shape.color;
            ForEachPlane(pic.Buf(), nullptr, [&v, &shape, color, &pic](SBxPicBuf& plane, SBxPicBuf*, int k) {
                const unsigned char byte = pic.Comp() == 1 ? std::max({color.r, color.g, color.b})
                                           : k == 0        ? color.b
                                           : k == 1        ? color.g
                                                           : color.r;
                const CBxColor grey(byte, byte, byte);
                if (shape.option == "line")
                    CBxPicBufAPI::DrawLine(plane, v[0], v[1], v[2], v[3], grey);
                else
                    CBxPicBufAPI::DrawSplineSegment(plane, CBxPoint<int>(v[0], v[1]), CBxPoint<int>(v[2], v[3]),
                                                    CBxPoint<int>(v[4], v[5]), CBxPoint<int>(v[6], v[7]), grey);
            });
        }
    }
    SavePng(args.File(1), pic.Buf());
}

// ---- demo ------------------------------------------------------------------

void RunDemoCommand(const std::vector<std::string>& words)
{
    const Args args("demo", words, {}, 1);
    if (args.Help())
        return;
    RunDemo(args.File(0));
}

// ---- help texts --------------------------------------------------------------

const char kTransformHelp[] =
    "usage: bxpic transform IN OUT [options]\n"
    "\n"
    "Turns, scales and shifts IN (8-bit grey or RGB) into OUT with Transform.\n"
    "By default the centre of IN lands on the centre of OUT.\n"
    "\n"
    "  --angle DEG          turn the picture DEG degrees anticlockwise (default 0)\n"
    "  --scale S            enlarge by S; below 1 shrinks (default 1)\n"
    "  --size WxH           size of OUT (default the size of IN)\n"
    "  --dst-anchor X,Y     the OUT pixel that shows the source anchor\n"
    "                       (default the centre, ((W-1)/2, (H-1)/2))\n"
    "  --src-anchor X,Y     the IN point shown there, in continuous coordinates\n"
    "                       (default the centre, (W/2, H/2))\n"
    "  --interp KIND        nearest, bilinear or bicubic (default bilinear)\n"
    "  --fast               the fixed-point kernels instead of the double ones\n"
    "  --rect L,T,R,B       resample only this rectangle of OUT (right, bottom exclusive)\n"
    "  --frame L,T,R,B/L,T,R,B\n"
    "                       resample only between an outer and an inner rectangle\n"
    "  --fill V             byte value of OUT's pixels before resampling (default 0);\n"
    "                       pixels without a source position keep it\n"
    "  --threads N          threads to use (default: the machine's cores); the output\n"
    "                       is the same for every N\n"
    "\n"
    "examples:\n"
    "  bxpic transform photo.png turned.png --angle 30 --interp bicubic\n"
    "  bxpic transform photo.png zoom.png --scale 4 --size 256x256 --src-anchor 100,80 --interp nearest --fast\n"
    "  bxpic transform photo.png framed.png --angle 10 --fill 128 --frame 0,0,320,240/80,60,240,180\n";

const char kConvertHelp[] =
    "usage: bxpic convert IN OUT [--bpc B] [--comp C]\n"
    "\n"
    "Changes the depth and component count with ConvertBpcComp.\n"
    "\n"
    "  --bpc B     bits per component: 8, or 9 to 16 (16-bit samples)\n"
    "  --comp C    1 (grey: the components are averaged) or 3 (RGB: the grey repeated)\n"
    "\n"
    "A picture of 9 to 15 bits is written as a 16-bit PNG scaled to the full\n"
    "range, with its depth in the file's significant-bits chunk.\n"
    "\n"
    "examples:\n"
    "  bxpic convert photo.png grey.png --comp 1\n"
    "  bxpic convert photo.png deep.png --bpc 16\n";

const char kYuvHelp[] =
    "usage: bxpic yuv IN OUT\n"
    "\n"
    "Converts an RGB picture (8 or 16 bits) to YUV with ConvertRGBtoYUV. OUT holds\n"
    "Y, V, U as components 0, 1, 2, which a viewer shows as blue, green and red.\n"
    "\n"
    "example:\n"
    "  bxpic yuv photo.png photo-yuv.png && bxpic extract photo-yuv.png luma.png --comp 0\n";

const char kRgbHelp[] =
    "usage: bxpic rgb IN OUT\n"
    "\n"
    "Converts a YUV picture made by 'bxpic yuv' back to RGB with ConvertYUVtoRGB.\n"
    "\n"
    "example:\n"
    "  bxpic rgb photo-yuv.png back.png\n";

const char kExtractHelp[] =
    "usage: bxpic extract IN OUT --comp K\n"
    "\n"
    "Writes component K of every pixel of IN as a grey picture (ExtractComponent).\n"
    "Component 0 is blue, 1 green, 2 red; of a YUV picture, 0 is Y, 1 V, 2 U.\n"
    "\n"
    "example:\n"
    "  bxpic extract photo.png red.png --comp 2\n";

const char kInsertHelp[] =
    "usage: bxpic insert BASE PLANE OUT --comp K\n"
    "\n"
    "Puts the grey picture PLANE into component K of BASE (InsertComponent) and\n"
    "writes the result; PLANE has the size and depth of BASE.\n"
    "\n"
    "example:\n"
    "  bxpic insert photo.png mask.png out.png --comp 1\n";

const char kAddHelp[] =
    "usage: bxpic add A B OUT\n"
    "\n"
    "Adds B to A with Plus, saturating at 255; A and B are 8-bit pictures of one\n"
    "size and format (an RGB picture is added plane by plane).\n"
    "\n"
    "example:\n"
    "  bxpic add photo.png glow.png out.png\n";

const char kBlendHelp[] =
    "usage: bxpic blend BASE TOP OUT --alpha A [--rect L,T,R,B]\n"
    "\n"
    "Lays TOP over BASE with TransparentCopy: inside the rectangle (default all of\n"
    "BASE) each sample becomes A * BASE + (1 - A) * TOP. A is from 0 to 1; TOP has\n"
    "BASE's format and covers the rectangle. RGB pictures are blended plane by plane.\n"
    "\n"
    "example:\n"
    "  bxpic blend photo.png turned.png out.png --alpha 0.5 --rect 10,10,200,150\n";

const char kDrawHelp[] =
    "usage: bxpic draw IN OUT SHAPE...\n"
    "\n"
    "Paints shapes into an 8-bit picture, in the order given; each option may be\n"
    "repeated. Shapes are clipped to the picture. COLOUR is #rrggbb or a name\n"
    "(black, white, red, green, blue, yellow, cyan, magenta, grey).\n"
    "\n"
    "  --rect L,T,R,B,COLOUR             filled rectangle (FillRect; RGB pictures)\n"
    "  --border L,T,R,B,W,COLOUR         frame W pixels wide outside the rectangle\n"
    "                                    (DrawRectBorder; RGB pictures)\n"
    "  --point X,Y,HALF,BORDER,FILL,BORDERCOLOUR\n"
    "                                    square mark (DrawRectPoint; RGB pictures)\n"
    "  --line X0,Y0,X1,Y1[,W],COLOUR     line; W above 1 gives a line 2W-1 pixels\n"
    "                                    thick (DrawLine; RGB pictures)\n"
    "  --spline X0,Y0,X1,Y1,X2,Y2,X3,Y3,COLOUR\n"
    "                                    Catmull-Rom segment from point 1 to point 2\n"
    "                                    (DrawSplineSegment)\n"
    "\n"
    "One-pixel lines and splines are painted into grey pictures in the largest byte\n"
    "of the colour, and into each plane of an RGB picture in that plane's byte.\n"
    "\n"
    "example:\n"
    "  bxpic draw photo.png marked.png --rect 10,10,60,40,#ff8000 --line 0,0,199,99,3,white \\\n"
    "      --spline 0,90,20,20,180,20,199,90,yellow\n";

const char kDemoHelp[] =
    "usage: bxpic demo OUTDIR\n"
    "\n"
    "Synthesises a test picture (colour gradients, a zone plate, a fine grid and\n"
    "sharp edges) and writes into OUTDIR a gallery of what the library does to it:\n"
    "the six resampling methods, the frame form, depth and grey conversion, the\n"
    "Y, V and U planes, a blend and drawings, with index.html showing them all.\n"
    "\n"
    "example:\n"
    "  bxpic demo out/gallery && xdg-open out/gallery/index.html\n";

}  // namespace

void ForEachPlane(SBxPicBuf& pic, SBxPicBuf* other,
                  const std::function<void(SBxPicBuf& plane, SBxPicBuf* otherPlane, int index)>& op)
{
    if (pic.nComp == 1) {
        op(pic, other, 0);
        return;
    }
    Picture plane(pic.nWidth, pic.nHeight, 1, static_cast<int>(pic.nBpc));
    Picture otherPlane;
    if (other != nullptr)
        otherPlane.Reset(other->nWidth, other->nHeight, 1, static_cast<int>(other->nBpc));
    for (int k = 0; k < pic.nComp; ++k) {
        const auto index = static_cast<unsigned int>(k);
        Check(CBxPicBufAPI::ExtractComponent(plane.Buf(), index, pic), "ExtractComponent");
        if (other != nullptr)
            Check(CBxPicBufAPI::ExtractComponent(otherPlane.Buf(), index, *other), "ExtractComponent");
        op(plane.Buf(), other != nullptr ? &otherPlane.Buf() : nullptr, k);
        Check(CBxPicBufAPI::InsertComponent(pic, index, plane.Buf()), "InsertComponent");
    }
}

Picture TransformPicture(const SBxPicBuf& src, int nWidth, int nHeight, const CBxPicMap& map,
                         EBxInterpolation interp, bool fast, unsigned char fill, const CBxRect<int>& rect,
                         const CBxRect<int>* inner, int nThreads)
{
    Picture dst(nWidth, nHeight, src.nComp, static_cast<int>(src.nBpc));
    CBxPicBufAPI::SetConst(dst.Buf(), fill);
    TransformJob job;
    job.dst = &dst.Buf();
    job.src = &src;
    job.map = map;
    job.interp = interp;
    job.fast = fast;
    job.outer = rect;
    job.frame = inner != nullptr;
    job.inner = inner != nullptr ? *inner : CBxRect<int>(0, 0, 0, 0);
    TransformInBands(job, nThreads);
    return dst;
}

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"transform", "turn, scale and shift a picture (six resampling methods)", kTransformHelp, RunTransform},
        {"convert", "change bits per component and grey/RGB", kConvertHelp, RunConvert},
        {"yuv", "RGB to YUV", kYuvHelp, [](const std::vector<std::string>& w) { RunColourSpace(w, true); }},
        {"rgb", "YUV back to RGB", kRgbHelp, [](const std::vector<std::string>& w) { RunColourSpace(w, false); }},
        {"extract", "take one component plane out as a grey picture", kExtractHelp, RunExtract},
        {"insert", "put a grey picture into one component plane", kInsertHelp, RunInsert},
        {"add", "add two pictures, saturating", kAddHelp, RunAdd},
        {"blend", "lay one picture over another with an alpha weight", kBlendHelp, RunBlend},
        {"draw", "paint rectangles, marks, lines and splines", kDrawHelp, RunDraw},
        {"demo", "write the demo gallery (no input needed)", kDemoHelp, RunDemoCommand},
    };
    return commands;
}

}  // namespace bxpic
