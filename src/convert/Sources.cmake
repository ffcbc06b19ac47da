# Sources of pixel conversion and arithmetic: the entry points and the plain
# rows' dispatch, then the vector rows of each instruction set.
set(BXPICBUF_SOURCES
  ColorSpace.cpp
  DepthConvert.cpp
  Planes.cpp
  Plus.cpp
  simd/ConvertRows.cpp)
set(BXPICBUF_SOURCES_SSE2
  simd/ConvertSse2.cpp)
set(BXPICBUF_SOURCES_SSE41
  simd/ConvertSse41.cpp)
set(BXPICBUF_SOURCES_AVX2
  simd/ColorAvx2.cpp
  simd/ConvertAvx2.cpp
  simd/PlaneRowsAvx2.cpp)
