// How much of the calling thread's stack the library may use. By default a
// resampling call may hold a copy of its source tile there (about 50 KB in
// all, resample/TileCopy.h); a host whose threads have small stacks (musl's
// 128 KiB, fibers, coroutines) sets the environment variable
// BXPICBUF_STACK=small, read at the first call, and every call then stays
// within its small frames. The bytes written are the same either way.
#ifndef BXPICBUF_CORE_STACKUSE_H
#define BXPICBUF_CORE_STACKUSE_H

namespace bxpicbuf {

// True when calls keep to small frames: BXPICBUF_STACK=small, or
// SetSmallStack(true).
bool SmallStack() noexcept;

// For tests: sets the mode from now on (thread-safe; the environment is then
// no longer consulted). Returns the mode in use before.
bool SetSmallStack(bool small) noexcept;

// Whether a BXPICBUF_STACK value asks for small frames: exactly "small"
// (case-sensitive); any other value, or none, keeps the default. Exposed for
// tests.
bool SmallStackFor(const char* value) noexcept;

}  // namespace bxpicbuf

#endif
