# The fixture DLLs of the doctor and PE-reader tests (Fixture.cpp), built
# with MinGW-w64 without any runtime, in the Linux build and the Windows
# build alike, into the folder OUT:
#   OUT/host/version.dll       exports the names src/host/imports-windows.txt
#                              lists: the plugin host, as far as the plugin sees it
#   OUT/msvc-host/version.dll  the same functions under MSVC's names (MsvcHost.def)
#   OUT/plugin/Lendwatch.dll   imports the listed names from version.dll, and one
#                              function of KERNEL32.dll; version 1.2.3.4 (Plugin.rc)
# add_fixture_dlls(TARGET OUT) makes TARGET, part of the default build.
function(add_fixture_dlls target out)
  find_program(FIXTURE_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++
               REQUIRED)
  find_program(FIXTURE_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
  find_program(FIXTURE_WINDRES x86_64-w64-mingw32-windres REQUIRED)
  set(here ${PROJECT_SOURCE_DIR}/tests/support/dlls)
  set(imports_list ${PROJECT_SOURCE_DIR}/src/host/imports-windows.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${imports_list})
  file(STRINGS ${imports_list} names REGEX "^[^#]")
  list(TRANSFORM names REPLACE "^(.+)$" "  \\1 = Stub")
  list(JOIN names "\n" exports)
  file(CONFIGURE OUTPUT ${out}/host.def
       CONTENT "LIBRARY version.dll\nEXPORTS\n${exports}\n" @ONLY)

  set(link ${FIXTURE_CXX} -shared -nostdlib -s -fno-exceptions -fno-asynchronous-unwind-tables
      -Wl,-e,Entry ${here}/Fixture.cpp)
  add_custom_command(OUTPUT ${out}/host/version.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/host
    COMMAND ${link} ${out}/host.def -lkernel32 -o ${out}/host/version.dll
    DEPENDS ${here}/Fixture.cpp ${out}/host.def VERBATIM)
  add_custom_command(OUTPUT ${out}/msvc-host/version.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/msvc-host
    COMMAND ${link} ${here}/MsvcHost.def -lkernel32 -o ${out}/msvc-host/version.dll
    DEPENDS ${here}/Fixture.cpp ${here}/MsvcHost.def VERBATIM)
  # Every name of the host's import library is imported, none called.
  add_custom_command(OUTPUT ${out}/plugin/Lendwatch.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/plugin
    COMMAND ${FIXTURE_DLLTOOL} -d ${out}/host.def -l ${out}/libhost.a
    COMMAND ${FIXTURE_WINDRES} ${here}/Plugin.rc -O coff -o ${out}/Plugin.res
    COMMAND ${link} ${out}/Plugin.res -Wl,--whole-archive ${out}/libhost.a
            -Wl,--no-whole-archive -lkernel32 -o ${out}/plugin/Lendwatch.dll
    DEPENDS ${here}/Fixture.cpp ${here}/Plugin.rc ${out}/host.def VERBATIM)
  add_custom_target(${target} ALL DEPENDS
    ${out}/host/version.dll ${out}/msvc-host/version.dll ${out}/plugin/Lendwatch.dll)
endfunction()
