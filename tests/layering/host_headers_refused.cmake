# Compiles a file that includes one header of platform/host, for each of
# them, with the include directories and definitions of a program library;
# every compile must stop at the header's guard.
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
string(REPLACE "|" ";" DEFINITIONS "${DEFINITIONS}")
set(flags -std=c++20 -fsyntax-only -Wfatal-errors)
foreach(directory IN LISTS INCLUDES)
  list(APPEND flags "-I${directory}")
endforeach()
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND flags "-D${definition}")
endforeach()

file(GLOB headers RELATIVE ${HOST_HEADERS} ${HOST_HEADERS}/*.h)
if(NOT headers)
  message(FATAL_ERROR "no host headers in ${HOST_HEADERS}")
endif()
foreach(header IN LISTS headers)
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/host_header_probe.cpp")
  file(WRITE ${probe} "#include \"platform/host/${header}\"\n")
  execute_process(
    COMMAND ${COMPILER} ${flags} ${probe}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "platform/host/${header} builds without the host face")
  endif()
  # The header's own guard stops it, not one of a header it includes.
  string(REPLACE "." "\\." pattern "${header}")
  if(NOT output MATCHES "host/${pattern}:[0-9]+:[0-9:]* *(fatal )?error: #error \"platform/host is the Linux host face")
    message(FATAL_ERROR "platform/host/${header} fails for another reason:\n${output}")
  endif()
endforeach()
list(LENGTH headers count)
message(STATUS "${count} host headers refused")
