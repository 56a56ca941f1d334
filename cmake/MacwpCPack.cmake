# Binary packages of what `cmake --install` installs:
#   native build:  cpack -G DEB  ->  packages/macwp_<version>_<arch>.deb
#   Windows build: cpack -G ZIP  ->  packages/macwp-<version>-win32.zip
#                  (macwp.dll, the headers, the example host and its source)
# Both are made with `cpack --config <build>/CPackConfig.cmake`, or with
# `cmake --build <build> --target package`.
set(MACWP_PACKAGE_CONTACT "macwp developers <macwp@localhost>" CACHE STRING
    "Maintainer named in the binary packages")

set(CPACK_PACKAGE_NAME macwp)
set(CPACK_PACKAGE_VENDOR "macwp developers")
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
set(CPACK_STRIP_FILES OFF)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME macwp-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the linked libraries (dpkg-shlibdeps, in dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
