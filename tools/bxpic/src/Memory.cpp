/*
 * Converts between size texts and byte counts, and shares one byte budget among threads. Parsing
 * checks the text's form before its range, so a returned value lies between 1 byte and 2^50. The
 * budget is a counter behind a mutex: Take sleeps until its amount fits, and Give lowers the
 * counter and wakes the sleepers.
 */
#include "Memory.h"

#include "Picture.h"

#include <cstdio>

namespace bxpic {

std::int64_t ParseMemory(const std::string& text, const std::string& what)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    std::string unit = text.substr(digits);
    for (char& c : unit)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // "", "B", or K, M, G, T alone or followed by B or IB.
    int shift = unit.empty() || unit == "B" ? 0 : -1;
    const std::string prefixes = "KMGT";
    const std::string::size_type prefix = unit.empty() ? std::string::npos : prefixes.find(unit[0]);
    if (prefix != std::string::npos && (unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "IB"))
        shift = 10 * static_cast<int>(prefix + 1);
    const std::string expected = what + " expects a size such as 64M, 2G or 500000 (bytes), got '" + text + "'";
    // With at most 15 digits, stoll below cannot overflow.
    if (digits == 0 || digits > 15 || shift < 0)
        throw UsageError(expected);
    const std::int64_t value = std::stoll(text.substr(0, digits));
    // The limit is shifted down, so nothing overflows before the check: 2G has shift 30 and limit
    // 2^20.
    if (value < 1 || value > (std::int64_t(1) << (50 - shift)))
        throw UsageError(what + " must be from 1 byte to 1024 TiB, got " + text);
    return value << shift;
}

std::string MemoryText(std::int64_t bytes)
{
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    double v = static_cast<double>(bytes);
    // 1536 bytes gives v = 1.5 and u = 1, so "1.5 KiB".
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    char text[48];
    if (u == 0)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    else if (v == static_cast<double>(static_cast<long long>(v)))
        std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(v), units[u]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", v, units[u]);
    return text;
}

std::int64_t MemoryBudget::Take(std::int64_t bytes)
{
    // Without the cap at total_ the wait could never end.
    const std::int64_t take = bytes < 0 ? 0 : bytes > total_ ? total_ : bytes;
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this, take]() { return used_ + take <= total_; });
    used_ += take;
    return take;
}

// Pass what Take returned, not what was asked for, or used_ drifts.
void MemoryBudget::Give(std::int64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
    }
    // Waiters need different amounts, so waking one might pick one that still does not fit.
    freed_.notify_all();
}

}  // namespace bxpic
