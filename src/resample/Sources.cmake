# Sources of geometric resampling: the plain kernels, then the vector rows of
# each instruction set (compiled with that set's flags alone).
set(BXPICBUF_SOURCES
  Bicubic.cpp
  BicubicFast.cpp
  Bilinear.cpp
  ExactSteps.cpp
  BilinearFast.cpp
  Nearest.cpp
  NearestFast.cpp
  PicMap.cpp
  RowSpan.cpp
  Tiles.cpp
  ResampleRows.cpp
  Transform.cpp)
set(BXPICBUF_SOURCES_SSE2
  simd/BilinearSse2.cpp
  simd/ResampleSse2.cpp)
set(BXPICBUF_SOURCES_SSE41
  simd/ResampleSse41.cpp)
set(BXPICBUF_SOURCES_AVX2
  simd/BilinearAvx2.cpp
  simd/BilinearRowPairAvx2.cpp
  simd/NearestAvx2.cpp
  simd/ResampleAvx2.cpp)
