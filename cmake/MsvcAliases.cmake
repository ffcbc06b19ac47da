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

# Adds the aliases to target. A linker script fragment defines each
# Microsoft name at the address of its GNU entry point, and a generated
# source exports it with an -export directive. (GNU ld's module-definition
# files read "@" as a decoration and would garble these names.)
function(bxpicbuf_add_msvc_aliases target)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/abi/MsvcExports.txt pairs REGEX "^[^#]")
  set(script "/* Made by cmake/MsvcAliases.cmake from cmake/abi/MsvcExports.txt. */\n")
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
    string(APPEND script "\"${msvc}\" = ${gnu};\n")
    string(APPEND code "asm(\"\\t.section .drectve\\n\\t.ascii \\\" -export:\\\\\\\"${msvc}\\\\\\\"\\\"\\n\\t.text\\n\");\n")
  endforeach()
  # Both are rewritten only when they change, so that a configure does not relink.
  set(base ${PROJECT_BINARY_DIR}/MsvcNames)
  file(WRITE ${base}.ld.new "${script}")
  configure_file(${base}.ld.new ${base}.ld COPYONLY)
  file(WRITE ${base}.cpp.new "${code}")
  configure_file(${base}.cpp.new ${base}.cpp COPYONLY)
  target_sources(${target} PRIVATE ${base}.cpp)
  target_link_options(${target} PRIVATE ${base}.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${base}.ld)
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
