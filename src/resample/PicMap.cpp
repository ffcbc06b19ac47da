// CBxPicMap: building a similarity map and mapping single points through it.
#include "BxPicBufAPI.h"
#include "resample/ResampleCommon.h"

#include <cmath>
#include <new>

namespace {
constexpr double kPi = 3.141592653589793;
}

CBxPicMap::CBxPicMap() : dX0(0.5), dY0(0.5), dCos(1.0), dSin(0.0) {}

CBxPicMap::CBxPicMap(double dDstX, double dDstY, double dSrcX, double dSrcY, double dAngle, double dScale)
{
    Compute(dDstX, dDstY, dSrcX, dSrcY, dAngle, dScale);
}

void CBxPicMap::Compute(double dDstX, double dDstY, double dSrcX, double dSrcY, double dAngle, double dScale)
{
    const double r = dAngle / 180.0 * kPi;
    dCos = std::cos(r) / dScale;
    dSin = std::sin(r) / dScale;
    dX0 = dSrcX - (dCos * dDstX - dSin * dDstY);
    dY0 = dSrcY - (dSin * dDstX + dCos * dDstY);
}

void CBxPicMap::MapPointDstToSrc(double* pdSrcX, double* pdSrcY, int nDstX, int nDstY) const
{
    const double i = static_cast<double>(nDstX);
    const double j = static_cast<double>(nDstY);
    if (pdSrcX)
        *pdSrcX = (i * dCos + dX0) - j * dSin;
    if (pdSrcY)
        *pdSrcY = (j * dCos + dY0) + i * dSin;
}

void CBxPicMap::MapPointSrcToDst(int* pnDstX, int* pnDstY, double dSrcX, double dSrcY) const
{
    const double d = dCos * dCos + dSin * dSin;
    const double u = dSrcX - dX0;
    const double v = dSrcY - dY0;
    // A degenerate map or a far point gives a NaN or huge quotient: the
    // conversion then yields 0 or the nearest end of the int range.
    if (pnDstX)
        *pnDstX = bxpicbuf::TruncToIntSaturated((v * dSin + u * dCos) / d + 0.5);
    if (pnDstY)
        *pnDstY = bxpicbuf::TruncToIntSaturated((v * dCos - u * dSin) / d + 0.5);
}

#if defined(_WIN32)
// Hosts built with Microsoft's compiler expect a constructor to hand `this`
// back in rax, and may use it; the GNU constructors return nothing. The
// DLL's Microsoft-decorated constructor names lead here instead (see
// cmake/MsvcAliases.cmake). Same registers in, `this` out.
extern "C" CBxPicMap* BxPicMapConstructMsvc_v(CBxPicMap* self)
{
    return new (self) CBxPicMap();
}

extern "C" CBxPicMap* BxPicMapConstructMsvc_dddddd(CBxPicMap* self, double dDstX, double dDstY, double dSrcX,
                                                     double dSrcY, double dAngle, double dScale)
{
    return new (self) CBxPicMap(dDstX, dDstY, dSrcX, dSrcY, dAngle, dScale);
}
#endif
