# Helpers shared by every folder's CMakeLists.txt.

# The version number of each deliverable, in one table. platform/base turns it into
# a generated header that module_version() answers from.
set(ORVANTA_MODULE_VERSIONS
  "linkhost=2.6.0.12"
  "spoolgate=2.6.0.12"
  "dotforge=2.6.0.12"
  "slimhost=1.2.0.4"
  "trimpanel=2.6.0.12"
  "setwright=2.6.0.12"
  "tracedir=1.1.0.3"
  "deploytool=2.6.0.12"
  "textswap=1.0.0.2"
  "filepurge=1.0.0.2"
  "lauvik=1.0.0.5"
  "serimate=1.4.0.7"
  "profibus=1.3.0.9"
  "cardlink=1.3.0.9")

# orvanta_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable registered with ctest. Each test gets its own temporary
# machine root from the test main, so tests never share state.
function(orvanta_test name)
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
