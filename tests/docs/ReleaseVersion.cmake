# Fails unless the documents name the version being built: CHANGELOG.md's
# newest section is that version with its date, and every package name and
# "Version X.Y.Z" in README.md and the admin guide is that version's.
# Run as: cmake -DVERSION=<x.y.z> -DCHANGELOG=<path> -DREADME=<path> -DGUIDE=<path>
#         -P ReleaseVersion.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${CHANGELOG} changelog)
string(REGEX MATCH "\n## [^\n]*" newest "${changelog}")
string(REGEX REPLACE "\\." "\\\\." version_pattern "${VERSION}")
if(NOT newest MATCHES "^\n## ${version_pattern} — [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  string(STRIP "${newest}" newest)
  message(FATAL_ERROR "${CHANGELOG}'s newest section is \"${newest}\", not "
                      "\"## ${VERSION} — YYYY-MM-DD\", the version built")
endif()

foreach(document ${README} ${GUIDE})
  file(READ ${document} text)
  string(REGEX MATCHALL "Lendwatch-[0-9.]+-win64|Version [0-9]+\\.[0-9]+\\.[0-9]+" named "${text}")
  foreach(name IN LISTS named)
    if(NOT name MATCHES "[- ]${version_pattern}(-win64)?$")
      message(FATAL_ERROR "${document} names \"${name}\", not version ${VERSION}")
    endif()
  endforeach()
endforeach()
