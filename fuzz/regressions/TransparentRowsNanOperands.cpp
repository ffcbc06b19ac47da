// subsystem: buffer
// Every instruction-set level of the double transparent-copy rows gives the
// plain rows' bytes, also when both samples are NaNs. With d = -NaN and
// s = +NaN the half rule, (s + d) * 0.5, keeps d's NaN in the plain rows
// (as clang 14 orders the addition) but s's NaN in the vector body of the
// AVX2 rows, on rows of 16 samples or more.
#include "buffer/TransparentRows.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

int main()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bxpicbuf::Blend64Level* levels[8];
    const std::size_t count = bxpicbuf::Blend64Levels(levels, 8);
    int failures = 0;
    for (int rule = 0; rule < bxpicbuf::kBlend64RuleCount; ++rule)
        for (std::size_t n : {8, 28, 100}) {
            // The destination row, then the source row, in one block.
            std::vector<double> start(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                start[i] = -nan;
                start[n + i] = nan;
            }
            std::vector<double> plain = start;
            bxpicbuf::Blend64Plain().rows[rule](plain.data(), plain.data() + n, n, 179.0);
            for (std::size_t k = 1; k < count; ++k) {
                std::vector<double> got = start;
                levels[k]->rows[rule](got.data(), got.data() + n, n, 179.0);
                if (std::memcmp(got.data(), plain.data(), n * sizeof(double)) != 0) {
                    std::printf("level %s, rule %d, %zu samples: NaN operands give other bytes than the plain rows\n",
                                levels[k]->name, rule, n);
                    ++failures;
                }
            }
        }
    std::printf("%s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
