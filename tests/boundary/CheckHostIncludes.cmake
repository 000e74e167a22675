# Fails, naming each file and include, when a host implementation (hosts/)
# or a simulated game server (sim/) includes the plugin's own code: its
# lifecycle (src/plugin), settings (src/config) or screening
# (src/screening). Those programs know the host boundary, src/host, and
# nothing else of the plugin.
#
# One exception: lendwatch-sim (sim/app) reads the planned answers for its
# report with the plugin's own answer reader, and serves them at the Steam
# host the plugin was built to call; both headers are code that calls no
# host operation, which the admin tool includes as well.
# Run as: cmake -DROOT=<source dir> -P CheckHostIncludes.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed_in_sim_app screening/Answer.h screening/ShareCheckUrl.h)
set(include_of_plugin
    "#[ \t]*include[ \t]*\"([^\"]*/)?(plugin|config|screening)/[^\"]*\"")

file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/hosts/*.cpp ${ROOT}/hosts/*.h ${ROOT}/sim/*.cpp ${ROOT}/sim/*.h)
if(NOT sources)
  message(FATAL_ERROR "No host or simulator source under ${ROOT}")
endif()

set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} includes REGEX "${include_of_plugin}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"[^\"]*\"" header "${line}")
    string(REGEX REPLACE "^\"(.*/)?((plugin|config|screening)/[^\"]*)\"$" "\\2"
           header "${header}")
    if(source MATCHES "^sim/app/" AND header IN_LIST allowed_in_sim_app)
      continue()
    endif()
    list(APPEND found "${source} includes ${header}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "A host reaches into the plugin; include only src/host "
                      "there:\n  ${shown}")
endif()
list(LENGTH sources count)
message(STATUS "None of ${count} host and simulator files includes the plugin's own code")
