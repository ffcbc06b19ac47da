# Microsoft C++ names for the DLL. On x86-64 a host built with Microsoft's
# compiler passes the entry points' arguments exactly as the GNU-built DLL
# takes them (one calling convention, trivially copyable records), so the
# DLL exports each entry point a second time under its Microsoft decoration,
# as an alias of the same code, and ships an import library in Microsoft's
# format, bxpicbuf.lib, beside the GNU one.
#
# The names come from cmake/abi/MsvcExports.txt, which DeriveMsvcNames.cmake
# makes from the declarations a host writes; the test dll.msvc-names makes it
# again and compares.

# Adds the Microsoft names to target: a generated source in which each name
# is an entry that jumps straight to the code of its GNU name, exported with
# an -export directive. (GNU ld cannot export a plain alias of a symbol of
# another object: its module-definition files read "@" as a decoration and
# garble these names, and it places symbols assigned by a linker script at
# a wrong address in the export table.)
function(bxpicbuf_add_msvc_aliases target)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/abi/MsvcExports.txt pairs REGEX "^[^#]")
  set(code "// Made by cmake/MsvcAliases.cmake from cmake/abi/MsvcExports.txt.\n")
  foreach(pair IN LISTS pairs)
    if(NOT pair MATCHES "^([^ ]+) ([^ ]+)$")
      message(FATAL_ERROR "MsvcExports.txt: bad line '${pair}'")
    endif()
    set(msvc ${CMAKE_MATCH_1})
    set(gnu ${CMAKE_MATCH_2})
    # A Microsoft constructor returns `this`: those names go to the small
    # constructors of PicMap.cpp that do, named after the parameter codes.
    if(gnu MATCHES "^_ZN9CBxPicMapC1E(.+)$")
      set(gnu BxPicMapConstructMsvc_${CMAKE_MATCH_1})
    endif()
    set(q "\\\"")
    string(APPEND code
      "asm(\"\\t.section .text$bxpicbuf_msvc,\\\"x\\\"\\n\\t.p2align 4\\n\"\n"
      "    \"\\t.globl ${q}${msvc}${q}\\n${q}${msvc}${q}:\\n\\tjmp ${gnu}\\n\"\n"
      "    \"\\t.section .drectve\\n\\t.ascii \\\" -export:\\\\${q}${msvc}\\\\${q}\\\"\\n\\t.text\\n\");\n")
  endforeach()
  # Rewritten only when it changes, so that a configure does not rebuild.
  set(source ${PROJECT_BINARY_DIR}/MsvcNames.cpp)
  file(WRITE ${source}.new "${code}")
  configure_file(${source}.new ${source} COPYONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

# Makes lib/bxpicbuf.lib, the Microsoft-format import library of every name
# the built DLL exports, with llvm-dlltool after each link of target.
function(bxpicbuf_add_msvc_import_library target)
  find_program(BXPICBUF_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
  if(NOT BXPICBUF_LLVM_DLLTOOL)
    message(STATUS "llvm-dlltool not found: no Microsoft import library (bxpicbuf.lib) is made")
    return()
  endif()
  set(lib ${PROJECT_BINARY_DIR}/msvc/bxpicbuf.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DDLLTOOL=${BXPICBUF_LLVM_DLLTOOL} -DOUTPUT=${lib}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeMsvcImportLib.cmake
    BYPRODUCTS ${lib} VERBATIM)
  set(BXPICBUF_MSVC_IMPORT_LIB ${lib} PARENT_SCOPE)
endfunction()
