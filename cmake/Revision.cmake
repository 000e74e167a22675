# Writes the header that names the source revision the programs are built
# from, LENDWATCH_REVISION: what `git describe --always --dirty` says of the
# source folder (a commit's short hash, "-dirty" after it when files differ
# from that commit), or "unknown" where there is no git or no repository (a
# build from a source archive). The header is rewritten only when the text
# changes, so that a build without a new commit compiles nothing again; the
# same revision gives the same bytes.
# Run at every build as: cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file> -P Revision.cmake
cmake_minimum_required(VERSION 3.25)

set(revision unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  # Only a repository of this source counts, not one of a folder around it.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  file(REAL_PATH ${SOURCE_DIR} source)
  if(NOT failed)
    file(REAL_PATH ${top} top)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND described)
      set(revision ${described})
    endif()
  endif()
endif()

set(text "// Written by cmake/Revision.cmake at build time.\n"
         "#pragma once\n"
         "#define LENDWATCH_REVISION \"${revision}\"\n")
string(JOIN "" text ${text})
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} written)
endif()
if(NOT written STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
