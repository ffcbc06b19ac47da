// yuv and rgb: ConvertRGBtoYUV and ConvertYUVtoRGB.
#include "Batch.h"
#include "Checks.h"
#include "commands/CommandList.h"

#include <memory>

namespace bxpic {

namespace {

// Serves two commands that differ only in direction: toYuv selects the name, the texts and the
// library call. The runner made by Define checks that a picture is in colour, converts it into a
// new picture of the same form and returns that, leaving the source samples to the library as
// input.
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
    // The runner keeps this bare pointer, which is sound because string literals live as long as
    // the program.
    const char* name = toYuv ? "yuv" : "rgb";
    auto batch = std::make_shared<BatchArgs>();
    SetHelp(app, BatchUsage(name, "") + (toYuv ? kYuvHelp : kRgbHelp) + "\n" + kBatchHelp,
            toYuv ? kYuvExamples : kRgbExamples);
    AddBatchOptions(app, batch.get());
    return [batch, name, toYuv]() {
        RunPictureCommand(name, *batch, [name, toYuv](Picture& src, const std::string& in, Pool&) {
            // The check comes before the destination is made, so a grey picture is refused under
            // the name of the command in use.
            RequireColour(src.Buf(), in, name);
            Picture dst = Picture::Like(src.Buf());
            if (toYuv)
                Check(CBxPicBufAPI::ConvertRGBtoYUV(dst.Buf(), src.Buf()), "ConvertRGBtoYUV");
            else
                Check(CBxPicBufAPI::ConvertYUVtoRGB(dst.Buf(), src.Buf()), "ConvertYUVtoRGB");
            return dst;
        });
    };
}

}  // namespace

Command YuvCommand() { return {"yuv", "RGB to YUV", [](CLI::App& app) { return Define(app, true); }}; }
Command RgbCommand() { return {"rgb", "YUV back to RGB", [](CLI::App& app) { return Define(app, false); }}; }

}  // namespace bxpic
