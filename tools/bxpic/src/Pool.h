// The host's threads: one pool for the whole run of a command. ForEach runs
// a loop body for every index on the pool's threads and the caller's. Calls
// may nest (a file of a batch cuts its own work into bands on the same pool):
// a caller works on its own loop and then waits only for indices that other
// threads are already running, so a nested loop cannot stall the pool.
#ifndef BXPIC_POOL_H
#define BXPIC_POOL_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bxpic {

class Pool
{
public:
    // nThreads threads in all, the caller's included (at least one). When the
    // system grants fewer, the pool runs with those it got.
    explicit Pool(int nThreads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls body(i) once for each i in [0, n) and returns when all calls have
    // returned. The first exception a call throws is rethrown here, after the
    // other calls have finished.
    void ForEach(int n, const std::function<void(int)>& body);

private:
    struct Loop
    {
        const std::function<void(int)>* body;
        int n;
        int next;  // the next index to hand out
        int done;  // indices finished
        std::exception_ptr error;
    };

    void Work();
    // Runs index i of loop and counts it; the lock is held on entry and exit.
    void RunIndex(Loop& loop, int i, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;  // a loop was posted, or the pool stops
    std::condition_variable done_;  // an index finished
    std::vector<Loop*> loops_;      // loops with indices to hand out
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The number of threads a command uses when none is asked for.
int DefaultThreadCount();

}  // namespace bxpic

#endif  // BXPIC_POOL_H
