// A replacement for the library's heap layer, linked into the unit tests only:
// it forwards to the C allocator, counts live blocks, and can be told to fail.
//
// With the environment variable BXPICBUF_TEST_GUARD set to "after", every
// block is a mapping of its own whose last byte touches a page that no access
// is allowed to, so that reading or writing one byte past a block faults in
// any build; with "before" the block's first byte follows such a page. Other
// values stop the program. The guard needs mmap and is a Linux feature: on
// other systems (Windows, which the cross builds run under Wine) the value is
// ignored and blocks come from the C allocator as without it.
#ifndef BXPICBUF_TESTHEAP_H
#define BXPICBUF_TESTHEAP_H

namespace bxpicbuf::testheap {

// The next `successes` allocations succeed, every later one fails, until
// Reset(). FailAfter(0) makes the very next allocation fail.
void FailAfter(long successes);
// Every allocation succeeds again; counters keep running.
void Reset();
// Blocks obtained and not yet released, counted from the start of the process.
long LiveBlocks();
// Allocation requests seen so far (successful or not).
long Requests();

// Where the no-access page of each block lies (BXPICBUF_TEST_GUARD).
enum class Guard
{
    kOff,
    kAfter,
    kBefore,
};
Guard GuardMode();

// Sets up a clean heap state for one test and checks on exit that the test
// released every block it obtained.
class Scope
{
public:
    Scope();
    ~Scope();
    long Leaked() const;

private:
    long live_;
};

}  // namespace bxpicbuf::testheap

#endif
