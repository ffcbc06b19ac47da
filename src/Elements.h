// Element access shared by every subsystem: components of 2, 4 and 8 bytes
// are read and written through memcpy, never through a typed pointer, so that
// a record at any address a host chooses is fine and values are copied bit
// for bit. Internal linkage: files compiled for other instruction sets
// include this too, and each keeps its own copy.
#ifndef BXPICBUF_ELEMENTS_H
#define BXPICBUF_ELEMENTS_H

#include <cstring>

namespace bxpicbuf {
namespace {

template <class T> inline T LoadElement(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> inline void StoreElement(unsigned char* p, T v) { std::memcpy(p, &v, sizeof v); }

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_ELEMENTS_H
