# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the
# "posix" threading flavour, which has std::thread and std::mutex):
#
#   scripts/windows-deps.sh build-windows/deps
#   cmake -S . -B build-windows --toolchain cmake/windows/mingw-w64-x86_64.cmake \
#         -DGATECRAFT_WINDOWS_DEPS=$PWD/build-windows/deps
#
# Only the core, the command line and the tests are built (no Qt for Windows
# here). ctest runs the test programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GATECRAFT_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GATECRAFT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GATECRAFT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GATECRAFT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GATECRAFT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libstdc++, libgcc, winpthreads) linked in, so a
# program runs without MinGW's DLLs beside it, under Wine as on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine sees the host's root as drive Z:, so paths of the source and build
# folders that the tests are given carry that drive.
set(GATECRAFT_HOST_DRIVE "Z:" CACHE STRING "Drive under which the Windows programs see the host's root")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
