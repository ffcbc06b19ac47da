# Sources of drawing.
set(BXPICBUF_SOURCES
  Lines.cpp
  Rectangles.cpp
  Spline.cpp)
