// Every entry point called from 16 threads at once on pictures of their own,
// starting together so that the very first calls into the library (where any
// one-time choice of code path would happen) run concurrently. Built under
// ThreadSanitizer, which must report nothing; afterwards each thread's work
// is repeated on the main thread and must give identical results.
#include "BxPicBufAPI.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// With 6 steps, 16 threads make each step the opening one for two or three threads; fewer than 12
// would leave some step with at most one.
constexpr int kThreads = 16;

// Folds results into one 64-bit value. A byte is mixed in by xor and then a multiplication, so the
// order of the Add calls counts as well as their contents.
class Hash
{
public:
    void Add(const void* p, std::size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h_ = (h_ ^ b[i]) * 0x100000001B3ull;
    }
    void Add(const SBxPicBuf& pic)
    {
        // The block's address can differ from run to run, so the copy holds null in its place. The
        // fields are hashed even when there is no block, which makes a refused allocation visible
        // in the result.
        const SBxPicBuf fields{nullptr, pic.nSize, pic.nStride, pic.nWidth, pic.nHeight, pic.nComp, pic.nBpc};
        Add(&fields, sizeof fields);
        if (pic.pData != nullptr && pic.nSize > 0)
            Add(pic.pData, static_cast<std::size_t>(pic.nSize));
    }
    // Hashes the object's bytes as they lie in memory, so T must have no padding and no pointers;
    // otherwise equal values could hash differently.
    template <class T>
    void AddValue(const T& v)
    {
        Add(&v, sizeof v);
    }
    std::uint64_t Value() const { return h_; }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// The caller owns the state and each call moves it on, so threads share no generator and
// successive pictures of a step draw from different parts of the sequence.
std::uint64_t Mix(std::uint64_t& s)
{
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A picture of the given format filled with seeded bytes (finite values for floats).
SBxPicBuf Make(int w, int h, int comp, int bpc, std::uint64_t& seed)
{
    SBxPicBuf p;
    CBxPicBufAPI::Init(p);
    CBxPicBufAPI::ReinitHeap(p, w, h, comp, bpc);
    // A refused block comes back as a record with null pData, which Hash::Add accepts. Otherwise
    // the caller must pass the record to DoneHeap.
    if (p.pData == nullptr)
        return p;
    for (int i = 0; i < p.nSize; ++i)
        p.pData[i] = static_cast<unsigned char>(Mix(seed) >> 56);
    // Random bytes could form NaNs or infinities, so they are overwritten with quarters from 0 to
    // 249.75, which float and double both hold exactly: a draw of 7 gives 1.75.
    if (bpc == 64 || bpc == 32)
        for (int i = 0; i + bpc / 8 <= p.nSize; i += bpc / 8) {
            if (bpc == 64) {
                const double v = static_cast<double>(Mix(seed) % 1000) / 4;
                std::memcpy(p.pData + i, &v, 8);
            } else {
                const float v = static_cast<float>(Mix(seed) % 1000) / 4;
                std::memcpy(p.pData + i, &v, 4);
            }
        }
    return p;
}

// The steps of one thread's work; each uses pictures of its own.
using Step = void (*)(std::uint64_t seed, Hash& out);

void StepStorage(std::uint64_t seed, Hash& out)
{
    SBxPicBuf a = Make(17, 9, 1, 8, seed), b;
    CBxPicBufAPI::Init(b);
    CBxPicBufAPI::ReinitHeap(b, a);
    CBxPicBufAPI::Copy(b, a);
    SBxPicBuf sub;
    CBxPicBufAPI::Init(sub);
    CBxPicBufAPI::SubPic(sub, b, CBxRect<int>(2, 1, 9, 7));
    CBxPicBufAPI::SetConst(sub, CBxRect<int>(0, 0, 3, 3), 7);
    CBxPicBufAPI::Zero(sub, CBxRect<int>(3, 3, 5, 6));
    out.Add(b);
    CBxPicBufAPI::Zero(a);
    CBxPicBufAPI::SetConst(b, 3);
    out.Add(a);
    out.Add(b);
    CBxPicBufAPI::ReinitHeap(b, 5, 5, 3, 16);
    // Only the size is hashed here: nothing in this step writes pixels after the last ReinitHeap,
    // so their values cannot be relied on to repeat.
    out.AddValue(b.nSize);
    CBxPicBufAPI::DoneHeap(a);
    CBxPicBufAPI::DoneHeap(b);
}

void StepCopies(std::uint64_t seed, Hash& out)
{
    SBxPicBuf d = Make(20, 12, 3, 8, seed), s = Make(20, 12, 3, 8, seed);
    CBxPicBufAPI::Copy(d, s, CBxRect<int>(3, 2, 15, 9));
    CBxPicBufAPI::Copy(d, s, CBxRect<int>(0, 0, 20, 12), CBxRect<int>(4, 4, 16, 8));
    CBxPicBufAPI::CopyRect(d, s, CBxPoint<int>(1, 1), CBxPoint<int>(5, 3), CBxSize<int>(10, 6));
    out.Add(d);
    SBxPicBuf g = Make(16, 16, 1, 64, seed), t = Make(16, 16, 1, 64, seed);
    // Copies a region inside one picture. The two 10 by 9 regions start at (2, 3) and (1, 1) and
    // so overlap.
    CBxPicBufAPI::Copy(g, CBxPoint<int>(2, 3), CBxPoint<int>(1, 1), CBxSize<int>(10, 9));
    CBxPicBufAPI::TransparentCopy(g, t, CBxRect<int>(1, 1, 15, 15), 0.3);
    out.Add(g);
    SBxPicBuf b8 = Make(16, 16, 1, 8, seed), c8 = Make(16, 16, 1, 8, seed);
    CBxPicBufAPI::TransparentCopy(b8, c8, CBxRect<int>(0, 0, 16, 16), 0.75);
    out.Add(b8);
    for (SBxPicBuf* p : {&d, &s, &g, &t, &b8, &c8})
        CBxPicBufAPI::DoneHeap(*p);
}

void StepMap(std::uint64_t seed, Hash& out)
{
    CBxPicMap m(3.5, 4.0, 10.25, 7.5, static_cast<double>(Mix(seed) % 360), 1.25);
    double x = 0, y = 0;
    m.MapPointDstToSrc(&x, &y, 7, -3);
    int i = 0, j = 0;
    // The mapped point feeds the way back, so i and j depend on both directions.
    m.MapPointSrcToDst(&i, &j, x, y);
    out.AddValue(m);
    out.AddValue(x);
    out.AddValue(y);
    out.AddValue(i);
    out.AddValue(j);
}

void StepResample(std::uint64_t seed, Hash& out)
{
    using Entry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
    const Entry entries[] = {CBxPicBufAPI::TransformConstant, CBxPicBufAPI::TransformConstantFast,
                             CBxPicBufAPI::TransformBilinear, CBxPicBufAPI::TransformBilinearFast,
                             CBxPicBufAPI::TransformBicubic,  CBxPicBufAPI::TransformBicubicFast};
    const int formats[][2] = {{1, 8}, {3, 8}, {1, 64}};
    const CBxPicMap map(15.5, 11.5, 16.0, 12.0, static_cast<double>(Mix(seed) % 360), 0.9);
    for (const auto& f : formats) {
        SBxPicBuf s = Make(32, 24, f[0], f[1], seed);
        for (Entry e : entries) {
            // A new destination for each call keeps one entry's output from showing through in the
            // next one's hash.
            SBxPicBuf d = Make(31, 23, f[0], f[1], seed);
            e(d, s, map);
            out.Add(d);
            CBxPicBufAPI::DoneHeap(d);
        }
        for (int kind = 0; kind < 3; ++kind)
            for (bool fast : {false, true}) {
                SBxPicBuf d = Make(31, 23, f[0], f[1], seed);
                CBxPicBufAPI::Transform(d, CBxRect<int>(3, 2, 25, 20), s, map, static_cast<EBxInterpolation>(kind), fast);
                CBxPicBufAPI::Transform(d, CBxRect<int>(0, 0, 31, 23), CBxRect<int>(5, 5, 20, 15), s, map,
                                        static_cast<EBxInterpolation>(kind), fast);
                out.Add(d);
                CBxPicBufAPI::DoneHeap(d);
            }
        CBxPicBufAPI::DoneHeap(s);
    }
}

void StepDraw(std::uint64_t seed, Hash& out)
{
    SBxPicBuf rgb = Make(40, 30, 3, 8, seed), gray = Make(40, 30, 1, 8, seed);
    const CBxColor c(static_cast<unsigned char>(Mix(seed)), 20, 200), e(1, 2, 3);
    CBxPicBufAPI::FillRect(rgb, CBxRect<int>(-5, 3, 12, 40), c);
    CBxPicBufAPI::DrawRectBorder(rgb, CBxRect<int>(10, 10, 20, 15), 2, e);
    CBxPicBufAPI::DrawRectPoint(rgb, 30, 20, 3, 1, c, e);
    CBxPicBufAPI::DrawLine(rgb, -100, 5, 2000000000, 29, 3, c);
    CBxPicBufAPI::DrawLine(gray, 0, 0, 39, 29, c);
    // Spans 4294967295 columns, more than an int holds. The start is written as a subtraction
    // because 2147483648 does not fit an int.
    CBxPicBufAPI::DrawLine(gray, -2147483647 - 1, 17, 2147483647, 3, e);
    CBxPicBufAPI::DrawSplineSegment(gray, CBxPoint<int>(0, 0), CBxPoint<int>(10, 10), CBxPoint<int>(20, 10),
                                    CBxPoint<int>(30, 0), c);
    out.Add(rgb);
    out.Add(gray);
    CBxPicBufAPI::DoneHeap(rgb);
    CBxPicBufAPI::DoneHeap(gray);
}

void StepConvert(std::uint64_t seed, Hash& out)
{
    SBxPicBuf a = Make(13, 7, 1, 8, seed), b = Make(13, 7, 1, 8, seed);
    CBxPicBufAPI::Plus(a, b);
    out.Add(a);
    SBxPicBuf g = Make(13, 7, 1, 64, seed), h = Make(13, 7, 1, 64, seed);
    CBxPicBufAPI::Plus(g, h);
    out.Add(g);
    SBxPicBuf rgb = Make(13, 7, 3, 8, seed), yuv = Make(13, 7, 3, 8, seed);
    // Return values are hashed with the pictures, so a call that succeeds in one run and fails in
    // the other is noticed even if it leaves the pixels alone.
    out.AddValue(CBxPicBufAPI::ConvertRGBtoYUV(yuv, rgb));
    out.AddValue(CBxPicBufAPI::ConvertYUVtoRGB(rgb, yuv));
    out.Add(rgb);
    out.Add(yuv);
    out.AddValue(CBxPicBufAPI::ExtractComponent(a, 2, rgb));
    out.AddValue(CBxPicBufAPI::InsertComponent(yuv, 0, a));
    out.Add(a);
    out.Add(yuv);
    out.AddValue(CBxPicBufAPI::ConvertBpcComp(rgb, 12, 3));
    out.AddValue(CBxPicBufAPI::ConvertBpcComp(rgb, 8, 1));
    out.AddValue(CBxPicBufAPI::ConvertBpcComp(rgb, 16, 3));
    out.Add(rgb);
    for (SBxPicBuf* p : {&a, &b, &g, &h, &rgb, &yuv})
        CBxPicBufAPI::DoneHeap(*p);
}

// The position here is the step number used for the seed, the results and the failure message.
const Step kSteps[] = {StepStorage, StepCopies, StepMap, StepResample, StepDraw, StepConvert};
constexpr int kStepCount = sizeof kSteps / sizeof kSteps[0];

// Thread t runs the steps starting at step t, so that every entry point's
// first call comes from several threads at once.
void Work(int t, std::vector<std::uint64_t>& results)
{
    results.assign(kStepCount, 0);
    for (int n = 0; n < kStepCount; ++n) {
        const int step = (t + n) % kStepCount;
        Hash h;
        // The seed depends on the thread and the step, not on the position n, and the result is
        // stored by step. Thread 4 runs 4, 5, 0, 1, 2, 3, yet the seeds and result slots owe
        // nothing to that order.
        kSteps[step](0x1234567ull * (t + 1) + static_cast<std::uint64_t>(step), h);
        results[step] = h.Value();
    }
}

}  // namespace

int main()
{
    // Sized before the threads start and not resized while they run, so each can write its own
    // element without a lock.
    std::vector<std::vector<std::uint64_t>> concurrent(kThreads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Threads report and then wait; main opens the gate once all 16 have arrived, so
            // thread start-up time does not spread out the first library calls.
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            Work(t, concurrent[t]);
        });
    while (ready.load() != kThreads)
        std::this_thread::yield();
    go.store(true);
    // Joining orders the threads' writes before the reads below.
    for (std::thread& th : threads)
        th.join();

    int failures = 0;
    for (int t = 0; t < kThreads; ++t) {
        std::vector<std::uint64_t> serial;
        // The same t gives the same seeds and step order. No expected hashes are stored, so a
        // step's work may change as long as it stays deterministic.
        Work(t, serial);
        for (int s = 0; s < kStepCount; ++s)
            if (serial[s] != concurrent[t][s]) {
                std::printf("thread %d, step %d: concurrent result differs from the single-threaded one\n", t, s);
                ++failures;
            }
    }
    std::printf("%d threads x %d steps: %s\n", kThreads, kStepCount, failures == 0 ? "identical" : "DIFFERENT");
    return failures == 0 ? 0 : 1;
}
