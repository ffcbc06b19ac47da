// A replacement for the library's heap layer, linked into the unit tests only:
// it forwards to the C allocator, counts live blocks, and can be told to fail.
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
