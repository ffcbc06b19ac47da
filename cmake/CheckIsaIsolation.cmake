# Fails when an object compiled for one instruction set defines a weak symbol
# (an inline function or a template instance with external linkage) that
# other code may define too: one that an object of another instruction set
# or of the plain code also defines, or one whose name involves nothing of
# the library's instruction-set code (no name in bxpicbuf::avx2, sse2, sse41,
# sse or neon), which a host linking the static library may instantiate as
# well (std::array<signed char, 16>::data() at -O0, say). The linker keeps
# one copy of a weak symbol for all who define it, and baseline callers could
# then run instructions the processor lacks.
#
#   cmake -DNM=<nm> -DCXXFILT=<c++filt> -DGROUPS=<n> -DISA_<i>=<name>
#         -DOBJECTS_<i>=<obj>|<obj>... -P CheckIsaIsolation.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var IN ITEMS NM CXXFILT GROUPS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckIsaIsolation: ${var} is not set")
  endif()
endforeach()

# Symbols defined in one object: weak ones and all, as two lists.
function(defined_symbols object weak_out all_out)
  execute_process(COMMAND ${NM} --defined-only -P ${object} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(weak)
  set(all)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      # Local symbols (lower-case types other than the weak ones) and the
      # compiler's own helpers cannot be picked across objects.
      if(name MATCHES "^(DW\\.ref\\.|__)")
        continue()
      endif()
      if(type MATCHES "^[WVu]$")
        list(APPEND weak ${name})
        list(APPEND all ${name})
      elseif(type MATCHES "^[A-Z]$")
        list(APPEND all ${name})
      endif()
    endif()
  endforeach()
  set(${weak_out} ${weak} PARENT_SCOPE)
  set(${all_out} ${all} PARENT_SCOPE)
endfunction()

math(EXPR last "${GROUPS} - 1")
foreach(i RANGE ${last})
  string(REPLACE "|" ";" objects_${i} "${OBJECTS_${i}}")
  set(weak_${i})
  set(all_${i})
  foreach(object IN LISTS objects_${i})
    defined_symbols(${object} weak all)
    list(APPEND weak_${i} ${weak})
    list(APPEND all_${i} ${all})
  endforeach()
  list(REMOVE_DUPLICATES weak_${i})
  list(REMOVE_DUPLICATES all_${i})
endforeach()

set(failures 0)
foreach(i RANGE ${last})
  if(ISA_${i} STREQUAL "PLAIN" OR NOT weak_${i})
    continue()
  endif()
  # Each name demangled (one a line, in the order given) must name something
  # in the namespace of some instruction set's code.
  list(JOIN weak_${i} "\n" names)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/isolation-weak.txt" "${names}\n")
  execute_process(COMMAND ${CXXFILT} INPUT_FILE "${CMAKE_CURRENT_BINARY_DIR}/isolation-weak.txt"
                  OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed (${rc})")
  endif()
  string(REPLACE ";" "\\;" demangled "${demangled}")
  string(REPLACE "\n" ";" demangled "${demangled}")
  set(k 0)
  foreach(name IN LISTS weak_${i})
    list(GET demangled ${k} readable)
    math(EXPR k "${k} + 1")
    if(NOT readable MATCHES "bxpicbuf::(avx2|sse2|sse41|sse|neon)::")
      message(SEND_ERROR "${readable}: a weak symbol of ${ISA_${i}} code that a host or other code may define too")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  foreach(j RANGE ${last})
    if(j EQUAL i OR ISA_${j} STREQUAL ISA_${i})
      continue()
    endif()
    set(shared ${weak_${i}})
    list(FILTER shared INCLUDE REGEX ".")
    foreach(name IN LISTS shared)
      list(FIND all_${j} ${name} found)
      if(NOT found EQUAL -1)
        message(SEND_ERROR "${name}: a weak symbol of ${ISA_${i}} code, also defined by ${ISA_${j}} code")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} weak symbols that other code may share: give them internal linkage or the "
                      "instruction set's namespace, and use no standard templates in instruction-set code")
endif()
message(STATUS "No weak symbol is shared across instruction sets (${GROUPS} object groups)")
