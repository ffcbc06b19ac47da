// The strict parsers for the numbers, sizes, rectangles and colours that the
// options carry. Every parser rejects the whole text unless all of it is one
// value in range, and throws UsageError naming the option and what it
// expected.
#ifndef BXPIC_VALUES_H
#define BXPIC_VALUES_H

#include "Picture.h"

#include <string>
#include <vector>

namespace bxpic {

// Strict number parsing. what names the value in messages ("--angle").
long long ParseInteger(const std::string& text, const std::string& what, long long lo, long long hi);
double ParseReal(const std::string& text, const std::string& what, double lo, double hi);
// "W,H" style lists of exactly n integers, separated by commas.
std::vector<int> ParseIntegers(const std::string& text, const std::string& what, std::size_t n);
// "640x480".
CBxSize<int> ParseSize(const std::string& text, const std::string& what);
// "X,Y" with real coordinates.
void ParsePoint(const std::string& text, const std::string& what, double* x, double* y);
// "L,T,R,B" with right and bottom exclusive; left <= right and top <= bottom.
CBxRect<int> ParseRect(const std::string& text, const std::string& what);
// "#rrggbb", "rrggbb" or one of a few names (black, white, red, green, blue,
// yellow, cyan, magenta, grey).
CBxColor ParseColor(const std::string& text, const std::string& what);

// The comma-separated fields of text (empty fields kept, so that "1,,2" fails).
std::vector<std::string> SplitFields(const std::string& text, char separator = ',');

// Refuses a rectangle that reaches outside a picture of the given size.
void RequireInside(const CBxRect<int>& rect, int nWidth, int nHeight, const std::string& what,
                   const std::string& picture);
std::string RectText(const CBxRect<int>& rect);

}  // namespace bxpic

#endif  // BXPIC_VALUES_H
