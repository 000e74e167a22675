# The release package, Lendwatch-<version>-win64-mingw-host.zip, laid out as
# the server's folder it is unpacked into: the stripped plugin with a config
# template, the changelog and the licence in ArkApi/Plugins/Lendwatch/, and
# at the top the admin tool and the admin guide (docs/admin-guide.md, the
# package's one text for admins, with Windows line ends). Built by the target
# "package", part of the default build. Included from cmake/Windows.cmake.
# The name says which hosts the DLL loads into: it imports the host's
# operations by their MinGW-w64 names, which a host built with MSVC does not
# export.
set(package_name Lendwatch-${PROJECT_VERSION}-win64-mingw-host)
set(package_root ${CMAKE_BINARY_DIR}/package/${package_name})
set(package_zip ${CMAKE_BINARY_DIR}/${package_name}.zip)
set(plugin_dir ${package_root}/ArkApi/Plugins/Lendwatch)
set(admin_guide ${CMAKE_BINARY_DIR}/package/Lendwatch-Admin-Guide.txt)
configure_file(${PROJECT_SOURCE_DIR}/docs/admin-guide.md ${admin_guide}
               @ONLY NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_root}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${plugin_dir}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${plugin_dir}/Lendwatch.dll
          $<TARGET_FILE:Lendwatch>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/config.json
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${plugin_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${plugin_dir}/LICENSE.txt
  COMMAND ${CMAKE_STRIP} --strip-all -o ${package_root}/lendwatch.exe
          $<TARGET_FILE:lendwatch>
  COMMAND ${CMAKE_COMMAND} -E copy ${admin_guide} ${package_root}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${package_root}
          ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip
          ArkApi lendwatch.exe Lendwatch-Admin-Guide.txt
  DEPENDS Lendwatch lendwatch ${CMAKE_CURRENT_LIST_DIR}/config.json
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${admin_guide}
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
add_custom_target(package ALL DEPENDS ${package_zip})
