// Change of bits per component and of component count: ConvertBpcComp.
//
// The picture is first rewritten at its old depth with the new component
// count into a working block (averaging many components into one, repeating
// one into many, or copying), then at the new depth into a new block. Both
// blocks are obtained before anything is released, so a refused request or
// a failed allocation leaves the record and its pixels exactly as they were.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "buffer/FreshPages.h"
#include "buffer/ProcessHeap.h"
#include "convert/PlainRows.h"
#include "convert/simd/ConvertRows.h"

#include <cstdint>
#include <cstring>
#include <limits>

using namespace bxpicbuf;

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

enum class Depth
{
    Byte,
    Word,
    Float,
    Double,
    None
};

Depth DepthOf(unsigned int nBpc)
{
    if (nBpc == 8)
        return Depth::Byte;
    if (IsWordDepth(nBpc))
        return Depth::Word;
    if (nBpc == 32)
        return Depth::Float;
    if (nBpc == 64)
        return Depth::Double;
    return Depth::None;
}

bool IsByteOrWord(Depth d) { return d == Depth::Byte || d == Depth::Word; }

// a * b for 0 <= a, b, or -1 when the product exceeds limit.
std::int64_t CheckedProduct(std::int64_t a, std::int64_t b, std::int64_t limit)
{
    if (a != 0 && b > limit / a)
        return -1;
    return a * b;
}

// Everything a conversion needs to know, worked out before any block is touched.
struct Plan
{
    Depth from;
    Depth to;
    std::int64_t pixels;     // nWidth * nHeight
    std::int64_t comps;      // current component count
    std::int64_t reqComps;   // requested component count
    std::int64_t workSize;   // bytes of the working block (old depth, new count)
    std::int64_t newStride;  // of the converted picture
    std::int64_t newSize;
};

// Fills plan and returns true when the request is one the conversion can carry
// out on this record: a component change of 1 to n, n to 1 or n to n; a depth
// change only among 8 and 9..16 bits; repeats only of byte and word pictures;
// averages of anything but doubles; an owning record with rows back to back
// whose converted size fits the record's 32-bit counts.
bool MakePlan(const SBxPicBuf& pic, unsigned int nBpc, unsigned int nComp, Plan& plan)
{
    const std::int64_t comps = pic.nComp;
    const std::int64_t req = nComp;
    if (!(comps == 1 || req == comps || req == 1))
        return false;
    if (comps < 1 || req < 1 || req > kIntMax)
        return false;

    plan.from = DepthOf(pic.nBpc);
    plan.to = DepthOf(nBpc);
    if (plan.from == Depth::None)
        return false;
    if (nBpc != pic.nBpc && !(IsByteOrWord(plan.from) && IsByteOrWord(plan.to)))
        return false;
    if (comps == 1 && req > 1 && !IsByteOrWord(plan.from))
        return false;
    if (comps > 1 && req == 1 && plan.from == Depth::Double)
        return false;

    // The record must describe its own block with rows back to back: the
    // whole block is read as one run and then released.
    if (pic.pData == nullptr || pic.nWidth < 0 || pic.nHeight < 0)
        return false;
    const std::int64_t fromBytes = BytesPerComponent(pic.nBpc);
    const std::int64_t rowValues = static_cast<std::int64_t>(pic.nWidth) * comps;  // < 2^62
    const std::int64_t stride = CheckedProduct(rowValues, fromBytes, kIntMax);
    if (stride < 0 || stride != pic.nStride || stride * pic.nHeight != pic.nSize)
        return false;

    const std::int64_t toBytes = BytesPerComponent(nBpc);
    const std::int64_t newRowValues = static_cast<std::int64_t>(pic.nWidth) * req;  // < 2^62
    const std::int64_t newStride = CheckedProduct(newRowValues, toBytes, kIntMax);
    const std::int64_t newSize = newStride < 0 ? -1 : CheckedProduct(newStride, pic.nHeight, kIntMax);
    if (newSize < 0)
        return false;

    plan.pixels = static_cast<std::int64_t>(pic.nWidth) * pic.nHeight;
    plan.comps = comps;
    plan.reqComps = req;
    plan.newStride = newStride;
    plan.newSize = newSize;
    plan.workSize = newSize / toBytes * fromBytes;  // newSize is a whole number of values
    return true;
}

// ---- Component stage: picture (old depth, old count) -> working block ----

// Single-precision sum from 0 in memory order, divided by the count as a float.
void AverageFloats(unsigned char* out, const unsigned char* in, std::int64_t pixels, std::int64_t comps)
{
    const float divisor = static_cast<float>(comps);
    for (std::int64_t i = 0; i < pixels; ++i) {
        float sum = 0.0f;
        for (std::int64_t c = 0; c < comps; ++c, in += sizeof(float))
            sum += LoadElement<float>(in);
        StoreElement(out, sum / divisor);
        out += sizeof(float);
    }
}

