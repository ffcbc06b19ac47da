// A setting of the whole process that the environment gives: read at its
// first use, a constant after that unless a test sets it. The level in use
// (BXPICBUF_SIMD, core/CpuFeatures.cpp) and the stack mode (BXPICBUF_STACK,
// core/StackUse.cpp) are two.
#ifndef BXPICBUF_CORE_PROCESSSETTING_H
#define BXPICBUF_CORE_PROCESSSETTING_H

#include <atomic>

namespace bxpicbuf {

class ProcessSetting
{
public:
    // read() gives the setting from the environment: a value of 0 or more.
    using Reader = int (*)() noexcept;

    explicit constexpr ProcessSetting(Reader read) noexcept : read_(read) {}

    // The setting. The first call reads the environment; first calls that
    // race read the same value and store it once.
    int Get() noexcept
    {
        int value = value_.load(std::memory_order_acquire);
        if (value < 0) {
            int unread = -1;
            value_.compare_exchange_strong(unread, read_(), std::memory_order_acq_rel);
            value = value_.load(std::memory_order_acquire);
        }
        return value;
    }

    // For tests: the setting from now on (the environment is then no longer
    // consulted). Returns the setting in use before.
    int Set(int value) noexcept
    {
        const int before = Get();
        value_.store(value, std::memory_order_release);
        return before;
    }

private:
    Reader read_;
    std::atomic<int> value_{-1};  // -1 until the first call has read the environment
};

}  // namespace bxpicbuf

#endif  // BXPICBUF_CORE_PROCESSSETTING_H
