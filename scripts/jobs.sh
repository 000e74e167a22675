# Sourced by the other scripts: the one job count of their builds and test
# runs. cmake --build reads CMAKE_BUILD_PARALLEL_LEVEL and ctest
# CTEST_PARALLEL_LEVEL from the environment; both default to the machine's
# cores, and a user sets either before a script to use fewer, e.g.
#   CMAKE_BUILD_PARALLEL_LEVEL=6 scripts/test.sh
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
: "${CTEST_PARALLEL_LEVEL:=${CMAKE_BUILD_PARALLEL_LEVEL}}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
