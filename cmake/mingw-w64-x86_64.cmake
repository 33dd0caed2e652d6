# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (its -posix
# compilers) and runs the programs and tests under wine:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# GoogleTest is then built from the sources of Debian's googletest package.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that nothing depends on the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Whichever wine the path offers; Debian keeps wine64 off it, behind its wine.
find_program(D88CUT_WINE NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${D88CUT_WINE})

set(D88CUT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build with this compiler")
# wine maps the Unix root to drive Z:, where the tests find the programs.
set(D88CUT_TEST_PATH_PREFIX "Z:" CACHE STRING "Prefix that turns a build path into one the tests can run")
