/*
 * Turns option text into numbers, points, sizes, rectangles and colours, or throws UsageError. The
 * composite parsers cut the text with SplitFields, check the number of fields and pass each to
 * ParseInteger or ParseReal, which do the range checks and add the part's name to the message. The
 * number parsers use from_chars and accept a value only if it ends exactly where the text ends.
 * RequireInside is a separate, later step, since it needs the size of a picture.
 */
#include "Values.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace bxpic {

namespace {

// The text of a number without one leading '+', which from_chars refuses.
const char* NumberStart(const std::string& text)
{
    // A '+' before another sign stays in place, so "+5" is read as 5 but "+-5" and "++5" are
    // refused. The result points into text, which must outlive it.
    const char* p = text.c_str();
    if (*p == '+' && p[1] != '-' && p[1] != '+')
        ++p;
    return p;
}

}  // namespace

long long ParseInteger(const std::string& text, const std::string& what, long long lo, long long hi)
{
    const char* first = NumberStart(text);
    const char* last = text.c_str() + text.size();
    long long value = 0;
    const auto result = std::from_chars(first, last, value);
    // Stopping short of the end means trailing characters: "12abc" stops at 'a' and "0x10" at 'x'.
    // Spaces are refused as well, since from_chars skips none.
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != last)
        throw UsageError(what + " expects a whole number, got '" + text + "'");
    // On overflow from_chars still moves past all the digits, so a number of thirty digits passes
    // the test above and gets the range message here.
    if (result.ec == std::errc::result_out_of_range || value < lo || value > hi)
        throw UsageError(what + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                         text);
    return value;
}

double ParseReal(const std::string& text, const std::string& what, double lo, double hi)
{
    const char* first = NumberStart(text);
    const char* last = text.c_str() + text.size();
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns away. A number such as "1e999"
    // leaves value at 0.0, so it goes on to the range message below.
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != last || !std::isfinite(value))
        throw UsageError(what + " expects a number, got '" + text + "'");
    if (result.ec == std::errc::result_out_of_range || !(value >= lo && value <= hi)) {
        char range[96];
        std::snprintf(range, sizeof range, " must be from %g to %g, got ", lo, hi);
        throw UsageError(what + range + text);
    }
    return value;
}

std::vector<std::string> SplitFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        // "1,,2" gives "1", "" and "2", and a trailing separator gives a last empty field. Empty
        // text gives one empty field, so the result always has at least one.
        const std::string::size_type end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

std::vector<int> ParseIntegers(const std::string& text, const std::string& what, std::size_t n)
{
    const std::vector<std::string> fields = SplitFields(text);
    if (fields.size() != n)
        throw UsageError(what + " expects " + std::to_string(n) + " comma-separated whole numbers, got '" + text +
                         "'");
    std::vector<int> values;
    // The limits are those of a 32-bit int, so the cast loses nothing. The lower one is written as
    // a subtraction because 2147483648 does not fit in an int as a literal.
    for (const std::string& field : fields)
        values.push_back(static_cast<int>(ParseInteger(field, what, -2147483647LL - 1, 2147483647LL)));
    return values;
}

CBxSize<int> ParseSize(const std::string& text, const std::string& what)
{
    // Only a lower-case 'x' separates, so "640X480" is one field and is refused.
    const std::vector<std::string> fields = SplitFields(text, 'x');
    if (fields.size() != 2)
        throw UsageError(what + " expects WIDTHxHEIGHT, got '" + text + "'");
    // The limit holds for each side, not for the area: 1000000x1000000 passes here and is refused
    // by Picture::Reset.
    const int w = static_cast<int>(ParseInteger(fields[0], what + " width", 1, 1000000));
    const int h = static_cast<int>(ParseInteger(fields[1], what + " height", 1, 1000000));
    return CBxSize<int>(w, h);
}

void ParsePoint(const std::string& text, const std::string& what, double* x, double* y)
{
    // x is stored before y is parsed, so when y is bad the throw leaves *x already changed.
    const std::vector<std::string> fields = SplitFields(text);
    if (fields.size() != 2)
        throw UsageError(what + " expects X,Y, got '" + text + "'");
    *x = ParseReal(fields[0], what + " x", -1e9, 1e9);
    *y = ParseReal(fields[1], what + " y", -1e9, 1e9);
}

CBxRect<int> ParseRect(const std::string& text, const std::string& what)
{
    // Counted here first so that the message names the four edges; ParseIntegers would only ask
    // for 4 numbers.
    if (SplitFields(text).size() != 4)
        throw UsageError(what + " expects LEFT,TOP,RIGHT,BOTTOM, got '" + text + "'");
    const std::vector<int> v = ParseIntegers(text, what, 4);
    // Equal edges pass, so "10,10,10,20" is a valid rectangle of width 0. Negative edges pass too,
    // as the picture is not known here.
    if (v[2] < v[0] || v[3] < v[1])
        throw UsageError(what + " " + text + " has its right edge left of its left edge or its bottom above its top");
    return CBxRect<int>(v[0], v[1], v[2], v[3]);
}

CBxColor ParseColor(const std::string& text, const std::string& what)
{
    static const struct
    {
        const char* name;
        CBxColor color;
    } kNamed[] = {
        {"black", CBxColor(0, 0, 0)},      {"white", CBxColor(255, 255, 255)}, {"red", CBxColor(255, 0, 0)},
        {"green", CBxColor(0, 255, 0)},    {"blue", CBxColor(0, 0, 255)},      {"yellow", CBxColor(255, 255, 0)},
        {"cyan", CBxColor(0, 255, 255)},   {"magenta", CBxColor(255, 0, 255)}, {"grey", CBxColor(128, 128, 128)},
        {"gray", CBxColor(128, 128, 128)},
    };
    // Names must match exactly: "Red" is not found, goes on as hex digits and fails there.
    for (const auto& named : kNamed)
        if (text == named.name)
            return named.color;
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    unsigned int value = 0;
    const char* last = hex.c_str() + hex.size();
    const auto result = std::from_chars(hex.c_str(), last, value, 16);
    // The length test refuses short forms such as "fff", and the end test refuses six characters
    // that are not all hex digits.
    if (hex.size() != 6 || result.ec != std::errc() || result.ptr != last)
        throw UsageError(what + " expects a colour as #rrggbb or a name such as red, got '" + text + "'");
    // Red is in the top byte: "#ff8000" is 0xff8000 and gives 255, 128 and 0.
    return CBxColor(static_cast<unsigned char>(value >> 16), static_cast<unsigned char>((value >> 8) & 255),
                    static_cast<unsigned char>(value & 255));
}

// Writes the same L,T,R,B form that ParseRect reads, so a rectangle quoted in a message can be
// typed back as an option.
std::string RectText(const CBxRect<int>& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

void RequireInside(const CBxRect<int>& rect, int nWidth, int nHeight, const std::string& what,
                   const std::string& picture)
{
    // Right and bottom are exclusive, so they may equal the size: 0,0,640,480 covers all of a
    // 640x480 picture, and 641 as the right edge is refused. This throws Error, not UsageError,
    // because the text was well formed and only does not suit this picture.
    if (rect.left < 0 || rect.top < 0 || rect.right > nWidth || rect.bottom > nHeight || rect.right < rect.left ||
        rect.bottom < rect.top)
        throw Error(what + " " + RectText(rect) + " reaches outside the " + SizeText(nWidth, nHeight) + " " +
                    picture);
}

}  // namespace bxpic
