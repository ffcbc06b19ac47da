// The stack that resampling uses: the Gray8 kernels' copy of each tile's
// source box (resample/TileCopy.h) changes where the pixels are read from,
// never their bytes, whether the copy is the build's, smaller, or left out;
// and with BXPICBUF_STACK=small a call that would copy runs on a thread
// stack far smaller than the copy.
#include "FastTestPictures.h"
#include "core/StackUse.h"
#include "resample/TileCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <limits.h>
#include <pthread.h>
#define BXPICBUF_TEST_THREAD_STACKS 1
#endif

using namespace bxpicbuf;
using fasttest::Picture;

namespace {

using Entry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);

struct Method
{
    const char* name;
    Entry run;
    int taps;
    bool fixedPoint;
};

// Every method of the public entry points; each has a Gray8 kernel that
// copies tiles of the source below.
const Method kMethods[] = {
    {"TransformConstantFast", CBxPicBufAPI::TransformConstantFast, 1, true},
    {"TransformBilinearFast", CBxPicBufAPI::TransformBilinearFast, 2, true},
    {"TransformBicubicFast", CBxPicBufAPI::TransformBicubicFast, 4, true},
    {"TransformConstant", CBxPicBufAPI::TransformConstant, 1, false},
    {"TransformBilinear", CBxPicBufAPI::TransformBilinear, 2, false},
    {"TransformBicubic", CBxPicBufAPI::TransformBicubic, 4, false},
};

// Sets the use of copies, their size and the stack mode for one scope, and
// restores the rule, the build's size and the mode before.
class CopyScope
{
public:
    CopyScope(TileCopyUse use, std::int64_t bytes, bool small) : small_(SetSmallStack(small))
    {
        OverrideTileCopy(use);
        OverrideTileCopyBytes(bytes);
    }
    ~CopyScope()
    {
        OverrideTileCopy(TileCopyUse::kByStride);
        OverrideTileCopyBytes(0);
        SetSmallStack(small_);
    }
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;

private:
    bool small_;
};

// A Gray8 source that every method reads through copies by the rule: rows
// 4096 bytes apart, 8 MB in all (the nearest and bilinear fixed-point
// kernels copy from that size on), as a sub-picture that starts inside its
// parent's rows.
struct CopiedSource
{
    Picture parent{4096, 2048, 1, 8};
    SBxPicBuf pic;

    explicit CopiedSource(std::mt19937& rng)
    {
        parent.FillRandom(rng);
        CBxPicBufAPI::Init(pic);
        CBxPicBufAPI::SubPic(pic, parent.pic, CBxRect<int>(517, 0, 517 + 3001, 2048));
    }
};

// The destination, a sub-picture of a larger one whose bytes beside it
// count too: 230 rows, so that every band of 64 rows, the last (38) too, is
// copied.
constexpr int kDstWidth = 311, kDstHeight = 230;

std::vector<unsigned char> Transformed(const Method& m, const SBxPicBuf& src, const CBxPicMap& map)
{
    Picture parent(kDstWidth + 6, kDstHeight + 4, 1, 8);
    parent.Fill(0x5a);
    SBxPicBuf dst;
    CBxPicBufAPI::Init(dst);
    CBxPicBufAPI::SubPic(dst, parent.pic, CBxRect<int>(3, 2, 3 + kDstWidth, 2 + kDstHeight));
    m.run(dst, src, map);
    return parent.Bytes();
}

// Random turns and scales about the middle of the source, so that tiles
// lie inside it, pass its edges and leave it.
std::vector<CBxPicMap> Maps(std::mt19937& rng, int count)
{
    std::vector<CBxPicMap> maps;
    std::uniform_real_distribution<double> angle(-180.0, 180.0), scale(0.45, 2.5), shift(-900.0, 900.0);
    for (int i = 0; i < count; ++i)
        maps.push_back(fasttest::TurnMap(angle(rng), scale(rng), 3001, 2048, kDstWidth, kDstHeight, shift(rng),
                                         shift(rng) / 2));
    maps.push_back(fasttest::TurnMap(30.0, 1.0, 3001, 2048, kDstWidth, kDstHeight));
    maps.push_back(fasttest::TurnMap(-45.0, 1.0, 3001, 2048, kDstWidth, kDstHeight));
    return maps;
}

}  // namespace

