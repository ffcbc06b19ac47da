// The AVX2 rows that work on whole component planes: addition of grey rows,
// a plane out of or into three-byte pixels, the average of three bytes, a
// grey byte repeated three times and bytes widened to words. Defined in
// PlaneRowsAvx2.cpp (compiled with -mavx2); each gives the bytes of its plain
// loop in convert/PlainRows.h and may only be called where AVX2 runs.
#ifndef BXPICBUF_CONVERT_SIMD_PLANEROWS_H
#define BXPICBUF_CONVERT_SIMD_PLANEROWS_H

#include <cstdint>

namespace bxpicbuf {

namespace avx2 {

void PlusGray8(unsigned char* a, const unsigned char* b, std::int64_t n);
void PlusGray64(unsigned char* a, const unsigned char* b, std::int64_t n);
void ExtractRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k);
void InsertRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k);
void AverageRgb8(unsigned char* dst, const unsigned char* src, std::int64_t n);
void RepeatGray8(unsigned char* dst, const unsigned char* src, std::int64_t n);
void BytesToWords(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift);

}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_PLANEROWS_H
