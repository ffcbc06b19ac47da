# Sources of the core: CPU features and the level chain that every
# subsystem's dispatch uses.
set(BXPICBUF_SOURCES CpuFeatures.cpp)
