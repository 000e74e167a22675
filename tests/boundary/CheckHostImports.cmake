# Fails unless what the built plugin imports from the host is exactly the
# checked-in list LIST: one mangled name a line, sorted, '#' lines are
# comments. With -DUPDATE=ON it writes the built plugin's names into LIST
# instead.
#
# On Linux (NM given): the plugin library's undefined dynamic symbols that
# the host library HOST defines, so that libc's and the C++ runtime's are left
# out. On Windows (OBJDUMP given): the names the DLL imports from version.dll,
# as objdump -p lists them.
# Run as:
#   cmake -DNM=<nm> -DPLUGIN=<Lendwatch.so> -DHOST=<libversion.so> -DLIST=<file> [-DCXXFILT=<c++filt>] -P CheckHostImports.cmake
#   cmake -DOBJDUMP=<objdump> -DPLUGIN=<Lendwatch.dll> -DLIST=<file> [-DCXXFILT=<c++filt>] -P CheckHostImports.cmake
cmake_minimum_required(VERSION 3.25)

function(run_tool out)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" output "${output}")
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The dynamic symbols of LIBRARY that nm lists with OPTION.
function(dynamic_symbols out option library)
  run_tool(lines ${NM} -D ${option} --format=posix ${library})
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(linux_imports out)
  dynamic_symbols(undefined --undefined-only ${PLUGIN})
  dynamic_symbols(host_defines --defined-only ${HOST})
  set(names "")
  foreach(name IN LISTS undefined)
    if(name IN_LIST host_defines)
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# objdump -p lists each imported DLL as "DLL Name: <dll>" followed by one
# "<vma> <hint> <name>" line per name, up to a blank line. The hints are only
# the loader's first guess of a position in the host's table, so the list
# holds the names alone.
function(windows_imports out)
  run_tool(lines ${OBJDUMP} -p ${PLUGIN})
  set(names "")
  set(in_host_block FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.*)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      string(COMPARE EQUAL "${dll}" "version.dll" in_host_block)
    elseif(line MATCHES "^[ \t]*$")
      set(in_host_block FALSE)
    elseif(in_host_block AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([^ \t]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(read_list out)
  set(names "")
  if(EXISTS ${LIST})
    file(STRINGS ${LIST} lines)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
        list(APPEND names "${line}")
      endif()
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Each of NAMES on a line of its own after PREFIX, with its demangled form.
function(shown out prefix)
  set(text "")
  foreach(name IN LISTS ARGN)
    set(readable "")
    if(CXXFILT)
      run_tool(readable ${CXXFILT} "${name}")
    endif()
    string(APPEND text "\n  ${prefix} ${name}")
    if(readable AND NOT readable STREQUAL name)
      string(APPEND text "\n      ${readable}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(NM)
  linux_imports(built)
elseif(OBJDUMP)
  windows_imports(built)
else()
  message(FATAL_ERROR "Give NM (Linux) or OBJDUMP (Windows)")
endif()
list(SORT built)
list(REMOVE_DUPLICATES built)
if(NOT built)
  message(FATAL_ERROR "${PLUGIN} imports nothing from the host: not the plugin?")
endif()

if(UPDATE)
  set(header "")
  if(EXISTS ${LIST})
    file(STRINGS ${LIST} header REGEX "^#")
  endif()
  list(JOIN header "\n" header)
  list(JOIN built "\n" body)
  if(header)
    string(APPEND header "\n")
  endif()
  file(WRITE ${LIST} "${header}${body}\n")
  message(STATUS "Wrote the ${PLUGIN} host imports to ${LIST}")
  return()
endif()

read_list(expected)
set(added ${built})
list(REMOVE_ITEM added ${expected} "")
set(removed ${expected})
list(REMOVE_ITEM removed ${built} "")
if(added OR removed)
  shown(added_text "+" ${added})
  shown(removed_text "-" ${removed})
  message(FATAL_ERROR
    "What ${PLUGIN} imports from the host differs from ${LIST}"
    " (+ imported now and not listed, - listed and no longer imported):"
    "${added_text}${removed_text}\n"
    "Read this before updating the list. The loader binds each of these names "
    "to the host when it loads the plugin, so a changed list means the plugin "
    "no longer loads into a host built from the old declarations (a name added "
    "or changed is missing there), and a host built from the new declarations "
    "may no longer load the plugins built before (a name taken away). If the "
    "change to src/host/ArkApi.h is meant, change every host implementation "
    "with it, release the plugin together with a host that defines the new "
    "names, note it in CHANGELOG.md, and write the new list with the build's "
    "target update_host_imports (cmake --build --preset default --target "
    "update_host_imports, or --preset windows for the DLL's list); commit the "
    "list with the declaration change.")
endif()
message(STATUS "${PLUGIN} imports from the host exactly the names of ${LIST}")
