// Resampling: a 2048 x 2048 picture turned by 30 degrees about the centres,
// and the same picture enlarged twice about the centres (its middle quarter
// fills the destination), through each kernel, held against cv::warpAffine
// with the same map (WARP_INVERSE_MAP, BORDER_TRANSPARENT). The fixed-point
// kernels aim at half OpenCV's time.
#include "BenchSupport.h"

#ifdef BXBENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace bxbench {

namespace {


const char* const kFamily = "resample";
using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);

struct Scene
{
    const char* what;
    int srcSide;
    int dstSide;
    double angle;
    double scale;
};

const Scene kRotate{"rotate 30", 2048, 2048, 30.0, 1.0};
const Scene kZoom{"zoom x2", 2048, 2048, 0.0, 2.0};

// The map that turns and scales about the centres of both pictures.
CBxPicMap MapOf(const Scene& sc)
{
    const double wd = sc.dstSide, ws = sc.srcSide;
    return CBxPicMap((wd - 1) / 2, (wd - 1) / 2, ws / 2, ws / 2, sc.angle, sc.scale);
}

const char* FormatName(int comp, int bpc) { return bpc == 64 ? "Gray64" : comp == 3 ? "Rgb8" : "Gray8"; }

Reference WarpAffine(const Scene& sc, int comp, int bpc, int interp, const char* interpName)
{
    const std::string name = std::string("cv::warpAffine ") + interpName;
#ifdef BXBENCH_OPENCV
    return {name, [sc, comp, bpc, interp] {
                auto s = RandomPic(sc.srcSide, sc.srcSide, comp, bpc, kSeed);
                auto d = RandomPic(sc.dstSide, sc.dstSide, comp, bpc, kSeed + 1);
                // OpenCV puts pixel centres on whole coordinates, this library at k + 0.5.
                const CBxPicMap m = MapOf(sc);
                const cv::Matx23d affine(m.dCos, -m.dSin, m.dX0 - 0.5, m.dSin, m.dCos, m.dY0 - 0.5);
                return Job{nullptr, [s, d, affine, interp] {
                               cv::Mat dm = AsMat(d->pic);
                               cv::warpAffine(AsMat(s->pic), dm, affine, dm.size(), interp | cv::WARP_INVERSE_MAP,
                                              cv::BORDER_TRANSPARENT);
                           }};
            }};
#else
    (void)sc, (void)comp, (void)bpc, (void)interp;
    return {name, nullptr};
#endif
}

void AddKernel(const Scene& sc, const char* method, bool fast, Kernel kernel, int comp, int bpc, int interp,
               const char* interpName)
{
    const std::string name = std::string(sc.what) + " " + method + (fast ? " fast, " : ", ") + FormatName(comp, bpc);
    AddWorkload(kFamily, name, fast ? 0.5 : 1.0, [sc, kernel, comp, bpc] {
        auto s = RandomPic(sc.srcSide, sc.srcSide, comp, bpc, kSeed);
        auto d = RandomPic(sc.dstSide, sc.dstSide, comp, bpc, kSeed + 1);
        const CBxPicMap m = MapOf(sc);
        return Job{nullptr, [s, d, m, kernel] { kernel(d->pic, s->pic, m); }};
    }, WarpAffine(sc, comp, bpc, interp, interpName));
}

// The double kernels for Gray8, Rgb8 and Gray64, the fixed-point ones for the
// 8-bit formats; a null kernel is not in this build.
void AddMethod(const Scene& sc, const char* method, Kernel plain, Kernel fast, int interp, const char* interpName,
               bool withGray64)
{
    const int formats[3][2] = {{1, 8}, {3, 8}, {1, 64}};
    for (const auto& f : formats) {
        if (f[1] == 64 && !withGray64)
            continue;
        if (plain != nullptr)
            AddKernel(sc, method, false, plain, f[0], f[1], interp, interpName);
        if (fast != nullptr && f[1] == 8)
            AddKernel(sc, method, true, fast, f[0], f[1], interp, interpName);
    }
}


}  // namespace

void RegisterResampleWorkloads()
{
#ifdef BXBENCH_OPENCV
    const int nearest = cv::INTER_NEAREST, linear = cv::INTER_LINEAR, cubic = cv::INTER_CUBIC;
#else
    const int nearest = 0, linear = 1, cubic = 2;
#endif
    Kernel plain[3] = {nullptr, nullptr, nullptr};
    Kernel fast[3] = {nullptr, nullptr, nullptr};
    plain[0] = &CBxPicBufAPI::TransformConstant;
    plain[1] = &CBxPicBufAPI::TransformBilinear;
    plain[2] = &CBxPicBufAPI::TransformBicubic;
    fast[0] = &CBxPicBufAPI::TransformConstantFast;
    fast[1] = &CBxPicBufAPI::TransformBilinearFast;
    fast[2] = &CBxPicBufAPI::TransformBicubicFast;
    AddMethod(kRotate, "nearest", plain[0], fast[0], nearest, "NEAREST", true);
    AddMethod(kRotate, "bilinear", plain[1], fast[1], linear, "LINEAR", true);
    AddMethod(kRotate, "bicubic", plain[2], fast[2], cubic, "CUBIC", true);
    AddMethod(kZoom, "bilinear", plain[1], fast[1], linear, "LINEAR", false);
}

}  // namespace bxbench
