# Sources of the picture buffers. ProcessHeap.cpp is the heap layer, chosen
# per build (tests and fuzz targets link their own), and is not listed here.
set(BXPICBUF_SOURCES
  FillCopy.cpp
  FreshPages.cpp
  RowMoves.cpp
  Storage.cpp
  TransparentCopy.cpp)
set(BXPICBUF_SOURCES_SSE2
  simd/RowMovesSse2.cpp)
set(BXPICBUF_SOURCES_SSE41)
set(BXPICBUF_SOURCES_AVX2
  simd/RowMovesAvx2.cpp
  simd/TransparentCopyAvx2.cpp)
