# Checks the binary surface of bxpicbuf.dll: it exports exactly the entry
# points listed in EXPECTED (demangled, one a line, # starts a comment) and
# imports from system DLLs only, so it runs on a bare Windows.
#
#   cmake -DDLL=bxpicbuf.dll -DOBJDUMP=x86_64-w64-mingw32-objdump
#         -DCXXFILT=x86_64-w64-mingw32-c++filt -DEXPECTED=DllExports.txt
#         -DWORK_DIR=<scratch folder> -P CheckDllExports.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var IN ITEMS DLL OBJDUMP CXXFILT EXPECTED WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckDllExports: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${rc})")
endif()
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" dump_lines "${dump}")

# The export name table follows its heading, one "[ ordinal] name" a line,
# up to the first empty line. The DLL names of the import tables are on
# "DLL Name:" lines.
set(in_names FALSE)
set(mangled "")
set(imports "")
foreach(line IN LISTS dump_lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    string(APPEND mangled "${CMAKE_MATCH_1}\n")
  elseif(in_names)
    set(in_names FALSE)
  elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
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
list(SORT exported)

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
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
