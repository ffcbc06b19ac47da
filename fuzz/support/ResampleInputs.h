// Maps for the resampling targets: any four doubles, Compute with any
// arguments, rotations about the centres, steps whose 16.16 rounding matters.
#ifndef BXPICBUF_RESAMPLEINPUTS_H
#define BXPICBUF_RESAMPLEINPUTS_H

#include "FuzzSupport.h"

#include <utility>

namespace fuzzsupport {

inline CBxPicMap PickMap(FuzzInput& in, int w, int h, int wd, int hd)
{
    CBxPicMap m;
    switch (in.U8() % 5) {
    case 0:  // any four doubles
        m.dX0 = in.AnyDouble(-4, w + 4);
        m.dY0 = in.AnyDouble(-4, h + 4);
        m.dCos = in.AnyDouble(-3, 3);
        m.dSin = in.AnyDouble(-3, 3);
        break;
    case 1:  // Compute with any arguments
        m.Compute(in.AnyDouble(0, wd), in.AnyDouble(0, hd), in.AnyDouble(0, w), in.AnyDouble(0, h),
                  in.AnyDouble(-360, 360), in.AnyDouble(-4, 4));
        break;
    case 2:  // a rotation about the centres
        m.Compute((wd - 1) / 2.0, (hd - 1) / 2.0, w / 2.0, h / 2.0, in.U16() * (360.0 / 65536),
                  0.25 + in.U8() / 32.0);
        break;
    case 3:  // steps close to the ones whose rounding matters in 16.16
        m.dX0 = in.AnyDouble(0, w);
        m.dY0 = in.AnyDouble(0, h);
        m.dCos = 1.0 + static_cast<std::int8_t>(in.U8()) / 65536.0;
        m.dSin = static_cast<std::int8_t>(in.U8()) / 65536.0;
        if (in.Bool())
            std::swap(m.dCos, m.dSin);
        if (in.Bool())
            m.dCos = -m.dCos;
        break;
    default:
        break;  // the identity
    }
    return m;
}

inline bool Moderate(const CBxPicMap& m)
{
    const double v[] = {m.dX0, m.dY0, m.dCos, m.dSin};
    for (double d : v)
        if (!(std::fabs(d) <= 1e5))
            return false;
    return true;
}

}  // namespace fuzzsupport

#endif
