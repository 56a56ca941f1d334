# What `cmake --install` puts under a prefix, and how a host finds it:
#   lib/macwp/libmacwp.so  the filter, a plugin in a private folder that
#                          hosts load by path (lib/<triplet>/macwp with a
#                          /usr prefix on Debian; bin/macwp.dll and
#                          lib/libmacwp.dll.a on Windows)
#   include/macwp/macwp.h
#   lib/cmake/macwp/   find_package(macwp): macwp::macwp and macwp::headers
#   lib/pkgconfig/macwp.pc  (its `filter` variable is the library's path)
#   share/doc/macwp/   LICENSE, the guides, the example host's source and
#                      the sample documents
# The macwp command (bin/macwp) and its manual page (share/man/man1) are
# installed by the host tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The filter's private folder, and the way there from the programs'
# folder, which the installed command looks in (hostcore/filter_library).
if(WIN32)
  set(MACWP_INSTALL_FILTERDIR ${CMAKE_INSTALL_BINDIR})
  set(MACWP_FILTER_FILE macwp.dll)
  set(MACWP_PC_LIBS "-L\${libdir} -lmacwp")
else()
  set(MACWP_INSTALL_FILTERDIR ${CMAKE_INSTALL_LIBDIR}/macwp)
  set(MACWP_FILTER_FILE libmacwp.so)
  set(MACWP_PC_LIBS "-L\${filterdir} -Wl,-rpath,\${filterdir} -lmacwp")
  file(RELATIVE_PATH macwp_filterdir_from_bindir
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MACWP_INSTALL_FILTERDIR})
  target_compile_definitions(macwp_hostcore PRIVATE
    MACWP_LIBDIR_FROM_BINDIR="${macwp_filterdir_from_bindir}")
  if(TARGET macwp_command_tests)
    # The command's test lays out an installed copy the same way.
    target_compile_definitions(macwp_command_tests PRIVATE
      MACWP_FILTERDIR_FROM_BINDIR="${macwp_filterdir_from_bindir}")
  endif()
endif()

# The public header alone: what a host that loads the filter at run time
# compiles against.
add_library(macwp_headers INTERFACE)
add_library(macwp::headers ALIAS macwp_headers)
target_include_directories(macwp_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(macwp_headers PROPERTIES EXPORT_NAME headers)
add_library(macwp::macwp ALIAS macwp)

install(TARGETS macwp macwp_headers EXPORT macwpTargets
  LIBRARY DESTINATION ${MACWP_INSTALL_FILTERDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/macwp/macwp.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/macwp)

set(macwp_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/macwp)
install(EXPORT macwpTargets NAMESPACE macwp:: DESTINATION ${macwp_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/macwpConfig.cmake.in
  ${CMAKE_BINARY_DIR}/macwpConfig.cmake
  INSTALL_DESTINATION ${macwp_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/macwpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/macwpConfig.cmake
  ${CMAKE_BINARY_DIR}/macwpConfigVersion.cmake
  DESTINATION ${macwp_cmake_dir})

# pkg-config: the file finds the prefix from its own folder, so an
# installed tree, a package unpacked anywhere and a relocated prefix work.
file(RELATIVE_PATH MACWP_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MACWP_PC_TO_PREFIX "${MACWP_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/macwp.pc.in
  ${CMAKE_BINARY_DIR}/macwp.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/macwp.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Documentation for host authors, the licence, the example host as source
# and the sample documents with their expected text and HTML.
install(FILES ${CMAKE_SOURCE_DIR}/docs/host-guide.md
  ${CMAKE_SOURCE_DIR}/docs/install.md
  ${CMAKE_SOURCE_DIR}/docs/identify.md
  ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/samples
  FILES_MATCHING PATTERN "*.wp" PATTERN "*.txt" PATTERN "*.html")
install(FILES ${CMAKE_SOURCE_DIR}/examples/macwp_host.c
  ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The example host, built in the tree so that both compilers check it with
# warnings as errors.  The Windows build ships the program too.
add_executable(macwp_host ${CMAKE_SOURCE_DIR}/examples/macwp_host.c)
target_link_libraries(macwp_host PRIVATE macwp_headers ${CMAKE_DL_LIBS})
if(MACWP_SANITIZE)
  # The sanitized library needs the C++ parts of the sanitizer runtime.
  set_target_properties(macwp_host PROPERTIES LINKER_LANGUAGE CXX)
endif()
if(WIN32)
  target_link_options(macwp_host PRIVATE -static-libgcc)
  install(TARGETS macwp_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Installs into a scratch prefix and builds and runs the example against
# the installed copy, through find_package and through pkg-config.  A
# sanitized library needs its runtime from the program, so only the plain
# native build runs it.
if(MACWP_BUILD_TESTS AND NOT WIN32 AND NOT MACWP_SANITIZE)
  add_test(NAME macwp_install_example
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/install-test.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_C_COMPILER} ${CMAKE_GENERATOR})
endif()

# The Windows zip: made, unpacked and its example host run under Wine.
if(MACWP_BUILD_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING)
  add_test(NAME macwp_zip_package
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/zip-test.sh ${CMAKE_BINARY_DIR})
endif()

# The manual page and `macwp --help` (and each command's --help) must name
# the same options.
if(MACWP_BUILD_TESTS AND TARGET macwp_cli AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME macwp_man_page
    COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/man-check.py
            $<TARGET_FILE:macwp_cli> ${CMAKE_SOURCE_DIR}/docs/macwp.1)
endif()
