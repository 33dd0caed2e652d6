# Read by cpack before it packs: the Debian package's Depends come from
# dpkg-shlibdeps (in dpkg-dev), which reads the programs with file; without
# them cpack would make a package that names no library it needs.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(D88CUT_DPKG_SHLIBDEPS dpkg-shlibdeps)
    find_program(D88CUT_FILE file)
    if(NOT D88CUT_DPKG_SHLIBDEPS OR NOT D88CUT_FILE)
        message(FATAL_ERROR "the Debian package needs dpkg-shlibdeps and file: "
            "sudo apt-get install dpkg-dev file")
    endif()
endif()
