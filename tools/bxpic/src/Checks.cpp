/*
 * Turns pictures that a command cannot handle, and library calls that report a refusal, into Error
 * exceptions whose text names the file or the call. It also lets an operation written for one
 * component run over a picture of several, by copying each component out, working on the copy and
 * putting it back.
 */
#include "Checks.h"

namespace bxpic {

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

// A one-component picture goes to op directly, without a copy. Otherwise the same scratch planes
// serve every component, so op must not keep references to them. Only pic gets results back;
// changes that op makes to a scratch otherPlane are lost.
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
        // If op throws for component 1, component 0 has already been written back, so pic is left
        // partly changed.
        op(plane.Buf(), other != nullptr ? &otherPlane.Buf() : nullptr, k);
        Check(CBxPicBufAPI::InsertComponent(pic, index, plane.Buf()), "InsertComponent");
    }
}

}  // namespace bxpic
