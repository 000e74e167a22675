# Fails, naming each object and symbol, when an object compiled from the
# lifecycle (src/plugin) or the settings (src/config) needs a symbol that an
# object of the screening (src/screening) defines: the screening attaches
# itself to the detour, so the plugin links without it. Each object is
# placed by the source folder in its path.
# Run as: cmake -DNM=<nm> -DCXXFILT=<c++filt> -DOBJECTS=<object|object|...>
#         -P CheckPluginLinks.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" objects "${OBJECTS}")
set(screening "")
set(below "")
foreach(object IN LISTS objects)
  if(object MATCHES "/src/screening/")
    list(APPEND screening ${object})
  elseif(object MATCHES "/src/(plugin|config)/")
    list(APPEND below ${object})
  endif()
endforeach()
if(NOT screening OR NOT below)
  message(FATAL_ERROR "Objects of src/screening and of src/plugin or src/config "
                      "are needed; given: ${OBJECTS}")
endif()

# The symbols `object` defines for other objects, or needs of them.
function(symbols object kind out)
  execute_process(COMMAND ${NM} ${kind} --extern-only ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read ${object}")
  endif()
  string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
  list(TRANSFORM names STRIP)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(defined "")
foreach(object IN LISTS screening)
  symbols(${object} --defined-only names)
  foreach(name IN LISTS names)
    set(definer_${name} ${object})
    list(APPEND defined ${name})
  endforeach()
endforeach()

set(found "")
foreach(object IN LISTS below)
  symbols(${object} --undefined-only names)
  foreach(name IN LISTS names)
    if(DEFINED definer_${name})
      execute_process(COMMAND ${CXXFILT} ${name} OUTPUT_VARIABLE shown
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX REPLACE "^.*/(src/.*)$" "\\1" user ${object})
      string(REGEX REPLACE "^.*/(src/.*)$" "\\1" definer ${definer_${name}})
      list(APPEND found "${user} needs ${shown}, defined in ${definer}")
    endif()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "The lifecycle or the settings link against the "
                      "screening:\n  ${shown}")
endif()
list(LENGTH below count)
message(STATUS "The ${count} objects of src/plugin and src/config need nothing "
               "of src/screening")
