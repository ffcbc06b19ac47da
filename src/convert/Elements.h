// Element access shared by the conversion routines. Components are read and
// written through memcpy so that any alignment of a host-made record is fine
// and values are copied bit for bit. Internal linkage: files compiled for
// other instruction sets include this too, and each keeps its own copy.
#ifndef BXPICBUF_CONVERT_ELEMENTS_H
#define BXPICBUF_CONVERT_ELEMENTS_H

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

#endif  // BXPICBUF_CONVERT_ELEMENTS_H
