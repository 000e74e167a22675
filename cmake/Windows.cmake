# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake):
# the plugin Lendwatch.dll, the substitute host version.dll (hosts/windows)
# and the game-server program that loads both (sim/windows), the admin tool,
# and the tests that run them under Wine (tests/windows). Included from the
# top-level CMakeLists.txt, which builds the plugin itself.
#
# The C++ runtime (libstdc++, libgcc, winpthreads) is linked into each
# program and DLL (lendwatch_options). What remains shared between them is
# the C library, msvcrt.dll, and with it the heap.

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

# The same source gives the same bytes: the linker writes no time stamp into
# a program's or DLL's header (0 in its place), and each takes the linker's
# fixed default base address in place of one made from a hash of the output
# path, which differs between build folders. Windows moves an image to a
# random address at load all the same (dynamic base).
target_link_options(lendwatch_options INTERFACE
  -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base)
