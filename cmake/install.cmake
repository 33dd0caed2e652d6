# What cmake --install puts where: the programs, their manual pages, and the
# reader as a library for other programs, with a CMake package (d88cut::disk)
# and a pkg-config file; and the Debian package that CPack makes of it all.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS d88cut d88ls d88put d88diff d88merge d88conv d88fs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages compressed; man reads them either way.
find_program(D88CUT_GZIP gzip)
foreach(page d88cut.1 d88ls.1 d88put.1 d88diff.1 d88merge.1 d88conv.1 d88fs.1)
    configure_file(man/${page}.in man/${page} @ONLY)
    set(page_file ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    if(D88CUT_GZIP AND UNIX)
        add_custom_command(OUTPUT ${page_file}.gz
            COMMAND ${D88CUT_GZIP} -9nc ${page_file} > ${page_file}.gz
            DEPENDS ${page_file} VERBATIM)
        list(APPEND D88CUT_MAN_PAGES ${page_file}.gz)
    else()
        list(APPEND D88CUT_MAN_PAGES ${page_file})
    endif()
endforeach()
add_custom_target(d88cut_man_pages ALL DEPENDS ${D88CUT_MAN_PAGES})
install(FILES ${D88CUT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The headers keep their folders, so that a consumer includes them as this
# project does, "disk/d88_image.h", from include/d88cut.
set(D88CUT_DISK_HEADERS disk/d88_image.h disk/d88_layout.h disk/little_endian.h
    disk/sector_address.h disk/sector_id.h disk/sector_info.h disk/sector_run.h
    disk/sector_verdict.h disk/judge_sector.h disk/track_map.h disk/fat_boot_sector.h)
set(D88CUT_FILES_HEADERS files/file_open.h files/signal_guard.h files/target_lock.h
    files/file_replace.h files/patched_copy.h)
set(D88CUT_FORMATS_HEADERS formats/disk_model.h formats/d88_writer.h formats/format_loss.h
    formats/format_rules.h formats/raw_format.h formats/imd_format.h formats/hfe_format.h
    formats/track_cells.h formats/disk_formats.h)
set(D88CUT_FILESYSTEMS_HEADERS filesystems/disk_files.h filesystems/fat12.h
    filesystems/fat12_edit.h filesystems/n88.h)
install(FILES ${D88CUT_DISK_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88cut/disk)
install(FILES ${D88CUT_FILESYSTEMS_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88cut/filesystems)
install(FILES ${D88CUT_FILES_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88cut/files)
install(FILES ${D88CUT_FORMATS_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88cut/formats)
set_target_properties(d88files PROPERTIES EXPORT_NAME files)
set_target_properties(d88disk PROPERTIES EXPORT_NAME disk)
set_target_properties(d88formats PROPERTIES EXPORT_NAME formats)
set_target_properties(d88filesystems PROPERTIES EXPORT_NAME filesystems)
install(TARGETS d88files d88disk d88formats d88filesystems EXPORT d88cutTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88cut)

set(D88CUT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/d88cut)
install(EXPORT d88cutTargets NAMESPACE d88cut:: DESTINATION ${D88CUT_CMAKE_DIR})
configure_package_config_file(cmake/d88cutConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/d88cutConfig.cmake INSTALL_DESTINATION ${D88CUT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/d88cutConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/d88cutConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/d88cutConfigVersion.cmake DESTINATION ${D88CUT_CMAKE_DIR})

# Relative to the .pc file, so that the package works from any prefix.
file(RELATIVE_PATH D88CUT_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" D88CUT_PC_PREFIX "${D88CUT_PC_PREFIX}")
configure_file(cmake/d88cut.pc.in d88cut.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/d88cut.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(D88CUT_GZIP AND UNIX)
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND ${D88CUT_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
        DEPENDS packaging/changelog VERBATIM)
    add_custom_target(d88cut_changelog ALL DEPENDS ${changelog})
    install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# cpack in the build folder: d88cut_VERSION_ARCH.deb. Debian wants programs
# linked dynamically and files under /usr, so the package is made from a
# build configured with -DD88CUT_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "d88cut developers")
set(CPACK_PACKAGE_CONTACT "d88cut developers <d88cut@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut fixed blocks of sectors out of D88 disk images")
set(CPACK_PACKAGE_DESCRIPTION "d88cut cuts the program and four music blocks out of the first disk
image of a D88 floppy-disk image file, and d88put puts edited ones back
into a copy, safely; d88diff compares dumps of a disk sector by sector and
d88merge repairs one from the others; d88conv converts disks to and from
raw images, IMD and HFE, naming every loss, and splits and joins D88
files. d88ls lists what a D88 file holds:
its images, tracks and sectors, with bad, deleted and repeated sectors
marked, as text or JSON. The package also holds the D88 reader as a static
library with its headers, a CMake package and a pkg-config file.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without dpkg-shlibdeps cpack would quietly make a package with no Depends.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)
include(CPack)
