# bxpicbuf_read_dll_exports(DLL OBJDUMP NAMES_VAR IMPORTS_VAR): the names a
# DLL exports (as stored, one list item each) and the DLLs it imports from,
# read from `objdump -p`.
function(bxpicbuf_read_dll_exports dll objdump names_var imports_var)
  execute_process(COMMAND ${objdump} -p ${dll} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${objdump} -p ${dll} failed (${rc})")
  endif()
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump_lines "${dump}")
  # The export name table follows its heading, one "[ ordinal] name" a line,
  # up to the first empty line. The DLL names of the import tables are on
  # "DLL Name:" lines.
  set(in_names FALSE)
  set(names "")
  set(imports "")
  foreach(line IN LISTS dump_lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(in_names)
      set(in_names FALSE)
    elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
      list(APPEND imports "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()
