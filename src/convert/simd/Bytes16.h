// Unaligned 16-byte loads and stores, for the conversion rows of every
// instruction set from SSE2 on. Internal linkage: each file that includes it
// keeps its own copy, compiled for its own instruction set.
#ifndef BXPICBUF_CONVERT_SIMD_BYTES16_H
#define BXPICBUF_CONVERT_SIMD_BYTES16_H

#include <emmintrin.h>

namespace bxpicbuf {
namespace {

// The 16 bytes from p.
inline __m128i Load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_BYTES16_H
