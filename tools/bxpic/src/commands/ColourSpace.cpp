// yuv and rgb: ConvertRGBtoYUV and ConvertYUVtoRGB.
#include "Batch.h"
#include "Checks.h"
#include "commands/CommandList.h"
#include "formats/SampleOrder.h"

#include <memory>

namespace bxpic {

namespace {

// Converts colour pictures to YUV and back. One Define serves both commands, with toYuv choosing
// the help texts, the name and the library call. The conversion writes to a separate destination
// of the source's format, and the same lambda serves whole pictures and streamed parts.
const char kYuvHelp[] =
    "\n"
    "Converts an RGB picture (8 or 16 bits) to YUV with ConvertRGBtoYUV. OUT holds\n"
    "Y, V, U as components 0, 1, 2, which a viewer shows as blue, green and red.\n"
    "JPEG would change the samples: keep YUV pictures in PNG or TIFF.\n";

const char kYuvExamples[] =
    "example:\n"
    "  bxpic yuv photo.jpg photo-yuv.png && bxpic extract photo-yuv.png luma.png --comp 0\n";

const char kRgbHelp[] =
    "\n"
    "Converts a YUV picture made by 'bxpic yuv' back to RGB with ConvertYUVtoRGB.\n";

const char kRgbExamples[] =
    "example:\n"
    "  bxpic rgb photo-yuv.png back.jpg\n";

Runner Define(CLI::App& app, bool toYuv)
{
    // A pointer to a string literal, so the runner can keep it after Define returns.
    const char* name = toYuv ? "yuv" : "rgb";
    auto batch = std::make_shared<BatchArgs>();
    SetHelp(app, BatchUsage(name, "") + (toYuv ? kYuvHelp : kRgbHelp) + "\n" + kBatchHelp,
            toYuv ? kYuvExamples : kRgbExamples);
    AddBatchOptions(app, batch.get());
    return [batch, name, toYuv]() {
        const auto convert = [toYuv](SBxPicBuf& dst, SBxPicBuf& src) {
            if (toYuv)
                Check(CBxPicBufAPI::ConvertRGBtoYUV(dst, src), "ConvertRGBtoYUV");
            else
                Check(CBxPicBufAPI::ConvertYUVtoRGB(dst, src), "ConvertYUVtoRGB");
        };
        PictureCommand command;
        command.work = [name, convert](Picture& src, const std::string& in, Pool&) {
            // A grey picture is refused here, before a destination is allocated.
            RequireColour(src.Buf(), in, name);
            Picture dst = Picture::Like(src.Buf());
            convert(dst.Buf(), src.Buf());
            return dst;
        };
        command.stream = [name, convert](RegionSource& in, const std::string& path, const StreamContext&) {
            RequireColour(ShapeRecord(in.GetShape()), path, name);
            // Size and format do not change, so the input's shape is also the output's, and each
            // part needs just its own rectangle of the input.
            return PerPixelJob(in, in.GetShape(),
                               [convert](Picture& part, SBxPicBuf& into) { convert(into, part.Buf()); });
        };
        RunPictureCommand(name, *batch, command);
    };
}

}  // namespace

// A Command takes a Define with the app as its one argument, so a small lambda fixes the
// direction.
Command YuvCommand() { return {"yuv", "RGB to YUV", [](CLI::App& app) { return Define(app, true); }}; }
Command RgbCommand() { return {"rgb", "YUV back to RGB", [](CLI::App& app) { return Define(app, false); }}; }

}  // namespace bxpic
