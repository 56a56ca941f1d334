# Binary packages of what `cmake --install` installs:
#   native build:  cpack -G DEB  ->  packages/macwp_<version>_<arch>.deb
#   Windows build: cpack -G ZIP  ->  packages/macwp-<version>-win32.zip
#                  (macwp.dll, the headers, the example host and its source)
# Both are made with `cpack --config <build>/CPackConfig.cmake`, or with
# `cmake --build <build> --target package`.
#
# The .deb holds stripped programs and library; the unstripped ones stay
# in the build tree, and `cmake --build <build> --target debug-files`
# writes their debug information as <build>/packages/debug/.build-id/
# files, which gdb finds when that folder is /usr/lib/debug
# (docs/install.md).
set(MACWP_PACKAGE_CONTACT "macwp authors <macwp@example.org>" CACHE STRING
    "Maintainer named in the binary packages and the Debian changelog")

set(CPACK_PACKAGE_NAME macwp)
set(CPACK_PACKAGE_VENDOR "the macwp authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MACWP_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Filter library and command for Mac WordPerfect 1.0 documents")
set(CPACK_PACKAGE_DESCRIPTION
    "macwp reads Mac WordPerfect 1.0 documents, optionally behind a MacBinary\n\
header, and reports their text and formatting to a host through numbered\n\
output routines.  The package holds the filter library, its public header,\n\
the CMake package and pkg-config file for hosts, the macwp command, and an\n\
example host in C.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME macwp-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the linked libraries (dpkg-shlibdeps, in dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # Debian's copyright file and changelog (compressed as Debian keeps it,
  # the same bytes on every build).
  set(macwp_debian ${CMAKE_BINARY_DIR}/debian)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${macwp_debian}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${macwp_debian}/changelog)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${macwp_debian}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  add_custom_target(debug-files
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/debug-files.sh ${CMAKE_BINARY_DIR}/packages/debug
            $<TARGET_FILE:macwp> $<$<TARGET_EXISTS:macwp_cli>:$<TARGET_FILE:macwp_cli>>
    DEPENDS macwp
    COMMENT "Debug information of the packaged binaries in packages/debug/.build-id")
endif()

include(CPack)
