// The colour-space rows of the AVX2 level (ColorAvx2.cpp): exact integer
// and float forms of the double arithmetic in convert/PlainRows.h, same bytes.
#ifndef BXPICBUF_CONVERT_SIMD_COLORAVX2_H
#define BXPICBUF_CONVERT_SIMD_COLORAVX2_H

#include <cstdint>

namespace bxpicbuf {
namespace avx2 {

// The float step of the word rows' quotients by 1000, one lane's worth: for
// 0 <= m < 2^23 the truncated single-precision product gives floor(m / 125)
// (the tests check every such m; the lanes do the same operations).
// (Internal linkage: the tests and the AVX2 rows each keep their own copy.)
constexpr float kReciprocal125 = 1.0f / 125.0f;
namespace {
inline std::int32_t QuotientBy125(std::int32_t m)
{
    return static_cast<std::int32_t>(static_cast<float>(m) * kReciprocal125);
}
}  // namespace

// The first pixels of a row of n, as many as whole blocks hold (returned);
// dst may equal src.
std::int64_t RgbToYuvBytes(unsigned char* dst, const unsigned char* src, std::int64_t n);
std::int64_t YuvToRgbBytes(unsigned char* dst, const unsigned char* src, std::int64_t n);
std::int64_t RgbToYuvWords(unsigned char* dst, const unsigned char* src, std::int64_t n);
std::int64_t YuvToRgbWords(unsigned char* dst, const unsigned char* src, std::int64_t n);

}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_COLORAVX2_H