// Exactly "small" asks for small frames.
TEST(StackUse, OnlyTheExactValueAsksForSmallFrames)
{
    const struct
    {
        const char* value;
        bool small;
    } cases[] = {{nullptr, false}, {"", false},       {"small", true},  {"Small", false},
                 {"SMALL", false}, {"small ", false}, {"smaller", false}, {"default", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SmallStackFor(c.value), c.small) << (c.value != nullptr ? c.value : "(none)");
}

// The mode in use is the environment's (ctest runs this suite once more with
// BXPICBUF_STACK=small), and the setter changes it for later calls only.
TEST(StackUse, TheEnvironmentSetsTheMode)
{
    const bool fromEnvironment = SmallStackFor(std::getenv("BXPICBUF_STACK"));
    EXPECT_EQ(SmallStack(), fromEnvironment);
    std::mt19937 rng(25);
    CopiedSource src(rng);
    EXPECT_EQ(ReadsThroughCopies(src.pic, 1, 4, true), !fromEnvironment && TileCopy::kBytes > 0);
    EXPECT_EQ(SetSmallStack(!fromEnvironment), fromEnvironment);
    EXPECT_EQ(SmallStack(), !fromEnvironment);
    EXPECT_EQ(ReadsThroughCopies(src.pic, 1, 4, true), fromEnvironment && TileCopy::kBytes > 0);
    EXPECT_EQ(SetSmallStack(fromEnvironment), !fromEnvironment);
    // The rule itself does not depend on the mode.
    EXPECT_TRUE(CopiesTiles(src.pic, 1, 4, true));
}

// Every method, on random maps over a source that the rule copies: the
// bytes of direct reads (copies off, and the small mode) with the build's
// copy, and with copies too small for some or most boxes of a tile (the
// tiles narrowed to them, the boxes that still do not fit read directly).
TEST(StackUse, CopiesOnSmallerOrOffGiveTheSameBytes)
{
    std::mt19937 rng(4025);
    CopiedSource src(rng);
    const std::vector<CBxPicMap> maps = Maps(rng, 6);
    const std::int64_t smaller[] = {16384, 8192, 5000, 4096, 1024};
    for (const Method& m : kMethods) {
        {
            CopyScope scope(TileCopyUse::kByStride, 0, false);
            ASSERT_EQ(ReadsThroughCopies(src.pic, 1, m.taps, m.fixedPoint), TileCopy::kBytes > 0) << m.name;
        }
        for (std::size_t i = 0; i < maps.size(); ++i) {
            std::vector<unsigned char> direct;
            {
                CopyScope scope(TileCopyUse::kNever, 0, false);
                direct = Transformed(m, src.pic, maps[i]);
            }
            const std::string what = std::string(m.name) + ", map " + std::to_string(i);
            {
                CopyScope scope(TileCopyUse::kByStride, 0, false);
                ASSERT_EQ(Transformed(m, src.pic, maps[i]), direct) << what << ", the build's copy";
            }
            {
                CopyScope scope(TileCopyUse::kByStride, 0, true);
                ASSERT_EQ(Transformed(m, src.pic, maps[i]), direct) << what << ", small frames";
            }
            for (const std::int64_t bytes : smaller) {
                CopyScope scope(TileCopyUse::kByStride, bytes, false);
                ASSERT_EQ(Transformed(m, src.pic, maps[i]), direct) << what << ", copies of " << bytes << " bytes";
            }
        }
    }
}

#if defined(BXPICBUF_TEST_THREAD_STACKS)

namespace {

// A thread stack of 32 KiB (64 KiB under the sanitizers, whose frames are
// larger): well below the 48 KB frame of a fixed-point kernel with the copy,
// and above what any call needs without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallStack = 64 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSmallStack = 64 * 1024;
#else
constexpr std::size_t kSmallStack = 32 * 1024;
#endif
#else
constexpr std::size_t kSmallStack = 32 * 1024;
#endif

struct ThreadWork
{
    const SBxPicBuf* src;
    const std::vector<CBxPicMap>* maps;
    std::vector<std::vector<unsigned char>> results;
};

void* RunEveryMethod(void* arg)
{
    ThreadWork& work = *static_cast<ThreadWork*>(arg);
    for (const Method& m : kMethods)
        for (const CBxPicMap& map : *work.maps)
            work.results.push_back(Transformed(m, *work.src, map));
    return nullptr;
}

}  // namespace

// Every method on a source that it would copy, on a thread whose stack
// cannot hold the copy: in the small mode each call passes, with the bytes
// of the default mode on the main thread.
TEST(StackUse, SmallFramesFitASmallThreadStack)
{
    std::mt19937 rng(64);
    CopiedSource src(rng);
    const std::vector<CBxPicMap> maps = Maps(rng, 2);
    std::vector<std::vector<unsigned char>> expected;
    {
        CopyScope scope(TileCopyUse::kByStride, 0, false);
        for (const Method& m : kMethods)
            for (const CBxPicMap& map : maps)
                expected.push_back(Transformed(m, src.pic, map));
    }
    ThreadWork work{&src.pic, &maps, {}};
    work.results.reserve(expected.size());
    {
        CopyScope scope(TileCopyUse::kByStride, 0, true);
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        const std::size_t least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack > least ? kSmallStack : least), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, RunEveryMethod, &work), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        pthread_attr_destroy(&attr);
    }
    ASSERT_EQ(work.results.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(work.results[i], expected[i]) << kMethods[i / maps.size()].name << ", map " << i % maps.size();
}

#endif
