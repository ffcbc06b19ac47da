// Every instruction-set level of the row kernels against the plain rows,
// byte for byte: the double rules of the transparent copy on rows of any
// length and alignment, any samples (NaN, infinities, subnormals), any
// weight, and rows that overlap each other.
#include "FuzzSupport.h"
#include "buffer/TransparentRows.h"

using namespace fuzzsupport;

namespace {

double Sample(FuzzInput& in)
{
    if (in.U8() % 4 == 0)
        return in.AnyDouble(-300, 300);
    return static_cast<double>(static_cast<std::int16_t>(in.U16())) / 64.0;
}

unsigned long long Bits(double v)
{
    unsigned long long b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const int rule = static_cast<int>(in.Range(0, bxpicbuf::kBlend64RuleCount - 1));
    const std::size_t n = static_cast<std::size_t>(in.U8() % 4 == 0 ? in.Range(0, 1000) : in.Range(0, 40));
    const double f = in.U8() % 2 == 0 ? static_cast<double>(in.Range(-300, 300)) : in.AnyDouble(-300, 300);
    // One block holds both rows: apart, the same row, or overlapping at a shift.
    const unsigned layout = in.U8() % 4;
    const std::size_t dOff = static_cast<std::size_t>(in.Range(0, 3));
    const std::size_t sOff = layout == 0 ? dOff + n + static_cast<std::size_t>(in.Range(0, 3))
                             : layout == 1 ? dOff
                                           : static_cast<std::size_t>(in.Range(0, 2 * static_cast<long long>(n) + 3));
    const std::size_t total = std::max(dOff, sOff) + n;  // the block ends where the later row ends
    std::vector<double> start(total);
    for (double& v : start)
        v = Sample(in);

    // The rows of every level of the chain that this processor has.
    const bxpicbuf::SimdLevel* chain = nullptr;
    const int count = bxpicbuf::LevelChain(&chain);
    const bxpicbuf::Blend64Rows* levels[bxpicbuf::kSimdLevelCount];
    for (int k = 0; k < count; ++k)
        levels[k] = &bxpicbuf::Blend64RowsAt(chain[k]);
    std::vector<double> plain = start;
    const auto bytes = [](std::vector<double>& v, std::size_t at) { return reinterpret_cast<unsigned char*>(v.data() + at); };
    levels[0]->rows[rule](bytes(plain, dOff), bytes(plain, sOff), n, f);
    for (int k = 1; k < count; ++k) {
        std::vector<double> got = start;
        levels[k]->rows[rule](bytes(got, dOff), bytes(got, sOff), n, f);
        // Which NaN a sum of two NaNs yields is not fixed even in the plain
        // rows (the compiler may order the operands of s + d either way), so
        // two NaNs count as equal; every other result must match to the bit.
        for (std::size_t i = 0; i < total; ++i)
            if (std::memcmp(&got[i], &plain[i], sizeof(double)) != 0 &&
                !(std::isnan(got[i]) && std::isnan(plain[i]))) {
                std::fprintf(stderr,
                             "level %s, rule %d, f %.17g, %zu samples, rows at %zu and %zu: sample %zu is %016llx, "
                             "the plain rows give %016llx (d %016llx, s %016llx before)\n",
                             levels[k]->name, rule, f, n, dOff, sOff, i, Bits(got[i]), Bits(plain[i]), Bits(start[i]),
                             Bits(i >= dOff && i - dOff + sOff < total ? start[i - dOff + sOff] : 0.0));
                FUZZ_CHECK(false);
            }
    }
    return 0;
}
