# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake):
# the plugin Lendwatch.dll, the substitute host version.dll (hosts/windows)
# and the game-server program that loads both (sim/windows), and the tests
# that run them under Wine (tests/windows).
#
# The C++ runtime (libstdc++, libgcc, winpthreads) is linked into each of
# the three, so that an admin installs Lendwatch.dll alone. What remains
# shared between them is the C library, msvcrt.dll, and with it the heap.
enable_testing()

# The header-only libraries come from Debian's packages in /usr/include. A
# folder of links to just them keeps the rest of the Linux headers out of
# the Windows build.
set(LENDWATCH_HEADER_ROOT "/usr/include" CACHE PATH
    "Folder that holds nlohmann/, spdlog/, fmt/, CLI/ and utf8cpp/")
set(header_links ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_links})
foreach(entry nlohmann spdlog fmt CLI utf8cpp/utf8.h utf8cpp/utf8)
  get_filename_component(link_name ${entry} NAME)
  file(CREATE_LINK ${LENDWATCH_HEADER_ROOT}/${entry} ${header_links}/${link_name}
       SYMBOLIC COPY_ON_ERROR)
endforeach()

add_library(header_only_libs INTERFACE)
target_include_directories(header_only_libs SYSTEM INTERFACE ${header_links})
target_compile_definitions(header_only_libs INTERFACE
  FMT_HEADER_ONLY SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL=1)

set(runtime_linked_in -static -static-libgcc -static-libstdc++)

# version.dll, and the game-server program that runs it.
add_subdirectory(hosts/windows)
add_subdirectory(sim/windows)

# Lendwatch.dll: the plugin's sources with DllMain as the entry routine.
# Nothing in them is dllexport'ed, and the linker is told not to export
# everything in that case, so the export table stays empty.
# Its version resource, compiled by windres, carries the project version.
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/src/plugin/Version.rc.in
               ${CMAKE_BINARY_DIR}/Version.rc @ONLY)
add_library(Lendwatch SHARED ${LENDWATCH_PLUGIN_SOURCES} ${CMAKE_BINARY_DIR}/Version.rc)
target_include_directories(Lendwatch PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(Lendwatch PRIVATE
  LENDWATCH_STEAM_WEB_API_HOST="${LENDWATCH_STEAM_WEB_API_HOST}")
target_link_libraries(Lendwatch PRIVATE header_only_libs ArkApiHost)
target_link_options(Lendwatch PRIVATE
  ${runtime_linked_in} -Wl,--exclude-all-symbols)
set_target_properties(Lendwatch PROPERTIES PREFIX "")

# lendwatch.exe, the admin's tool.
add_subdirectory(tools/lendwatch)

# Lendwatch-<version>-win64-mingw-host.zip, the release package.
include(${PROJECT_SOURCE_DIR}/packaging/Package.cmake)

if(CMAKE_CROSSCOMPILING)
  add_subdirectory(tests/windows)
endif()
