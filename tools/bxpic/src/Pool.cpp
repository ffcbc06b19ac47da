#include "Pool.h"

#include <algorithm>
#include <system_error>

namespace bxpic {

Pool::Pool(int nThreads)
{
    for (int i = 1; i < nThreads; ++i) {
        try {
            m_workers.emplace_back([this]() { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the work falls to those running
        }
    }
}

Pool::~Pool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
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
        m_done.notify_all();
}

void Pool::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this]() { return m_stop || !m_loops.empty(); });
        if (m_stop)
            return;
        // The newest loop first: it is the one its owner waits on.
        Loop& loop = *m_loops.back();
        const int i = loop.next++;
        if (loop.next >= loop.n)
            m_loops.pop_back();
        RunIndex(loop, i, lock);
    }
}

void Pool::ForEach(int n, const std::function<void(int)>& body)
{
    if (n <= 0)
        return;
    Loop loop{&body, n, 0, 0, nullptr};
    std::unique_lock<std::mutex> lock(m_mutex);
    if (n > 1 && !m_workers.empty()) {
        m_loops.push_back(&loop);
        m_wake.notify_all();
    }
    while (loop.next < loop.n) {
        const int i = loop.next++;
        if (loop.next >= loop.n)
            m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), &loop), m_loops.end());
        RunIndex(loop, i, lock);
    }
    m_done.wait(lock, [&loop]() { return loop.done == loop.n; });
    if (loop.error)
        std::rethrow_exception(loop.error);
}

int DefaultThreadCount()
{
    const unsigned int n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

}  // namespace bxpic
