# The precompiled headers of the libraries most sources include, each made
# once, by a target of its own that compiles nothing else, for the one set
# of flags its users share; a target takes one with
# lendwatch_precompiled_headers(<target> library|program|test). GCC takes a
# precompiled header only with the position independence it was made with
# (a library's -fPIC, a program's -fPIE) and the same optimisation, and only
# where every macro it was made with is defined (more do no harm): each maker
# has the project's options and the libraries its headers come from, no
# more.

# nlohmann json, fmt and the standard headers around them.
set(lendwatch_precompiled
  <nlohmann/json.hpp> <fmt/format.h> <optional> <string> <string_view> <vector>)

# What a maker compiles besides the header: nothing, but a target with a
# precompiled header needs a source to precompile it for.
set(precompiled_source ${CMAKE_BINARY_DIR}/Precompiled.cpp)
file(CONFIGURE OUTPUT ${precompiled_source}
     CONTENT "// Compiled with the precompiled header alone, which its target makes.\n")

# Makes the precompiled header `kind` of `headers`, compiled with the
# position independence `pic` (-fPIC or -fPIE) and linking `libraries`.
function(add_precompiled_headers kind pic libraries headers)
  set(maker lendwatch_precompiled_${kind})
  add_library(${maker} OBJECT ${precompiled_source})
  set_target_properties(${maker} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(NOT WIN32)
    target_compile_options(${maker} PRIVATE ${pic})
  endif()
  target_link_libraries(${maker} PRIVATE ${libraries})
  target_precompile_headers(${maker} PRIVATE ${headers})
endfunction()

# The libraries' (the plugin's code, the hosts, check-config's library, the
# benchmarks' no-op host) and the programs' (the admin tool, lendwatch-sim,
# the benchmarks).
add_precompiled_headers(library -fPIC "lendwatch_options;${reading_libraries}"
  "${lendwatch_precompiled}")
add_precompiled_headers(program -fPIE "lendwatch_options;${reading_libraries}"
  "${lendwatch_precompiled}")

function(lendwatch_precompiled_headers target kind)
  target_precompile_headers(${target} REUSE_FROM lendwatch_precompiled_${kind})
endfunction()
