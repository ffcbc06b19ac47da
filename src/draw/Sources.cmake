# Sources of drawing.
set(BXPICBUF_SOURCES
  Lines.cpp
  PatternRows.cpp
  Rectangles.cpp
  Spline.cpp)
set(BXPICBUF_SOURCES_SSE2
  simd/PatternRowsSse2.cpp)
set(BXPICBUF_SOURCES_AVX2
  simd/PatternRowsAvx2.cpp)
