# Fails, naming each file and include, when the plugin's folders include
# each other against their one direction: the host boundary (src/host)
# includes none of the others, the settings (src/config) only the host
# boundary, the lifecycle and its logger (src/plugin) the two below it, and
# the screening (src/screening) any of them. A folder's own files include
# each other freely.
# Run as: cmake -DROOT=<source dir> -P CheckPluginFolders.cmake
cmake_minimum_required(VERSION 3.25)

set(folders host config plugin screening)

file(GLOB_RECURSE sources RELATIVE ${ROOT}/src
     ${ROOT}/src/*.cpp ${ROOT}/src/*.h)
if(NOT sources)
  message(FATAL_ERROR "No plugin source under ${ROOT}/src")
endif()

set(found "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]*" folder "${source}")
  list(FIND folders ${folder} rank)
  file(STRINGS ${ROOT}/src/${source} includes
       REGEX "^#[ \t]*include[ \t]*\"[^\"/]+/[^\"]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    list(FIND folders ${target} target_rank)
    if(target_rank GREATER rank)
      string(REGEX MATCH "\"[^\"]*\"" header "${line}")
      list(APPEND found "src/${source} includes ${header}")
    endif()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "An include runs against the plugin's direction "
                      "(screening, then plugin, config, host):\n  ${shown}")
endif()
list(LENGTH sources count)
message(STATUS "The ${count} plugin files include one way")
