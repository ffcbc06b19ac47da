// The colour-space rows of the AVX2 level (ColourAvx2.cpp): exact integer
// forms of the double arithmetic in convert/PlainRows.h, same bytes.
#ifndef BXPICBUF_CONVERT_SIMD_COLOURAVX2_H
#define BXPICBUF_CONVERT_SIMD_COLOURAVX2_H

#include <cstdint>

namespace bxpicbuf {

#if defined(__x86_64__) || defined(_M_X64)
// n pixels of one row; dst may equal src.
void RgbToYuvBytesAvx2(unsigned char* dst, const unsigned char* src, std::int64_t n);
void YuvToRgbBytesAvx2(unsigned char* dst, const unsigned char* src, std::int64_t n);
void RgbToYuvWordsAvx2(unsigned char* dst, const unsigned char* src, std::int64_t n);
void YuvToRgbWordsAvx2(unsigned char* dst, const unsigned char* src, std::int64_t n);
#endif

}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_COLOURAVX2_H