// Writes the picture at its old depth with the requested count to out.
void ComponentStage(unsigned char* out, const SBxPicBuf& pic, const Plan& plan)
{
    const ConvertRowTable& rows = ConvertRowsActive();
    if (plan.reqComps == plan.comps) {
        std::memcpy(out, pic.pData, static_cast<std::size_t>(plan.workSize));
    } else if (plan.reqComps == 1) {
        if (plan.from == Depth::Byte && plan.comps == 3)
            rows.averageRgb8(out, pic.pData, plan.pixels);
        else if (plan.from == Depth::Byte)
            AverageIntegersPlain<std::uint8_t>(out, pic.pData, plan.pixels, plan.comps);
        else if (plan.from == Depth::Word)
            AverageIntegersPlain<std::uint16_t>(out, pic.pData, plan.pixels, plan.comps);
        else
            AverageFloats(out, pic.pData, plan.pixels, plan.comps);
    } else if (plan.from == Depth::Byte && plan.reqComps == 3) {
        rows.repeatGray8(out, pic.pData, plan.pixels);
    } else if (plan.from == Depth::Byte) {
        RepeatValuesPlain<std::uint8_t>(out, pic.pData, plan.pixels, plan.reqComps);
    } else {
        RepeatValuesPlain<std::uint16_t>(out, pic.pData, plan.pixels, plan.reqComps);
    }
}

// ---- Depth stage: working block -> new block (new depth, new count) ----

// Words of `from` bits to bytes: w >> (from - 8), saturated at 255.
void WordsToBytes(unsigned char* out, const unsigned char* in, std::int64_t values, unsigned int from)
{
    const unsigned shift = from - 8;
    for (std::int64_t i = 0; i < values; ++i, in += 2) {
        const unsigned v = static_cast<unsigned>(LoadElement<std::uint16_t>(in)) >> shift;
        out[i] = static_cast<unsigned char>(v >= 255u ? 255u : v);
    }
}

// Words of `from` bits to words of `to` bits by a plain shift; the result is
// kept to its 16-bit word.
void WordsToWords(unsigned char* out, const unsigned char* in, std::int64_t values, unsigned int from, unsigned int to)
{
    for (std::int64_t i = 0; i < values; ++i, in += 2, out += 2) {
        const unsigned w = LoadElement<std::uint16_t>(in);
        const unsigned v = to > from ? w << (to - from) : w >> (from - to);
        StoreElement(out, static_cast<std::uint16_t>(v));
    }
}

void DepthStage(unsigned char* out, const unsigned char* work, unsigned int from, unsigned int to, const Plan& plan)
{
    const std::int64_t values = plan.pixels * plan.reqComps;
    if (to == from)
        std::memcpy(out, work, static_cast<std::size_t>(plan.workSize));
    else if (to == 8)
        WordsToBytes(out, work, values, from);
    else if (from == 8)
        ConvertRowsActive().bytesToWords(out, work, values, to - 8);
    else
        WordsToWords(out, work, values, from, to);
}

}  // namespace

char CBxPicBufAPI::ConvertBpcComp(SBxPicBuf& pic, unsigned int nBpc, unsigned int nComp)
{
    Plan plan;
    if (!MakePlan(pic, nBpc, nComp, plan))
        return 1;

    // The working block holds the picture at its old depth and new count.
    // It is needed only when both stages change something: when one of them
    // only copies, the other one writes straight into the new block or reads
    // straight from the picture, and the bytes are those of the two stages.
    const bool bothStages = nBpc != pic.nBpc && plan.reqComps != plan.comps;
    unsigned char* work = nullptr;
    if (bothStages) {
        work = static_cast<unsigned char*>(HeapAllocBlock(static_cast<std::size_t>(plan.workSize)));
        if (work == nullptr)
            return 1;
    }
    auto* block = static_cast<unsigned char*>(HeapAllocBlock(static_cast<std::size_t>(plan.newSize)));
    if (block == nullptr) {
        if (work != nullptr)
            HeapFreeBlock(work);
        return 1;
    }
    // Every byte of the new block is written below: huge pages where the
    // system gives them, backed in one request.
    AdviseHugePages(block, static_cast<std::size_t>(plan.newSize));
    BackPagesForWriting(block, static_cast<std::size_t>(plan.newSize));

    if (nBpc == pic.nBpc) {
        ComponentStage(block, pic, plan);
    } else if (!bothStages) {
        DepthStage(block, pic.pData, pic.nBpc, nBpc, plan);
    } else {
        AdviseHugePages(work, static_cast<std::size_t>(plan.workSize));
        BackPagesForWriting(work, static_cast<std::size_t>(plan.workSize));
        ComponentStage(work, pic, plan);
        DepthStage(block, work, pic.nBpc, nBpc, plan);
    }

    HeapFreeBlock(pic.pData);
    pic.pData = block;
    pic.nComp = static_cast<int>(plan.reqComps);
    pic.nBpc = nBpc;
    pic.nStride = static_cast<int>(plan.newStride);
    pic.nSize = static_cast<int>(plan.newSize);
    if (work != nullptr)
        HeapFreeBlock(work);
    return 0;
}
