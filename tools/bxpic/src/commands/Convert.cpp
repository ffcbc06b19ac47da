// convert: ConvertBpcComp.
#include "Batch.h"
#include "Checks.h"
#include "commands/CommandList.h"

#include <memory>

namespace bxpic {

namespace {

// Changes the depth, the component count or both. Convert does the work in place for whole
// pictures and for streamed parts, while OutShape predicts the resulting shape, which the memory
// estimate and the streamed output rely on. The two must resolve missing options alike.
const char kHelp[] =
    "\n"
    "Changes the depth and component count with ConvertBpcComp.\n"
    "\n"
    "  --bpc B     bits per component: 8, or 9 to 16 (16-bit samples)\n"
    "  --comp C    1 (grey: the components are averaged) or 3 (RGB: the grey repeated)\n"
    "\n"
    "A picture of 9 to 15 bits is written as 16-bit samples scaled to the full\n"
    "range (a PNG records its depth in the significant-bits chunk). JPEG holds\n"
    "8-bit pictures only.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic convert photo.jpg grey.png --comp 1\n"
    "  bxpic convert photo.png deep.tif --bpc 16\n"
    "  bxpic convert scans/*.tif --out-dir small --ext jpg --bpc 8 --quality 85\n";

struct Options
{
    BatchArgs batch;
    // Zero means the option was not given and the picture keeps its own value. The parsers accept
    // only 8 to 16 and 1 or 3, so a given option is never zero.
    int bpc = 0;
    int comp = 0;
};

// The shape after conversion: with --comp 1 alone, a 640x480 RGB picture of 8 bits becomes
// 640x480, 1 component, 8 bits.
Shape OutShape(const Options& o, const Shape& in)
{
    return Shape{in.width, in.height, o.comp != 0 ? o.comp : in.comp,
                 o.bpc != 0 ? static_cast<unsigned int>(o.bpc) : in.bpc};
}

void Convert(const Options& o, Picture& pic, const std::string& in)
{
    const auto bpc = o.bpc != 0 ? static_cast<unsigned int>(o.bpc) : pic.Bpc();
    const auto comp = static_cast<unsigned int>(o.comp != 0 ? o.comp : pic.Comp());
    Check(CBxPicBufAPI::ConvertBpcComp(pic.Buf(), bpc, comp), "ConvertBpcComp");
    // The status check alone is not enough: a picture left without pixels is reported as out of
    // memory, with the input's name.
    if (pic.Empty())
        throw Error("out of memory while converting " + in);
}

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    SetHelp(app, BatchUsage("convert", "[--bpc B] [--comp C]") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, &o->batch);
    AddInteger(app, "--bpc", &o->bpc, 8, 16, "bits per component", "B");
    app.add_option_function<std::string>(
           "--comp",
           [o](const std::string& text) {
               if (text != "1" && text != "3")
                   throw UsageError("--comp must be 1 (grey) or 3 (RGB), got " + text);
               // The text is exactly "1" or "3" by now, so its one digit gives the number.
               o->comp = text[0] - '0';
           },
           "1 (grey) or 3 (RGB)")
        ->type_name("C");
    return [o]() {
        // With neither option there is nothing to convert; this is refused before any input is
        // handled.
        if (o->bpc == 0 && o->comp == 0)
            throw UsageError("convert needs --bpc, --comp or both (see: bxpic convert --help)");
        PictureCommand command;
        command.work = [o](Picture& pic, const std::string& in, Pool&) {
            Convert(*o, pic, in);
            return std::move(pic);
        };
        // Input and result count together, because both buffers exist while the conversion runs.
        command.need = [o](const Shape& in) { return in.Bytes() + OutShape(*o, in).Bytes(); };
        command.stream = [o](RegionSource& in, const std::string& path, const StreamContext&) {
            // The conversion changes the part's own format, so it cannot write into the output
            // directly; the finished pixels are copied over, and into must have the format
            // OutShape gave.
            return PerPixelJob(in, OutShape(*o, in.GetShape()), [o, path](Picture& part, SBxPicBuf& into) {
                Convert(*o, part, path);
                CopyPixels(part.Buf(), into);
            });
        };
        RunPictureCommand("convert", o->batch, command);
    };
}

}  // namespace

Command ConvertCommand() { return {"convert", "change bits per component and grey/RGB", Define}; }

}  // namespace bxpic
