// What the running CPU offers beyond the x86-64 baseline (SSE2). Each answer
// is read once, on first use, in a thread-safe way, and never changes.
#ifndef BXPICBUF_CPUFEATURES_H
#define BXPICBUF_CPUFEATURES_H

namespace bxpicbuf {

// AVX2 instructions, with the operating system saving the 256-bit registers.
bool CpuHasAvx2();

}  // namespace bxpicbuf

#endif
