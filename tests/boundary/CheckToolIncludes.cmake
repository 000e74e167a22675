# Fails, naming each file and header, when the admin tool reaches past the
# plugin's reading code and small types: when a file under tools/ includes a
# host's file (hosts/), or when one of SOURCES, preprocessed as the build
# compiles it, reads the host boundary src/host/ArkApi.h or any spdlog
# header, directly or through the headers it includes.
# Run as:
#   cmake -DROOT=<source dir> -DCOMPILER=<c++> -DFLAGS=<flag|flag...>
#         -DSOURCES=<file|file...> -P CheckToolIncludes.cmake
# FLAGS and SOURCES are separated by '|'; both may be empty.
cmake_minimum_required(VERSION 3.25)

set(include_of_host "#[ \t]*include[ \t]*\"([^\"]*/)?hosts/[^\"]*\"")

# The files under ROOT/tools that include a file of hosts/.
function(host_includes out)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h)
  if(NOT files)
    message(FATAL_ERROR "No admin tool source under ${ROOT}/tools")
  endif()
  set(found "")
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines REGEX "${include_of_host}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"[^\"]*\"" header "${line}")
      list(APPEND found "${file} includes ${header}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The headers of `kinds` that `source` reads, each once, with the header the
# source itself includes that leads to it. The compiler's -H lists every
# header it reads, one a line, behind as many dots as it is deep.
function(forbidden_reads out source)
  execute_process(
    COMMAND ${COMPILER} ${flags} -E -H -o /dev/null ${source}
    RESULT_VARIABLE result ERROR_VARIABLE tree)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${COMPILER} could not preprocess ${source}:\n${tree}")
  endif()
  string(REPLACE ";" "\\;" tree "${tree}")
  string(REPLACE "\n" ";" tree "${tree}")
  set(found "")
  set(reported "")
  set(first "")
  foreach(line IN LISTS tree)
    if(NOT line MATCHES "^(\\.+) (.*)$")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL ".")
      string(REPLACE "${ROOT}/" "" first "${header}")
    endif()
    if(header MATCHES "(^|/)src/host/ArkApi\\.h$")
      set(kind "src/host/ArkApi.h")
    elseif(header MATCHES "(^|/)spdlog/")
      set(kind "spdlog")
    else()
      continue()
    endif()
    if(NOT "${kind} ${first}" IN_LIST reported)
      list(APPEND reported "${kind} ${first}")
      string(REPLACE "${ROOT}/" "" shown_source "${source}")
      list(APPEND found "${shown_source} reads ${kind} through ${first}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" flags "${FLAGS}")
string(REPLACE "|" ";" sources "${SOURCES}")

host_includes(found)
foreach(source IN LISTS sources)
  forbidden_reads(reads ${source})
  list(APPEND found ${reads})
endforeach()

if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "The admin tool reaches into a host, the host boundary "
                      "or the logging library:\n  ${shown}")
endif()
list(LENGTH sources count)
message(STATUS "No admin tool file includes a host's, and none of ${count} "
               "sources reads src/host/ArkApi.h or spdlog")
