// insert: InsertComponent.
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/ComponentOption.h"
#include "commands/TwoPictures.h"
#include "formats/SampleOrder.h"

#include <memory>

namespace bxpic {

namespace {

// Replaces one component of a picture with a grey picture. A shared check compares the two by
// their records alone, so it serves whole pictures and, through records made from shapes, streamed
// ones. Both routes check first and then insert into the base's own pixels, leaving the other
// components as they were.
const char kHelp[] =
    "\n"
    "Puts the grey picture PLANE into component K of BASE (InsertComponent) and\n"
    "writes the result; PLANE has the size and depth of BASE. With --out-dir, the\n"
    "same PLANE goes into each BASE.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic insert photo.png mask.png out.png --comp 1\n"
    "  bxpic insert shots/*.tif mask.tif --out-dir masked --comp 1\n";

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<ComponentOptions>();
    SetHelp(app, TwoPictureUsage("insert", "BASE", "PLANE", "--comp K") + kHelp + "\n" + kBatchHelp, kExamples);
    AddComponentOptions(app, o.get(), "the component to replace");
    return [o]() {
        // Rejects a K outside 0 to 2 before any picture is opened; the test against the base's own
        // components comes later, in check.
        CheckComponent(*o);
        const auto check = [o](const SBxPicBuf& base, const std::string& basePath, const SBxPicBuf& plane,
                               const std::string& planePath) {
            // Called only for its exception, the value is not used: --comp 1 with a grey base
            // fails here, since only 0 is allowed.
            ComponentOf(*o, base.nComp);
            if (plane.nComp != 1)
                throw Error("the plane " + planePath + " must be grey; it is " + FormatName(plane));
            // Sizes must match exactly, because plane and base are paired pixel by pixel with no
            // offset or scaling.
            if (plane.nWidth != base.nWidth || plane.nHeight != base.nHeight)
                throw Error("the plane " + planePath + " is " + SizeText(plane.nWidth, plane.nHeight) + " but " +
                            basePath + " is " + SizeText(base.nWidth, base.nHeight));
            // The depth must match as well; nothing here converts the plane's samples.
            if (plane.nBpc != base.nBpc)
                throw Error("the plane " + planePath + " has " + std::to_string(plane.nBpc) + " bits but " +
                            basePath + " has " + std::to_string(base.nBpc));
        };
        RunTwoPictureCommand(
            "insert", "BASE PLANE OUT", o->batch,
            [o, check](Picture& base, const std::string& basePath, const Picture& plane, const std::string& planePath) {
                // Must come before the insert, which changes base in place.
                check(base.Buf(), basePath, plane.Buf(), planePath);
                // The library only reads the plane.
                SBxPicBuf source = plane.Buf();
                Check(CBxPicBufAPI::InsertComponent(base.Buf(), ComponentOf(*o, base.Comp()), source),
                      "InsertComponent");
                // base is a reference, so without the move the return would not hand over its
                // pixels.
                return std::move(base);
            },
            [o, check](RegionSource& base, const std::string& basePath, RegionSource& plane,
                       const std::string& planePath, const StreamContext&) {
                check(ShapeRecord(base.GetShape()), basePath, ShapeRecord(plane.GetShape()), planePath);
                // Worked out once for the file; the parts capture the number instead of parsing
                // the text again.
                const unsigned int k = ComponentOf(*o, base.GetShape().comp);
                StreamJob job;
                job.out = base.GetShape();
                // Both sources are held by reference and must outlive the job. The base is read
                // first, directly into the output part, since the insert overwrites component k of
                // what is there; the same rectangle of the plane needs a picture of its own.
                job.make = [&base, &plane, k](const CBxRect<int>& rect, SBxPicBuf& into) {
                    base.Read(rect, into);
                    Picture part = ReadRect(plane, rect);
                    Check(CBxPicBufAPI::InsertComponent(into, k, part.Buf()), "InsertComponent");
                };
                return job;
            });
    };
}

}  // namespace

Command InsertCommand() { return {"insert", "put a grey picture into one component plane", Define}; }

}  // namespace bxpic
