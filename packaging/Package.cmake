# The release package, Lendwatch-<version>-win64-mingw-host.zip, laid out as
# the server's folder it is unpacked into: the stripped plugin with a config
# template, the changelog, the licence and the notices of other projects'
# code in ArkApi/Plugins/Lendwatch/, and at the top the admin tool and the
# admin guide (docs/admin-guide.md, the package's one text for admins, with
# Windows line ends). Built by the target "package", part of the default
# build. Included from the top-level CMakeLists.txt.
# The name says which hosts the DLL loads into: it imports the host's
# operations by their MinGW-w64 names, which a host built with MSVC does not
# export.
#
# The same source gives the same zip, byte for byte: the linker writes no
# time stamp (cmake/Windows.cmake), strip writes LENDWATCH_PACKAGE_TIME as
# the packaged binaries' time stamp, and packaging/pack.py dates every entry
# with it and writes them in sorted order (scripts/check-reproducible.sh
# builds the package twice and compares).
find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_QUERY)
  message(STATUS "No dpkg-query: the release package is not built, as the "
                 "notices of the libraries in it come from Debian's package records")
  return()
endif()
find_program(PYTHON3 python3 REQUIRED)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(package_time_default $ENV{SOURCE_DATE_EPOCH})
else()
  set(package_time_default 315532800)  # 1980-01-01 00:00 UTC, the first a zip can hold
endif()
set(LENDWATCH_PACKAGE_TIME ${package_time_default} CACHE STRING
    "Seconds since 1970 (UTC) that the package's entries and binaries carry as their time")

set(package_name Lendwatch-${PROJECT_VERSION}-win64-mingw-host)
set(package_root ${CMAKE_BINARY_DIR}/package/${package_name})
set(package_zip ${CMAKE_BINARY_DIR}/${package_name}.zip)
set(plugin_dir ${package_root}/ArkApi/Plugins/Lendwatch)
set(admin_guide ${CMAKE_BINARY_DIR}/package/Lendwatch-Admin-Guide.txt)
configure_file(${PROJECT_SOURCE_DIR}/docs/admin-guide.md ${admin_guide}
               @ONLY NEWLINE_STYLE CRLF)

# The notices: what each binary was built from, read from its link map and
# from its objects' compile commands, which the build exports for them.
set(link_maps ${CMAKE_BINARY_DIR}/link-maps)
file(MAKE_DIRECTORY ${link_maps})
foreach(binary Lendwatch lendwatch)
  target_link_options(${binary} PRIVATE -Wl,-Map=${link_maps}/${binary}.map)
endforeach()
set_property(TARGET Lendwatch lendwatch lendwatch_config_reading lendwatch_answer_reading
             lendwatch_frame lendwatch_screening
             PROPERTY EXPORT_COMPILE_COMMANDS ON)
set(notices ${CMAKE_BINARY_DIR}/package/THIRD-PARTY-NOTICES.txt)
add_custom_command(
  OUTPUT ${notices}
  COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/notices.py
          --source-dir ${PROJECT_SOURCE_DIR} --build-dir ${CMAKE_BINARY_DIR}
          --compile-commands ${CMAKE_BINARY_DIR}/compile_commands.json
          --binary Lendwatch.dll ${link_maps}/Lendwatch.map
          --binary lendwatch.exe ${link_maps}/lendwatch.map
          --output ${notices}
  DEPENDS Lendwatch lendwatch ${CMAKE_CURRENT_LIST_DIR}/notices.py
  COMMENT "Listing the libraries in Lendwatch.dll and lendwatch.exe"
  VERBATIM)

set(strip ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${LENDWATCH_PACKAGE_TIME}
    ${CMAKE_STRIP} --strip-all)
add_custom_command(
  OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_root}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${plugin_dir}
  COMMAND ${strip} -o ${plugin_dir}/Lendwatch.dll $<TARGET_FILE:Lendwatch>
  # The template under a name of its own: unpacked over an installed
  # plugin, the package never replaces the admin's config.json.
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/config.json
          ${plugin_dir}/config.template.json
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${notices} ${plugin_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${plugin_dir}/LICENSE.txt
  COMMAND ${strip} -o ${package_root}/lendwatch.exe $<TARGET_FILE:lendwatch>
  COMMAND ${CMAKE_COMMAND} -E copy ${admin_guide} ${package_root}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/pack.py --time ${LENDWATCH_PACKAGE_TIME}
          ${package_root} ${package_zip}
  DEPENDS Lendwatch lendwatch ${CMAKE_CURRENT_LIST_DIR}/config.json
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${admin_guide} ${notices} ${CMAKE_CURRENT_LIST_DIR}/pack.py
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
add_custom_target(package ALL DEPENDS ${package_zip})
