# Sources of the C interface.
set(BXPICBUF_SOURCES
  CApi.cpp)
