// Checks and helpers that several commands share.
#ifndef BXPIC_CHECKS_H
#define BXPIC_CHECKS_H

#include "Picture.h"

#include <functional>
#include <string>

namespace bxpic {

void RequireEightBit(const SBxPicBuf& pic, const std::string& file, const std::string& command);
void RequireColour(const SBxPicBuf& pic, const std::string& file, const std::string& what);
void RequireSameShape(const SBxPicBuf& a, const std::string& fileA, const SBxPicBuf& b, const std::string& fileB);
// Throws Error when a library call that can refuse did.
void Check(char refused, const char* call);

// Runs op on each component plane of a picture: a grey picture is its own
// plane; each plane of an RGB picture is taken out into a grey picture and
// put back afterwards. With a second picture of the same size and format, op
// receives its plane of the same index too.
void ForEachPlane(SBxPicBuf& pic, SBxPicBuf* other,
                  const std::function<void(SBxPicBuf& plane, SBxPicBuf* otherPlane, int index)>& op);

}  // namespace bxpic

#endif  // BXPIC_CHECKS_H
