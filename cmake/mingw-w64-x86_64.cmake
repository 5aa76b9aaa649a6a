# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so that
# std::thread and std::mutex work).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVORNAK_WINDOWS_DEPS=<prefix of the libraries built by cmake/windows-deps.sh>
#
# VORNAK_WINDOWS_DEPS names the prefix of SDL2, libzip, z80ex and GoogleTest built for Windows;
# without it the configure step fails to find them (building them takes several minutes once).
#
# Programs run at build or test time go through wine (CMAKE_CROSSCOMPILING_EMULATOR), with
# a wine prefix of their own under the build tree.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORNAK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORNAK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORNAK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORNAK_MINGW_TRIPLE}-windres)

# Libraries come only from the mingw sysroot and from the prefix of our own built ones;
# the build machine's Linux libraries and headers are never picked up.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORNAK_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VORNAK_MINGW_TRIPLE})
if(VORNAK_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VORNAK_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable links the C and C++ runtimes and the thread library statically, so a
# program folder needs no runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine-run.sh takes the wine prefix folder first; it makes the prefix on first use.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
endif()
