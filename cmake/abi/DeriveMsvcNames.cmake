# Derives the Microsoft C++ decoration of every entry point from
# HostDeclarations.h: each line of EntryPoints.txt is compiled on its own,
# once for the Microsoft ABI (clang-cl) and once for the GNU ABI (clang++ for
# mingw-w64), and the one library symbol that each object asks for is paired.
# Writes "<Microsoft name> <GNU name>" lines to OUTPUT.
#
#   cmake -DOUTPUT=MsvcExports.txt -DWORK_DIR=/tmp/derive
#         [-DCLANG_CL=clang-cl-14] [-DCLANGXX=clang++-14] [-DNM=llvm-nm-14]
#         [-DCOMPARE=MsvcExports.txt] -P DeriveMsvcNames.cmake
#
# The committed cmake/abi/MsvcExports.txt is this script's output; the
# Windows build's test dll.msvc-names runs it again with COMPARE, which fails
# when the names made now differ from that file.
cmake_minimum_required(VERSION 3.20)

foreach(var IN ITEMS OUTPUT WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DeriveMsvcNames: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED CLANG_CL)
  find_program(CLANG_CL NAMES clang-cl-14 clang-cl REQUIRED)
endif()
if(NOT DEFINED CLANGXX)
  find_program(CLANGXX NAMES clang++-14 clang++ REQUIRED)
endif()
if(NOT DEFINED NM)
  find_program(NM NAMES llvm-nm-14 llvm-nm REQUIRED)
endif()

set(here ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(STRINGS ${here}/EntryPoints.txt calls REGEX "^[^#]")

# The one undefined symbol of object that matches pattern.
function(library_symbol object pattern out)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -u ${object} failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ *U +" "" name "${line}")
    if(name MATCHES "${pattern}")
      list(APPEND found "${name}")
    endif()
  endforeach()
  list(LENGTH found n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "${object}: expected one library symbol, found ${n}: ${found}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(result "")
set(index 0)
foreach(call IN LISTS calls)
  set(kinds struct)
  if(call MATCHES "[(, ]col[,)]")
    list(APPEND kinds class)
  endif()
  foreach(kind IN LISTS kinds)
    math(EXPR index "${index} + 1")
    set(probe ${WORK_DIR}/probe${index}.cpp)
    file(WRITE ${probe}
      "#define BX_COLOR_KIND ${kind}\n#include \"${here}/HostDeclarations.h\"\n"
      "void BxProbe(SBxPicBuf& p, const SBxPicBuf& c, CBxRect<int> r, CBxPoint<int> pt, CBxSize<int> sz,\n"
      "             CBxPicMap& m, const CBxPicMap& cm, const CBxColor& col, double d, int i, unsigned int u,\n"
      "             unsigned char b, EBxInterpolation e, bool f, double* pd, int* pi, const SBxPicWindow& w)\n"
      "{\n    ${call}\n}\n")
    execute_process(COMMAND ${CLANG_CL} --target=x86_64-pc-windows-msvc /nologo /c /GS- /Zl
                            /Fo${WORK_DIR}/probe${index}-msvc.obj /Tp${probe} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CLANG_CL} could not compile ${probe}")
    endif()
    execute_process(COMMAND ${CLANGXX} --target=x86_64-w64-mingw32 -std=c++17 -c
                            -o ${WORK_DIR}/probe${index}-gnu.o ${probe} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CLANGXX} could not compile ${probe}")
    endif()
    library_symbol(${WORK_DIR}/probe${index}-msvc.obj "CBxPic(BufAPI|Map)@@" msvc)
    library_symbol(${WORK_DIR}/probe${index}-gnu.o "^_ZN?K?[0-9]+CBxPic" gnu)
    string(APPEND result "${msvc} ${gnu}\n")
  endforeach()
endforeach()

file(WRITE ${OUTPUT}
  "# Microsoft-decorated name and GNU name of every entry point, made by\n"
  "# DeriveMsvcNames.cmake from HostDeclarations.h and EntryPoints.txt.\n"
  "${result}")
message(STATUS "DeriveMsvcNames: ${index} names written to ${OUTPUT}")
if(DEFINED COMPARE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMPARE} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${COMPARE} is out of date: the declarations give ${OUTPUT}")
  endif()
endif()
