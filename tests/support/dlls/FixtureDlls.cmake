# The fixture DLLs of the doctor and PE-reader tests (Fixture.cpp), built
# with MinGW-w64 without any runtime, in the Linux build and the Windows
# build alike, into the folder OUT:
#   OUT/host/version.dll       exports the names src/host/imports-windows.txt
#                              lists: the plugin host, as far as the plugin sees it
#   OUT/msvc-host/version.dll  the same functions under MSVC's names (MsvcHost.def)
#   OUT/plugin/Lendwatch.dll   imports the listed names from version.dll, and one
#                              function of KERNEL32.dll; version 1.2.3.4 (Plugin.rc)
#   OUT/ordinal/ordinal.dll    imports a function of ordinals.dll by its ordinal
#                              alone (Ordinals.def)
#   OUT/i686/...               the same four, 32-bit (i686-w64-mingw32)
# add_fixture_dlls(TARGET OUT) makes TARGET, part of the default build.
# The four DLLs of one compiler: ARCH is x86_64 or i686, ENTRY the entry
# routine's name as that compiler decorates it.
function(add_fixture_dlls_of arch entry out outputs)
  find_program(FIXTURE_CXX_${arch} NAMES ${arch}-w64-mingw32-g++-posix ${arch}-w64-mingw32-g++
               REQUIRED)
  find_program(FIXTURE_DLLTOOL_${arch} ${arch}-w64-mingw32-dlltool REQUIRED)
  find_program(FIXTURE_WINDRES_${arch} ${arch}-w64-mingw32-windres REQUIRED)
  set(cxx ${FIXTURE_CXX_${arch}})
  set(dlltool ${FIXTURE_DLLTOOL_${arch}})
  set(here ${PROJECT_SOURCE_DIR}/tests/support/dlls)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/fixture-host.def)

  set(link ${cxx} -shared -nostdlib -s -fno-exceptions -fno-asynchronous-unwind-tables
      -Wl,-e,${entry} ${here}/Fixture.cpp)
  add_custom_command(OUTPUT ${out}/host/version.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/host
    COMMAND ${link} ${def} -lkernel32 -o ${out}/host/version.dll
    DEPENDS ${here}/Fixture.cpp ${def} VERBATIM)
  add_custom_command(OUTPUT ${out}/msvc-host/version.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/msvc-host
    COMMAND ${link} ${here}/MsvcHost.def -lkernel32 -o ${out}/msvc-host/version.dll
    DEPENDS ${here}/Fixture.cpp ${here}/MsvcHost.def VERBATIM)
  # Every name of the host's import library is imported, none called.
  add_custom_command(OUTPUT ${out}/plugin/Lendwatch.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/plugin
    COMMAND ${dlltool} -d ${def} -l ${out}/libhost.a
    COMMAND ${FIXTURE_WINDRES_${arch}} ${here}/Plugin.rc -O coff -o ${out}/Plugin.res
    COMMAND ${link} ${out}/Plugin.res -Wl,--whole-archive ${out}/libhost.a
            -Wl,--no-whole-archive -lkernel32 -o ${out}/plugin/Lendwatch.dll
    DEPENDS ${here}/Fixture.cpp ${here}/Plugin.rc ${def} VERBATIM)
  add_custom_command(OUTPUT ${out}/ordinal/ordinal.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/ordinal
    COMMAND ${dlltool} -d ${here}/Ordinals.def -l ${out}/libordinals.a
    COMMAND ${link} -Wl,--whole-archive ${out}/libordinals.a -Wl,--no-whole-archive
            -lkernel32 -o ${out}/ordinal/ordinal.dll
    DEPENDS ${here}/Fixture.cpp ${here}/Ordinals.def VERBATIM)
  set(${outputs} ${out}/host/version.dll ${out}/msvc-host/version.dll
      ${out}/plugin/Lendwatch.dll ${out}/ordinal/ordinal.dll PARENT_SCOPE)
endfunction()

function(add_fixture_dlls target out)
  set(imports_list ${PROJECT_SOURCE_DIR}/src/host/imports-windows.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${imports_list})
  file(STRINGS ${imports_list} names REGEX "^[^#]")
  list(TRANSFORM names REPLACE "^(.+)$" "  \\1 = Stub")
  list(JOIN names "\n" exports)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fixture-host.def
       CONTENT "LIBRARY version.dll\nEXPORTS\n${exports}\n" @ONLY)
  add_fixture_dlls_of(x86_64 Entry ${out} dlls_64)
  # A 32-bit __stdcall routine's name carries its arguments' bytes.
  add_fixture_dlls_of(i686 _Entry@12 ${out}/i686 dlls_32)
  add_custom_target(${target} ALL DEPENDS ${dlls_64} ${dlls_32})
endfunction()
