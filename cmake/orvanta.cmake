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

# orvanta_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [ALONE c.cpp])
# One GoogleTest executable registered with ctest. Each test gets its own temporary
# machine root from the test main, so tests never share state.
# The sources are compiled in batches of eight, one translation unit a batch, so
# the test framework's headers and templates are compiled once a batch rather than
# once a file (most of the test build's time). A file that cannot share a unit with
# the others (system headers that clash with ones another file uses, helpers of the
# same name) goes under ALONE and is compiled on its own.
function(orvanta_test name)
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ALONE" ${ARGN})
  set(alone)
  foreach(src IN LISTS T_ALONE)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND alone ${abs})
    list(REMOVE_ITEM T_SOURCES ${src} ${abs})
  endforeach()
  add_executable(${name} ${T_SOURCES} ${alone})
  if(alone)
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # In a batch every source but the unit itself counts as included, so GCC would
  # take each test fixture kept in an anonymous namespace for one in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
