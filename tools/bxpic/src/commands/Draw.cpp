// draw: FillRect, DrawRectBorder, DrawRectPoint, DrawLine, DrawSplineSegment.
#include "Batch.h"
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"

#include <algorithm>
#include <map>
#include <memory>

namespace bxpic {

namespace {

// Paints a list of shapes into each picture. The parser collects the raw text of each option in
// Options::values; the runner turns it into Shape records in command-line order, and only then
// lets Paint apply the whole list to each picture in turn. Order matters because later shapes
// cover earlier ones. Filled shapes and wide lines go to the library as colour operations, while
// thin lines and splines are painted plane by plane so that they also work on grey pictures.
const char kHelp[] =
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
    "of the colour, and into each plane of an RGB picture in that plane's byte.\n";

const char kExamples[] =
    "example:\n"
    "  bxpic draw photo.png marked.png --rect 10,10,60,40,#ff8000 --line 0,0,199,99,3,white \\\n"
    "      --spline 0,90,20,20,180,20,199,90,yellow\n";

// These names serve as option names, as keys of Options::values and as the tags that ParseShape
// and Paint test. Both functions treat a name they do not test for as a spline, so a new shape
// needs its own branch in each.
const char* const kShapes[] = {"rect", "border", "point", "line", "spline"};

struct Shape
{
    std::string option;
    // The integers in the order they were typed, without the colours; their meaning depends on
    // option. For a line, a fifth entry exists only if a width was given.
    std::vector<int> v;
    CBxColor color;
    // Set only for a point, where it is the border colour.
    CBxColor second;
};

struct Options
{
    BatchArgs batch;
    std::map<std::string, std::vector<std::string>> values;  // by option, in the order given
    // Needed for the parse order, which the map cannot give because it keeps its keys sorted. The
    // app must outlive the runner.
    CLI::App* app = nullptr;
};

// Splits "v1,...,vn,COLOR" into n integers and the colour; counts lists the
// accepted numbers of integers.
std::vector<int> DrawFields(const std::string& text, const std::string& what, std::initializer_list<std::size_t> counts,
                            const std::string& form, CBxColor* color)
{
    // For "0,0,199,99,3,white" with counts {4, 5} there are six fields, which fits 5 + 1; the
    // colour is taken off the end and the result is {0, 0, 199, 99, 3}.
    std::vector<std::string> fields = SplitFields(text);
    bool fits = false;
    for (std::size_t n : counts)
        fits = fits || fields.size() == n + 1;
    if (!fits)
        throw UsageError(what + " expects " + form + ", got '" + text + "'");
    *color = ParseColor(fields.back(), what + " colour");
    // The colour has to go before the loop, which reads each remaining field as an integer.
    fields.pop_back();
    std::vector<int> values;
    // The limits are those of a 32-bit int, so the cast cannot change the value.
    for (const std::string& field : fields)
        values.push_back(static_cast<int>(ParseInteger(field, what, -2147483647LL - 1, 2147483647LL)));
    return values;
}

// Used for the border width, the half-size of a point and the line width. Zero is refused here,
// which is why a point's border, where 0 is allowed, has its own test.
void RequireWidth(int value, const std::string& what)
{
    if (value < 1 || value > 100000)
        throw UsageError(what + " must be from 1 to 100000, got " + std::to_string(value));
}

// Turns one option's text into a Shape and throws UsageError if the text is malformed. Paint
// indexes v without testing its size, so each branch must leave as many integers as Paint reads
// for that shape.
Shape ParseShape(const std::string& option, const std::string& text)
{
    Shape shape;
    shape.option = option;
    const std::string what = "--" + option;
    if (option == "rect") {
        shape.v = DrawFields(text, what, {4}, "L,T,R,B,COLOUR", &shape.color);
    } else if (option == "border") {
        shape.v = DrawFields(text, what, {5}, "L,T,R,B,WIDTH,COLOUR", &shape.color);
        RequireWidth(shape.v[4], "--border width");
    } else if (option == "point") {
        // X,Y,HALF,BORDER,FILL,BORDERCOLOUR: the fill colour sits among the numbers.
        std::vector<std::string> fields = SplitFields(text);
        // DrawFields cannot be used here, as it expects a single colour at the end. The count is
        // tested first because the lines below index fields 0 to 5 directly.
        if (fields.size() != 6)
            throw UsageError("--point expects X,Y,HALF,BORDER,FILL,BORDERCOLOUR, got '" + text + "'");
        shape.second = ParseColor(fields[5], "--point border colour");
        shape.color = ParseColor(fields[4], "--point fill colour");
        for (int i = 0; i < 4; ++i)
            shape.v.push_back(static_cast<int>(
                ParseInteger(fields[static_cast<std::size_t>(i)], what, -2147483647LL - 1, 2147483647LL)));
        RequireWidth(shape.v[2], "--point half-size");
        if (shape.v[3] < 0 || shape.v[3] > 100000)
            throw UsageError("--point border must be from 0 to 100000, got " + std::to_string(shape.v[3]));
    } else if (option == "line") {
        shape.v = DrawFields(text, what, {4, 5}, "X0,Y0,X1,Y1[,WIDTH],COLOUR", &shape.color);
        if (shape.v.size() == 5)
            RequireWidth(shape.v[4], "--line width");
    } else {
        shape.v = DrawFields(text, what, {8}, "X0,Y0,X1,Y1,X2,Y2,X3,Y3,COLOUR", &shape.color);
    }
    return shape;
}

// The shapes in the order they were given on the line.
std::vector<Shape> ShapesInOrder(const Options& o)
{
    // Counts how many texts of each option have been used so far. For --line A --rect B --line C
    // the indices are 0, 0 and 1, which gives the shapes A, B, C.
    std::map<std::string, std::size_t> used;
    std::vector<Shape> shapes;
    // An option given several times appears here once for each time, so the walk restores the
    // order between different options.
    for (const CLI::Option* opt : o.app->parse_order()) {
        // Drops the two leading dashes to get the map key. Options that are not shapes also appear
        // in this list; their names are not found and they are skipped.
        const std::string name = opt->get_name().substr(2);
        const auto it = o.values.find(name);
        if (it == o.values.end())
            continue;
        const std::size_t i = used[name]++;
        // Guards the index in case the parser lists an option more often than it stored texts for
        // it.
        if (i < it->second.size())
            shapes.push_back(ParseShape(name, it->second[i]));
    }
    return shapes;
}

void Paint(Picture& pic, const std::vector<Shape>& shapes, const std::string& in)
{
    RequireEightBit(pic.Buf(), in, "draw");
    for (const Shape& shape : shapes) {
        const std::vector<int>& v = shape.v;
        // The option is tested first because v[4] of a spline is a coordinate. A width of 1 counts
        // as thin, so such a line is also accepted on grey pictures.
        const bool wide = shape.option == "line" && v.size() == 5 && v[4] > 1;
        const bool grey = (shape.option == "line" && !wide) || shape.option == "spline";
        // The colour check is made shape by shape, so a grey picture fails only when a shape that
        // needs colour comes up. Earlier shapes are then already in the buffer, but the exception
        // keeps the picture from being returned.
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
            const int comp = pic.Comp();
            ForEachPlane(pic.Buf(), nullptr, [&v, &shape, color, comp](SBxPicBuf& plane, SBxPicBuf*, int k) {
                // Planes are in blue, green, red order. For #ff8000 an RGB picture gets 0 in plane
                // 0, 128 in plane 1 and 255 in plane 2; a grey picture gets the largest, 255.
                const unsigned char byte = comp == 1 ? std::max({color.r, color.g, color.b})
                                           : k == 0  ? color.b
                                           : k == 1  ? color.g
                                                     : color.r;
                // The plane has one component, so the byte is put in all three channels and the
                // choice of channel makes no difference.
                const CBxColor grey(byte, byte, byte);
                if (shape.option == "line")
                    CBxPicBufAPI::DrawLine(plane, v[0], v[1], v[2], v[3], grey);
                else
                    CBxPicBufAPI::DrawSplineSegment(plane, CBxPoint<int>(v[0], v[1]), CBxPoint<int>(v[2], v[3]),
                                                    CBxPoint<int>(v[4], v[5]), CBxPoint<int>(v[6], v[7]), grey);
            });
        }
    }
}

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    o->app = &app;
    SetHelp(app, BatchUsage("draw", "SHAPE...") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, &o->batch);
    // Each option keeps a reference to its map entry, and std::map leaves references valid when
    // later names are inserted. Limiting each occurrence to one argument stops an option from also
    // taking the file names after it, while TakeAll keeps the texts of repeated ones.
    for (const char* shape : kShapes)
        app.add_option(std::string("--") + shape, o->values[shape], "a shape; repeatable")
            ->type_name("FIELDS")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return [o]() {
        // Every shape is parsed before any picture is read, so that a
        // malformed one fails before any work.
        const std::vector<Shape> shapes = ShapesInOrder(*o);
        if (shapes.empty())
            throw UsageError("draw needs at least one of --rect, --border, --point, --line, --spline");
        // The callback refers to the local list, so it must not be kept after this call returns.
        RunPictureCommand("draw", o->batch, [&shapes](Picture& pic, const std::string& in, Pool&) {
            Paint(pic, shapes, in);
            return std::move(pic);
        });
    };
}

}  // namespace

Command DrawCommand() { return {"draw", "paint rectangles, marks, lines and splines", Define}; }

}  // namespace bxpic
