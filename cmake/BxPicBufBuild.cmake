# How the library's objects are built, shared by the library, the tests and
# the fuzz targets: the instruction sets of the target processor and their
# flags, the flags that exactness depends on, and one object library per
# subsystem and instruction set from the lists in src/<subsystem>/Sources.cmake.

# The instruction sets that have vector rows for the target processor, in the
# order of their level chain (core/CpuFeatures.h).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(BXPICBUF_ISAS SSE2 SSE41 AVX2)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(BXPICBUF_ISAS NEON)
else()
  set(BXPICBUF_ISAS)
endif()

# The compiler options of one instruction set's files. SSE2 and NEON are the
# baselines of their architectures. -mavx2 does not enable FMA, which would
# change double results; -ffp-contract=off keeps a*b+c unfused anyway.
function(bxpicbuf_isa_options isa out)
  set(options)
  if(isa STREQUAL "SSE41")
    set(options -msse4.1)
  elseif(isa STREQUAL "AVX2")
    set(options -mavx2)
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# The bytes of the copy of a source tile that a resampling kernel keeps on
# the caller's stack (resample/TileCopy.h): 40960 by default, less for hosts
# with small thread stacks, 0 for none. Boxes that do not fit are read from
# the source directly: the speed changes, the bytes do not. Defined for every
# target of the project, so that the tests see the library's value.
set(BXPICBUF_TILE_COPY_BYTES 40960 CACHE STRING
    "Bytes of the resampling kernels' tile copy on the stack (0 or 4096..1048576; 0: none)")
if(NOT BXPICBUF_TILE_COPY_BYTES MATCHES "^[0-9]+$" OR
   (NOT BXPICBUF_TILE_COPY_BYTES EQUAL 0 AND
    (BXPICBUF_TILE_COPY_BYTES LESS 4096 OR BXPICBUF_TILE_COPY_BYTES GREATER 1048576)))
  message(FATAL_ERROR "BXPICBUF_TILE_COPY_BYTES must be 0 or 4096 to 1048576, not '${BXPICBUF_TILE_COPY_BYTES}'")
endif()
add_compile_definitions(BXPICBUF_TILE_COPY_BYTES=${BXPICBUF_TILE_COPY_BYTES})

# Stack probes: a frame larger than a page (the resampling kernels' reach
# about 48 KB) touches every page it reserves on the way down, so that a
# thread stack too small for it faults on its guard page instead of jumping
# past it into other memory. GCC and clang take -fstack-clash-protection on
# Linux; Windows probes large frames anyway (__chkstk), and where the
# compiler does not take the flag the build goes on without it. GCC for
# AArch64 assumes a 64 KiB guard unless told otherwise and would leave the
# 48 KB frames unprobed; a thread's guard is one page (4 KiB), which is what
# it is told here.
include(CheckCXXCompilerFlag)
set(BXPICBUF_STACK_OPTIONS)
if(NOT WIN32)
  check_cxx_compiler_flag(-fstack-clash-protection BXPICBUF_HAVE_STACK_CLASH_PROTECTION)
  if(BXPICBUF_HAVE_STACK_CLASH_PROTECTION)
    set(BXPICBUF_STACK_OPTIONS -fstack-clash-protection)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
      list(APPEND BXPICBUF_STACK_OPTIONS --param=stack-clash-protection-guard-size=12)
    endif()
  endif()
endif()

# The options that exact results depend on, the warnings and the stack
# probes, on one target: no contraction of a*b+c into fused operations,
# never fast-math.
function(bxpicbuf_exact target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -Wall -Wextra ${BXPICBUF_STACK_OPTIONS})
endfunction()

# bxpicbuf_add_objects(<prefix> <subsystem> <out-var> [EXTRA_SOURCES files...])
# Object libraries <prefix>_<subsystem> (the plain sources and any extra
# ones) and <prefix>_<subsystem>_<isa> (one per instruction set with
# sources), each with the exactness options and the include folders; the
# names go to <out-var>, the plain one first.
function(bxpicbuf_add_objects prefix sub out)
  cmake_parse_arguments(arg "" "" "EXTRA_SOURCES" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${sub})
  unset(BXPICBUF_SOURCES)
  foreach(isa IN LISTS BXPICBUF_ISAS)
    unset(BXPICBUF_SOURCES_${isa})
  endforeach()
  include(${dir}/Sources.cmake)
  set(targets)
  foreach(isa PLAIN ${BXPICBUF_ISAS})
    if(isa STREQUAL "PLAIN")
      set(name ${prefix}_${sub})
      set(files ${BXPICBUF_SOURCES})
    else()
      string(TOLOWER ${isa} lower)
      set(name ${prefix}_${sub}_${lower})
      set(files ${BXPICBUF_SOURCES_${isa}})
    endif()
    list(TRANSFORM files PREPEND ${dir}/)
    if(isa STREQUAL "PLAIN")
      list(APPEND files ${arg_EXTRA_SOURCES})
    endif()
    if(NOT files)
      continue()
    endif()
    add_library(${name} OBJECT ${files})
    bxpicbuf_exact(${name})
    # Nothing in the library throws, and no exception may leave it: its
    # objects are built without exception support (no unwinding tables or
    # personality routine to import); the tests and tools keep theirs.
    target_compile_options(${name} PRIVATE -fno-exceptions)
    if(NOT isa STREQUAL "PLAIN")
      bxpicbuf_isa_options(${isa} isa_options)
      target_compile_options(${name} PRIVATE ${isa_options})
    endif()
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
    target_compile_definitions(${name} PUBLIC BXPICBUF_BUILDING)
    if(NOT BXPICBUF_SHARED)
      target_compile_definitions(${name} PUBLIC BXPICBUF_STATIC)
    endif()
    set_target_properties(${name} PROPERTIES BXPICBUF_ISA ${isa})
    list(APPEND targets ${name})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# $<TARGET_OBJECTS:...> of every target in a list.
function(bxpicbuf_objects_of out)
  set(objects)
  foreach(t IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${t}>)
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# The command that checks the library's objects for weak symbols shared across
# instruction sets (cmake/CheckIsaIsolation.cmake). Objects built without
# optimisation show every such symbol; optimised ones only those left
# out of line.
function(bxpicbuf_isolation_command out)
  set(args)
  set(groups 0)
  foreach(sub IN LISTS BXPICBUF_SUBSYSTEMS)
    foreach(t IN LISTS BXPICBUF_${sub}_TARGETS)
      get_target_property(isa ${t} BXPICBUF_ISA)
      list(APPEND args -DISA_${groups}=${isa} "-DOBJECTS_${groups}=$<JOIN:$<TARGET_OBJECTS:${t}>,|>")
      math(EXPR groups "${groups} + 1")
    endforeach()
  endforeach()
  # c++filt is the demangler beside the nm of the same binutils.
  string(REGEX REPLACE "nm([^/]*)$" "c++filt\\1" cxxfilt "${CMAKE_NM}")
  set(${out} ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCXXFILT=${cxxfilt} -DGROUPS=${groups} ${args}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckIsaIsolation.cmake PARENT_SCOPE)
endfunction()
