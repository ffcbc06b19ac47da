# Checks the binary surface of bxpicbuf.dll: it exports exactly the entry
# points listed in EXPECTED (demangled, one a line, # starts a comment) and,
# when EXPECTED_MSVC is given, the Microsoft-decorated names in the first
# column of that file, and it imports from system DLLs only, so it runs on a
# bare Windows.
#
#   cmake -DDLL=bxpicbuf.dll -DOBJDUMP=x86_64-w64-mingw32-objdump
#         -DCXXFILT=x86_64-w64-mingw32-c++filt -DEXPECTED=DllExports.txt
#         [-DEXPECTED_MSVC=abi/MsvcExports.txt]
#         -DWORK_DIR=<scratch folder> -P CheckDllExports.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var IN ITEMS DLL OBJDUMP CXXFILT EXPECTED WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckDllExports: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/DllExportNames.cmake)
bxpicbuf_read_dll_exports(${DLL} ${OBJDUMP} names imports)

# Microsoft-decorated names (they start with "?") are compared as they are;
# the GNU names after demangling.
set(msvc_exported "")
set(mangled "")
foreach(name IN LISTS names)
  if(name MATCHES "^\\?")
    list(APPEND msvc_exported "${name}")
  else()
    string(APPEND mangled "${name}\n")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/exports-mangled.txt "${mangled}")
execute_process(COMMAND ${CXXFILT} INPUT_FILE ${WORK_DIR}/exports-mangled.txt
                OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed (${rc})")
endif()
string(REPLACE "\n" ";" exported "${demangled}")
list(FILTER exported EXCLUDE REGEX "^$")
list(APPEND exported ${msvc_exported})
list(SORT exported)

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
if(DEFINED EXPECTED_MSVC)
  file(STRINGS ${EXPECTED_MSVC} msvc_pairs REGEX "^[^#]")
  foreach(pair IN LISTS msvc_pairs)
    string(REGEX REPLACE " .*$" "" msvc_name "${pair}")
    list(APPEND expected "${msvc_name}")
  endforeach()
endif()
list(SORT expected)

set(missing ${expected})
if(exported)
  list(REMOVE_ITEM missing ${exported})
endif()
set(extra ${exported})
if(expected)
  list(REMOVE_ITEM extra ${expected})
endif()
set(failed FALSE)
if(missing)
  list(JOIN missing "\n  " text)
  message(SEND_ERROR "${DLL} does not export:\n  ${text}")
  set(failed TRUE)
endif()
if(extra)
  list(JOIN extra "\n  " text)
  message(SEND_ERROR "${DLL} exports names outside the API (or ${EXPECTED} needs them):\n  ${text}")
  set(failed TRUE)
endif()

foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" name)
  if(NOT name MATCHES "^(kernel32|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(SEND_ERROR "${DLL} imports ${dll}, which is not a system DLL")
    set(failed TRUE)
  endif()
endforeach()
if(NOT imports)
  message(SEND_ERROR "no import table found in ${DLL}")
  set(failed TRUE)
endif()

if(NOT failed)
  list(LENGTH exported n)
  list(JOIN imports ", " text)
  message(STATUS "${DLL}: ${n} entry points exported; imports ${text}")
endif()
