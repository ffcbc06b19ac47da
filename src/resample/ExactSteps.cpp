// The out-of-line form of ExactStretchInline (ExactSteps.h).
#include "resample/ExactSteps.h"

namespace bxpicbuf {

ExactStretch ExactStretchOf(double x, double d, std::int64_t most) { return ExactStretchInline(x, d, most); }

}  // namespace bxpicbuf
