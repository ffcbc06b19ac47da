// The command line of one subcommand: positional file names and options
// (--name VALUE, --name=VALUE, or a flag), and the strict parsers for the
// numbers, sizes, rectangles and colours that the options carry. Every parser
// rejects the whole text unless all of it is one value in range, and throws
// UsageError naming the option and what it expected.
#ifndef BXPIC_ARGS_H
#define BXPIC_ARGS_H

#include "Picture.h"

#include <map>
#include <string>
#include <vector>

namespace bxpic {

struct OptionDef
{
    std::string name;     // without the leading dashes
    bool takesValue;      // false: a flag
    bool repeatable;      // may appear several times
};

class Args
{
public:
    // Parses argv (the words after the subcommand's name). nFiles positional
    // names are required. "--help" sets Help().
    Args(const std::string& command, const std::vector<std::string>& words, const std::vector<OptionDef>& defs,
         int nFiles);

    bool Help() const { return m_help; }
    const std::string& File(int i) const { return m_files.at(static_cast<std::size_t>(i)); }
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    bool Flag(const std::string& name) const { return Has(name); }
    // The single value of a non-repeatable option, or fallback.
    std::string Value(const std::string& name, const std::string& fallback = std::string()) const;
    // Options in the order given, for the repeatable drawing options.
    const std::vector<std::pair<std::string, std::string>>& Ordered() const { return m_ordered; }

private:
    bool m_help = false;
    std::vector<std::string> m_files;
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::pair<std::string, std::string>> m_ordered;
};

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

#endif  // BXPIC_ARGS_H
