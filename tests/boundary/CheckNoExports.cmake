# Fails unless the plugin library LIBRARY defines no dynamic symbol of its
# own: the host reaches the plugin only through its entry notifications.
# Run as: cmake -DNM=<nm> -DLIBRARY=<path> -P CheckNoExports.cmake
cmake_minimum_required(VERSION 3.25)

# Symbols the linker itself may define in any shared object.
set(toolchain_symbols _init _fini _edata _end __bss_start)

function(list_symbols out)
  execute_process(
    COMMAND ${NM} -D ${ARGN} --format=posix ${LIBRARY}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" output "${output}")
  string(REPLACE "\n" ";" output "${output}")
  set(names "")
  foreach(line IN LISTS output)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The listing must show the host operations the plugin imports, so an empty
# list of definitions below really means none.
list_symbols(imported --undefined-only)
if(NOT "_Z11GetLogSinksv" IN_LIST imported)
  message(FATAL_ERROR "${LIBRARY} does not import GetLogSinks: not the plugin?")
endif()

list_symbols(defined --defined-only)
list(REMOVE_ITEM defined ${toolchain_symbols} "")
if(defined)
  list(JOIN defined "\n  " shown)
  message(FATAL_ERROR "${LIBRARY} exports symbols of its own:\n  ${shown}")
endif()
message(STATUS "${LIBRARY} exports nothing of its own")
