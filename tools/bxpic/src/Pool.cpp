#include "Pool.h"

#include <algorithm>
#include <system_error>

namespace bxpic {

Pool::Pool(int nThreads)
{
    for (int i = 1; i < nThreads; ++i) {
        try {
            workers_.emplace_back([this]() { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the work falls to those running
        }
    }
}

Pool::~Pool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void Pool::RunIndex(Loop& loop, int i, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    std::exception_ptr error;
    try {
        (*loop.body)(i);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !loop.error)
        loop.error = error;
    // The owner may release the loop as soon as the count is complete and the
    // lock is free: nothing touches it after this.
    if (++loop.done == loop.n)
        done_.notify_all();
}

void Pool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this]() { return stop_ || !loops_.empty(); });
        if (stop_)
            return;
        // The newest loop first: it is the one its owner waits on.
        Loop& loop = *loops_.back();
        const int i = loop.next++;
        if (loop.next >= loop.n)
            loops_.pop_back();
        RunIndex(loop, i, lock);
    }
}

void Pool::ForEach(int n, const std::function<void(int)>& body)
{
    if (n <= 0)
        return;
    Loop loop{&body, n, 0, 0, nullptr};
    std::unique_lock<std::mutex> lock(mutex_);
    if (n > 1 && !workers_.empty()) {
        loops_.push_back(&loop);
        wake_.notify_all();
    }
    while (loop.next < loop.n) {
        const int i = loop.next++;
        if (loop.next >= loop.n)
            loops_.erase(std::remove(loops_.begin(), loops_.end(), &loop), loops_.end());
        RunIndex(loop, i, lock);
    }
    done_.wait(lock, [&loop]() { return loop.done == loop.n; });
    if (loop.error)
        std::rethrow_exception(loop.error);
}

int DefaultThreadCount()
{
    const unsigned int n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

}  // namespace bxpic
