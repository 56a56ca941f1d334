# What the host side's test folders (tests/writers, tests/command) share:
# GoogleTest, the Pythons their checks run under, and the way a GoogleTest
# program of the host side is made.
find_package(GTest REQUIRED)
include(GoogleTest)
# The readers of the editable documents (pandoc, python3-docx, python3-odf)
# are Debian's: the system's Python, not another one first on the path.
find_program(MACWP_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MACWP_SYSTEM_PYTHON)
  find_program(MACWP_SYSTEM_PYTHON python3 REQUIRED)
endif()
# The checks that need no Debian module run under any Python 3.
find_package(Python3 COMPONENTS Interpreter)

# macwp_host_test_program(NAME SOURCES file... DEFINITIONS def... DEPENDS target...)
# A GoogleTest program on the features library, with the tests folder on
# its include path (support/), its compile definitions (the programs and
# files it runs and reads), built after what it runs; its tests are found
# by running it.
function(macwp_host_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINITIONS;DEPENDS")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE macwp_features GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  add_dependencies(${name} ${arg_DEPENDS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
