# Fails when the admin guide, which the release package ships alone, sends
# its reader to a file of the source tree that the package does not hold.
# Run as: cmake -DGUIDE=<path> -P GuideStandsAlone.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${GUIDE} text)
set(found "")
foreach(name README development.md simulator.md design.md docs/ src/ scripts/
        tests/ tools/ hosts/ packaging/)
  string(FIND "${text}" "${name}" at)
  if(NOT at EQUAL -1)
    list(APPEND found "${name}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${GUIDE} names what the package does not ship: ${found}")
endif()
