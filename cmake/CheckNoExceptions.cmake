# Checks that the shared library is built without exception support: it
# imports no personality routine, no unwinder and no throw or catch helper,
# so no exception can start in it or pass through it.
#
#   cmake -DLIB=libbxpicbuf.so -DNM=nm -P CheckNoExceptions.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var IN ITEMS LIB NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckNoExceptions: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB} (${rc})")
endif()
string(REGEX MATCHALL "[^\n ]*(__gxx_personality|_Unwind_|__cxa_throw|__cxa_begin_catch|__cxa_rethrow)[^\n ]*"
       found "${imports}")
if(found)
  list(JOIN found "\n  " list)
  message(FATAL_ERROR "${LIB} imports exception support:\n  ${list}")
endif()
message(STATUS "${LIB}: no exception support imported")
