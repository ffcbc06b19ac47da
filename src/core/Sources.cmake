# Sources of the core: CPU features and the level chain that every
# subsystem's dispatch uses, and the stack mode (BXPICBUF_STACK).
set(BXPICBUF_SOURCES CpuFeatures.cpp StackUse.cpp)
