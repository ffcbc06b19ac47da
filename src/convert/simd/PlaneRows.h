// The AVX2 rows that work on whole component planes: addition of grey rows,
// a plane out of or into three-byte pixels, the average of three bytes, a
// grey byte repeated three times and bytes widened to words. Defined in
// PlaneRowsAvx2.cpp (compiled with -mavx2); each does what it can from the
// start of the row and returns how many elements it did, with the bytes of
// its plain loop in convert/PlainRows.h, and may only be called where AVX2
// runs.
#ifndef BXPICBUF_CONVERT_SIMD_PLANEROWS_H
#define BXPICBUF_CONVERT_SIMD_PLANEROWS_H

#include <cstdint>

namespace bxpicbuf {

namespace avx2 {

std::int64_t PlusGray8(unsigned char* a, const unsigned char* b, std::int64_t n);
std::int64_t PlusGray64(unsigned char* a, const unsigned char* b, std::int64_t n);
std::int64_t ExtractRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k);
std::int64_t InsertRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k);
std::int64_t AverageRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n);
std::int64_t RepeatGray8(unsigned char* dst, const unsigned char* src, std::int64_t n);
std::int64_t BytesToWords(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift);

}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_PLANEROWS_H
