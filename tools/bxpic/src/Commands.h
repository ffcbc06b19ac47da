// The subcommands of bxpic. Each one reads its files, checks every value
// against the pictures, makes the library calls that its name says and writes
// the result; it throws UsageError or Error with a one-line message.
#ifndef BXPIC_COMMANDS_H
#define BXPIC_COMMANDS_H

#include "Picture.h"

#include <functional>
#include <string>
#include <vector>

namespace bxpic {

struct Command
{
    const char* name;
    const char* summary;  // one line for the overview
    const char* help;     // the whole --help text
    std::function<void(const std::vector<std::string>&)> run;
};

const std::vector<Command>& Commands();

// Runs op on each component plane of a picture of 8-bit components: a grey
// picture is its own plane; each plane of an RGB picture is taken out into a
// grey picture and put back afterwards. With a second picture of the same
// size and format, op receives its plane of the same index too.
void ForEachPlane(SBxPicBuf& pic, SBxPicBuf* other,
                  const std::function<void(SBxPicBuf& plane, SBxPicBuf* otherPlane, int index)>& op);

// The transform command's work: the destination filled with fill, then
// resampled through map into rect (or between rect and inner) on nThreads
// threads. Shared with the demo.
Picture TransformPicture(const SBxPicBuf& src, int nWidth, int nHeight, const CBxPicMap& map,
                         EBxInterpolation interp, bool fast, unsigned char fill, const CBxRect<int>& rect,
                         const CBxRect<int>* inner, int nThreads);

// The demo's gallery (Demo.cpp).
void RunDemo(const std::string& folder);
// The built-in test picture of the demo, Rgb8.
Picture MakeTestPicture(int nWidth, int nHeight);

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_H
