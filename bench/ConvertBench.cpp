// Conversions and arithmetic on 4096 x 4096 pictures: colour space, depth and
// component count, component planes and addition, held against the matching
// OpenCV calls. ConvertBpcComp replaces the picture's block on every call, so
// its OpenCV counterpart converts into a fresh matrix and releases the old
// one within the timed call too.
#include "BenchSupport.h"

#ifdef BXBENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace bxbench {

namespace {

constexpr int kSide = 4096;
const char* const kFamily = "convert";

[[maybe_unused]] const char* FormatName(int comp, int bpc)
{
    return bpc == 64 ? "Gray64" : bpc == 16 ? (comp == 3 ? "Rgb16" : "Gray16") : comp == 3 ? "Rgb8" : "Gray8";
}

#ifdef BXBENCH_OPENCV
// OpenCV's two-picture form: dst = f(src), dst allocated once.
template <class Op>
Reference CvTwo(const char* name, int comp, int bpc, int dstComp, Op op)
{
    return {name, [comp, bpc, dstComp, op] {
                auto s = RandomPic(kSide, kSide, comp, bpc, kSeed);
                auto d = RandomPic(kSide, kSide, dstComp, bpc, kSeed + 1);
                return Job{nullptr, [s, d, op] {
                               cv::Mat dm = AsMat(d->pic);
                               op(AsMat(s->pic), dm);
                           }};
            }};
}
#define BXBENCH_CV(name, comp, bpc, dstComp, body) \
    CvTwo(name, comp, bpc, dstComp, [](const cv::Mat& src, cv::Mat& dst) { body; })

// OpenCV's form of a format change that replaces the picture's block, as
// ConvertBpcComp does: within the timed call the result goes to a fresh
// matrix and the old matrix is released. (OpenCV's own in-place form,
// op(m, m), first copies its source aside, which is more work than that.)
// Both matrices are restored (untimed) before every run.
template <class Op>
Reference CvReplace(const char* name, int comp, int bpc, Op op)
{
    return {name, [comp, bpc, op] {
                auto model = RandomPic(kSide, kSide, comp, bpc, kSeed);
                auto m = std::make_shared<cv::Mat>();
                auto out = std::make_shared<cv::Mat>();
                return Job{[m, out, model] {
                               out->release();
                               *m = AsMat(model->pic).clone();
                           },
                           [m, out, op] {
                               op(*m, *out);
                               m->release();
                           }};
            }};
}
#define BXBENCH_CV_REPLACE(name, comp, bpc, body) \
    CvReplace(name, comp, bpc, [](const cv::Mat& src, cv::Mat& dst) { body; })
#else
#define BXBENCH_CV(name, comp, bpc, dstComp, body) Reference{name, nullptr}
#define BXBENCH_CV_REPLACE(name, comp, bpc, body) Reference{name, nullptr}
#endif

void AddColorSpace(int bpc)
{
    using Convert = char (*)(SBxPicBuf&, SBxPicBuf&);
    const std::string fmt = FormatName(3, bpc);
    const auto ours = [bpc](Convert convert) {
        return [bpc, convert] {
            auto s = RandomPic(kSide, kSide, 3, bpc, kSeed);
            auto d = RandomPic(kSide, kSide, 3, bpc, kSeed + 1);
            return Job{nullptr, [s, d, convert] { convert(d->pic, s->pic); }};
        };
    };
    AddWorkload(kFamily, "RGB->YUV, " + fmt, 0.80, ours(&CBxPicBufAPI::ConvertRGBtoYUV),
                BXBENCH_CV("cv::cvtColor BGR2YCrCb", 3, bpc, 3, cv::cvtColor(src, dst, cv::COLOR_BGR2YCrCb)));
    AddWorkload(kFamily, "YUV->RGB, " + fmt, 0.80, ours(&CBxPicBufAPI::ConvertYUVtoRGB),
                BXBENCH_CV("cv::cvtColor YCrCb2BGR", 3, bpc, 3, cv::cvtColor(src, dst, cv::COLOR_YCrCb2BGR)));
}

// ConvertBpcComp on a picture restored (untimed) before every run.
MakeJob OursBpcComp(int comp, int bpc, unsigned toBpc, unsigned toComp)
{
    return [comp, bpc, toBpc, toComp] {
        auto model = RandomPic(kSide, kSide, comp, bpc, kSeed);
        auto p = std::make_shared<Pic>(kSide, kSide, comp, bpc);
        return Job{[p, model] { Restore(p->pic, model->pic); },
                   [p, toBpc, toComp] { CBxPicBufAPI::ConvertBpcComp(p->pic, toBpc, toComp); }};
    };
}

}  // namespace

void RegisterConvertWorkloads()
{
    WorkloadInfo kBpcComp;
    kBpcComp.goal = "bpccomp";
    AddColorSpace(8);
    AddColorSpace(16);
    AddWorkload(kFamily, "Rgb8->Gray8", 0.7, OursBpcComp(3, 8, 8, 1),
                BXBENCH_CV_REPLACE("cv::cvtColor BGR2GRAY", 3, 8, cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY)),
                kBpcComp);
    AddWorkload(kFamily, "Gray8->Rgb8", 0.7, OursBpcComp(1, 8, 8, 3),
                BXBENCH_CV_REPLACE("cv::cvtColor GRAY2BGR", 1, 8, cv::cvtColor(src, dst, cv::COLOR_GRAY2BGR)),
                kBpcComp);
    AddWorkload(kFamily, "Gray8->Gray16 (16 bits)", 0.7, OursBpcComp(1, 8, 16, 1),
                BXBENCH_CV_REPLACE("Mat::convertTo CV_16U x256", 1, 8, src.convertTo(dst, CV_16U, 256.0)),
                kBpcComp);
    AddWorkload(kFamily, "extract plane 1, Rgb8", 1.0, [] {
        auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 1, 8, kSeed + 1);
        return Job{nullptr, [s, d] { CBxPicBufAPI::ExtractComponent(d->pic, 1, s->pic); }};
    }, BXBENCH_CV("cv::extractChannel", 3, 8, 1, cv::extractChannel(src, dst, 1)));
    // The reference's "source" is the multi-component picture it writes into.
    AddWorkload(kFamily, "insert plane 1, Rgb8", 1.0, [] {
        auto s = RandomPic(kSide, kSide, 1, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
        return Job{nullptr, [s, d] { CBxPicBufAPI::InsertComponent(d->pic, 1, s->pic); }};
    }, BXBENCH_CV("cv::insertChannel", 1, 8, 3, cv::insertChannel(src, dst, 1)));
    // Gray64 is bound by memory (its limit: BufferBench.cpp).
    for (int bpc : {8, 64}) {
        AddWorkload(kFamily, std::string("Plus, ") + FormatName(1, bpc), bpc == 64 ? 1.0 : 0.80, [bpc] {
            auto a = RandomPic(kSide, kSide, 1, bpc, kSeed + 1);
            auto b = RandomPic(kSide, kSide, 1, bpc, kSeed);
            return Job{nullptr, [a, b] { CBxPicBufAPI::Plus(a->pic, b->pic); }};
        }, BXBENCH_CV("cv::add", 1, bpc, 1, cv::add(dst, src, dst)));
    }
}

}  // namespace bxbench
