# Cross-builds the Windows DLLs with Debian's MinGW-w64 GCC. The posix-threads
# variant of the compiler is the one whose C++ library has std::mutex and
# std::thread, which spdlog and the substitute host need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LENDWATCH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LENDWATCH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LENDWATCH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LENDWATCH_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree only; programs (python3,
# wine, objdump) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LENDWATCH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
