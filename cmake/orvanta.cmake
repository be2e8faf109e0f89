# Helpers shared by every folder's CMakeLists.txt.

# This folder, for the scripts the helpers run at build time.
set(ORVANTA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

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

# The compile options every test program shares (and its precompiled header).
function(orvanta_test_options name)
  # In a batch every source but the unit itself counts as included, so GCC would
  # take each test fixture kept in an anonymous namespace for one in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # A test program's own code (fixtures, set-up and assertions) is compiled without
  # optimisation: optimising the test framework's macros took half the test build's
  # time and gains nothing while the tests wait on their peers. The code under test
  # lives in the libraries and keeps the build's optimisation; the sanitizers check
  # both alike.
  target_compile_options(${name} PRIVATE -O0)
endfunction()

# The test framework's headers (and the standard headers most tests use) compiled
# once for every test program: parsing them took seconds a translation unit. The
# header is made by an empty program of the test programs' options, which each test
# program reuses; the sources a test program compiles on its own (ALONE) go without.
function(orvanta_test_pch)
  if(TARGET orvanta_test_pch)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/orvanta_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "")
  endif()
  add_executable(orvanta_test_pch ${src})
  target_link_libraries(orvanta_test_pch PRIVATE GTest::gmock GTest::gtest_main Threads::Threads)
  orvanta_test_options(orvanta_test_pch)
  target_precompile_headers(orvanta_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <atomic> <chrono> <filesystem> <fstream> <mutex> <string> <thread> <vector>)
endfunction()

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
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  orvanta_test_options(${name})
  orvanta_test_pch()
  target_precompile_headers(${name} REUSE_FROM orvanta_test_pch)
  orvanta_test_suites(${name})
endfunction()

# Registers each test suite of a test program (the tests of one fixture or TEST
# name) as one ctest entry that runs the program once for the whole suite. Under
# the sanitizers a test process costs a few tenths of a CPU second to start and
# end, so one process a test spent more on starting than on testing; the tests of
# a suite still get their own machine root each. The suites are listed after each
# link, by cmake/gtest_suites.cmake.
function(orvanta_test_suites name)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D NAME=${name}
            -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=900 -D OUTPUT=${suites}
            -P ${ORVANTA_CMAKE_DIR}/gtest_suites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${suites}\")\n  include(\"${suites}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# The test and fuzz presets compile every target as a unity build (CMAKE_UNITY_BUILD):
# a library's sources too are compiled eight to a translation unit, so each batch
# parses the headers they share once. A source that cannot share a unit with the
# others (a helper in an anonymous namespace of the same name as one in another
# source of its library, a macro of its own) is listed here, by its path from the
# source root, and compiled on its own. The release build compiles file by file.
set(ORVANTA_UNITY_ALONE
  platform/base/src/sysinfo.cpp
  platform/serial/src/pty.cpp
  platform/serial/src/termios_line.cpp
  platform/net/src/socket.cpp
  platform/spooler/src/driver_calls.cpp
  platform/spooler/src/monitors.cpp
  platform/outside_server/src/pelk_communication_object.cpp
  telegram/src/tavo_tel_read.cpp
  linkhost/src/links/serial/com_sender.cpp
  linkhost/src/channel/tavo_channel_host.cpp
  lauvik/src/forms/lauvik_pictures.cpp
  pelkproxy/src/deviceconfig.cpp
  profibus/src/workers/tel_init.cpp
  profibus/src/workers/ser_workers.cpp
  serimate/src/threads/controller.cpp
  utilities/src/core/code_pages.cpp
  utilities/src/core/text_buffers.cpp
)

# Libraries compiled file by file all the same: some of their code calls functions
# that only the module or process loading it provides (the port monitor's spooler
# client calls, the applet's window), so programs that link them must pull no more
# than the files they use.
set(ORVANTA_UNITY_OFF lumopmon_core trimpanel_core)

# Marks the sources of ORVANTA_UNITY_ALONE in every folder that has targets, since
# a source file's properties belong to the folder whose target compiles it.
function(orvanta_unity_alone)
  if(NOT CMAKE_UNITY_BUILD OR NOT ORVANTA_UNITY_ALONE)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  set(todo ${CMAKE_SOURCE_DIR})
  while(todo)
    list(POP_FRONT todo dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    list(APPEND todo ${subs})
  endwhile()
  set(files)
  foreach(src IN LISTS ORVANTA_UNITY_ALONE)
    list(APPEND files ${CMAKE_SOURCE_DIR}/${src})
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(target IN LISTS ORVANTA_UNITY_OFF)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
