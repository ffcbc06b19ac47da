// AVX2 rows of the double transparent copy: four samples per instruction, the
// operations of each rule in the same order as the plain rows, so every
// sample gets the same bits. Compiled with AVX2 enabled (and no FMA); run only
// on CPUs that have it.
#include "Elements.h"
#include "buffer/TransparentRows.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace avx2 {

namespace {

struct Quarter
{
    static double One(double d, double s, double f) { return BlendQuarter(d, s, f); }
    static __m256d Four(__m256d d, __m256d s, __m256d)
    {
        return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(d, s), _mm256_set1_pd(0.25)), s);
    }
};

struct Half
{
    static double One(double d, double s, double f) { return BlendHalf(d, s, f); }
    static __m256d Four(__m256d d, __m256d s, __m256d)
    {
        return _mm256_mul_pd(_mm256_add_pd(s, d), _mm256_set1_pd(0.5));
    }
};

struct ThreeQuarters
{
    static double One(double d, double s, double f) { return BlendThreeQuarters(d, s, f); }
    static __m256d Four(__m256d d, __m256d s, __m256d)
    {
        return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(s, d), _mm256_set1_pd(0.25)), d);
    }
};

struct Weighted
{
    static double One(double d, double s, double f) { return BlendWeighted(d, s, f); }
    static __m256d Four(__m256d d, __m256d s, __m256d f)
    {
        return _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(s, d), f), _mm256_set1_pd(0.00390625)), d);
    }
};

// Rows that share samples other than exactly depend on the left-to-right
// order of the plain rows; they take the one-sample loop.
bool OverlapsOtherThanExactly(const unsigned char* d, const unsigned char* s, std::size_t n)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(d);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(s);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(n) * sizeof(double);
    return a != b && a < b + bytes && b < a + bytes;
}

// How far ahead of the rows the loop asks for cache lines, in bytes. The
// rules take several dependent operations a sample, so the processor's
// window reaches fewer lines ahead than in a plain sum over the same bytes
// (Plus), and the rows trail it; one hint per line of each row, six lines
// ahead, closes most of that gap (on long rows, two hints a step of two
// lines 512 bytes ahead ran slower, and distances of 1 KiB and more slower
// still: the hints then crowd out the loads).
constexpr std::uintptr_t kPrefetchAhead = 384;

// A hint for the cache line `ahead` bytes after p, which may lie past the
// row: the address is formed as an integer, and a prefetch never faults.
inline void Prefetch(const unsigned char* p, std::uintptr_t ahead)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead), _MM_HINT_T0);
}

template <class Rule> inline void One(unsigned char* d, const unsigned char* s, double f)
{
    StoreElement<double>(d, Rule::One(LoadElement<double>(d), LoadElement<double>(s), f));
}

inline __m256d Load4(const unsigned char* p) { return _mm256_loadu_pd(reinterpret_cast<const double*>(p)); }

template <class Rule> inline void Four(unsigned char* d, const unsigned char* s, __m256d f)
{
    _mm256_storeu_pd(reinterpret_cast<double*>(d), Rule::Four(Load4(d), Load4(s), f));
}

template <class Rule> void Row(unsigned char* d, const unsigned char* s, std::size_t n, double f)
{
    std::size_t x = 0;
    if (!OverlapsOtherThanExactly(d, s, n)) {
        // Up to the destination's first 32-byte boundary one by one, so that
        // the wide loads and stores of the destination stay in one cache line
        // (a destination off the 8-byte grid never reaches one: it starts
        // wide at once).
        if ((reinterpret_cast<std::uintptr_t>(d) & 7) == 0) {
            while (x < n && (reinterpret_cast<std::uintptr_t>(d + 8 * x) & 31) != 0) {
                One<Rule>(d + 8 * x, s + 8 * x, f);
                ++x;
            }
        }
        const __m256d vf = _mm256_set1_pd(f);
        for (; n - x >= 8; x += 8) {
            unsigned char* const dx = d + 8 * x;
            const unsigned char* const sx = s + 8 * x;
            Prefetch(dx, kPrefetchAhead);
            Prefetch(sx, kPrefetchAhead);
            const __m256d d0 = Load4(dx), d1 = Load4(dx + 32);
            const __m256d s0 = Load4(sx), s1 = Load4(sx + 32);
            _mm256_storeu_pd(reinterpret_cast<double*>(dx), Rule::Four(d0, s0, vf));
            _mm256_storeu_pd(reinterpret_cast<double*>(dx + 32), Rule::Four(d1, s1, vf));
        }
        for (; n - x >= 4; x += 4)
            Four<Rule>(d + 8 * x, s + 8 * x, vf);
    }
    for (; x < n; ++x)
        One<Rule>(d + 8 * x, s + 8 * x, f);
}

const Blend64Rows kRows{"avx2", {&Row<Quarter>, &Row<Half>, &Row<ThreeQuarters>, &Row<Weighted>}};

}  // namespace

const Blend64Rows* OwnRows(Isa, RowsOf<Blend64Rows>) noexcept { return &kRows; }

}  // namespace avx2
}  // namespace bxpicbuf

#else

namespace bxpicbuf {

const Blend64Rows* avx2::OwnRows(Isa, RowsOf<Blend64Rows>) noexcept { return nullptr; }

}  // namespace bxpicbuf

#endif
