# How the programs are linked. The job takes far less time than loading and
# relocating shared libraries, so a static program starts several times
# faster; but not every system can link one (macOS never, Fedora only with
# glibc-static), so the default is static only where a test program links
# that way, and otherwise the C++ runtime alone is linked in where it can be.
# Sanitizer runtimes need dynamic linking.
include(CheckCXXSourceCompiles)

set(_d88cut_probe "#include <cstdio>
int main() { int* p = new int(1); std::printf(\"%d\", *p); delete p; return 0; }")

set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
check_cxx_source_compiles("${_d88cut_probe}" D88CUT_STATIC_LINKS)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
check_cxx_source_compiles("${_d88cut_probe}" D88CUT_STATIC_RUNTIME_LINKS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_QUIET)

option(D88CUT_STATIC "Link the programs statically, so that they start fast" ${D88CUT_STATIC_LINKS})

set(D88CUT_LINK_OPTIONS "")
if(EMSCRIPTEN)
    set(_d88cut_link "as a WebAssembly module")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(_d88cut_link "dynamically (sanitizers)")
elseif(D88CUT_STATIC)
    set(D88CUT_LINK_OPTIONS -static)
    set(_d88cut_link "statically")
elseif(D88CUT_STATIC_RUNTIME_LINKS)
    set(D88CUT_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    set(_d88cut_link "dynamically, with the C++ runtime linked in")
else()
    set(_d88cut_link "dynamically")
endif()
message(STATUS "d88cut: linking the programs ${_d88cut_link}")
