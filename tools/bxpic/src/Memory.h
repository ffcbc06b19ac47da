// The memory budget of a run (--memory SIZE). A picture whose work fits the
// budget is read whole, worked on whole and written, as it always was; a
// larger one streams: its output is computed in tiles from the parts of the
// input each tile needs, read through a cache that the budget bounds. The
// files of a batch start only while the budget has room for them.
#ifndef BXPIC_MEMORY_H
#define BXPIC_MEMORY_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace bxpic {

// 64 MiB: the pixels a run holds at once. With the program and its libraries
// (about 10 MB) a run stays near 70-80 MB on all cores, the footprint of the
// streaming tools bxpic is measured against, while a 10-megapixel RGB photo
// and its result still go through memory whole.
constexpr std::int64_t kDefaultMemory = std::int64_t(64) << 20;

// "64M", "1G", "512K", "1000000" (bytes; K, M, G, T are powers of 1024, in
// either case, with or without a following B or iB). Throws UsageError naming
// the option.
std::int64_t ParseMemory(const std::string& text, const std::string& what);
// "64 MiB", "1.5 GiB", "300 KiB", "12 bytes".
std::string MemoryText(std::int64_t bytes);

// A picture's size and format as the library holds it, for sizes beyond what
// one record can describe.
struct Shape
{
    int width = 0;
    int height = 0;
    int comp = 0;
    unsigned int bpc = 8;

    std::int64_t PixelBytes() const { return static_cast<std::int64_t>(comp) * ((bpc + 7) / 8); }
    std::int64_t RowBytes() const { return width * PixelBytes(); }
    std::int64_t Bytes() const { return RowBytes() * height; }
};

// The budget shared by the files of one run: a file takes its part before it
// starts and gives it back when done; a part larger than the whole budget
// takes the whole of it.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::int64_t total) : total_(total < 1 ? 1 : total) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::int64_t Total() const { return total_; }
    // Waits until bytes (at most the whole budget) are free and takes them;
    // returns what was taken.
    std::int64_t Take(std::int64_t bytes);
    void Give(std::int64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::int64_t total_;
    std::int64_t used_ = 0;
};

// A part of a budget held while it lives.
class BudgetShare
{
public:
    BudgetShare(MemoryBudget& budget, std::int64_t bytes) : budget_(budget), bytes_(budget.Take(bytes)) {}
    ~BudgetShare() { budget_.Give(bytes_); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    std::int64_t Bytes() const { return bytes_; }

private:
    MemoryBudget& budget_;
    std::int64_t bytes_;
};

}  // namespace bxpic

#endif  // BXPIC_MEMORY_H
