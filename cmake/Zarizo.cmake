# Build helpers shared by every folder.
#
#   zarizo_module(<name> SOURCES ... [DEPS ...] [NO_PCH])
#       A static, position-independent library for one folder of src/.
#       Everything in src/ ends up in the App shared library.
#   zarizo_plugin(<name> SOURCES ... [DEPS ...])
#       A shared module lib<name>.so loaded at run time (QPluginLoader) from
#       the folder of libApp; for engines the first screen does not need.
#       It links no part of App: it sees only the interface headers.
#   zarizo_test(<name> [XVFB] SOURCES ... [DEPS ...])
#       One GoogleTest executable for one folder of tests/, registered with CTest.
#       XVFB: its tests need an X display and OpenGL (label "xvfb").
#   zarizo_bench(<name> SOURCES ... [DEPS ...])

include(${CMAKE_CURRENT_LIST_DIR}/ccache.cmake)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()
# CI builds Debug without debug info: it is compile time that is scarce there.
set(CMAKE_CXX_FLAGS_DEBUG "-O0" CACHE STRING "" FORCE)

# GNU ld spends most of a test program's link on the symbol tables of libApp
# and Qt (about 18 CPU-seconds a program here); lld links the same objects
# in under 2. New-style run paths, as GNU ld writes them on this system, so
# a program finds its libraries the same way whichever linker made it.
option(ZARIZO_LLD "Link with lld when it is installed" ON)
if(ZARIZO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" ZARIZO_HAVE_LLD)
  if(ZARIZO_HAVE_LLD)
    add_link_options(-fuse-ld=lld -Wl,--enable-new-dtags)
  endif()
endif()

set(ZARIZO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QVariantMap>
  <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QHash> <QtCore/QList> <QtCore/QByteArray>
  <functional> <memory> <optional> <string> <vector> <map> <unordered_map>)

set_property(GLOBAL PROPERTY ZARIZO_APP_MODULES "")
set_property(GLOBAL PROPERTY ZARIZO_PLUGINS "")

# Every module shares one precompiled header and every test another: building
# a header per target cost more than compiling the sources themselves.
# The anchor targets are made on first use, after Qt and GoogleTest are found.
function(_zarizo_shared_pch target kind)
  set(anchor zarizo_pch_${kind})
  if(NOT TARGET ${anchor})
    add_library(${anchor} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    set_target_properties(${anchor} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${anchor} PRIVATE Qt6::Core)
    target_compile_options(${anchor} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_compile_definitions(${anchor} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII_OFF _REENTRANT)
    target_compile_options(${anchor} PRIVATE ${ZARIZO_PCH_FLAGS})
    if(kind STREQUAL "test")
      target_link_libraries(${anchor} PRIVATE GTest::gtest)
      target_precompile_headers(${anchor} PRIVATE ${ZARIZO_PCH_HEADERS} <gtest/gtest.h>)
    else()
      target_precompile_headers(${anchor} PRIVATE ${ZARIZO_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${anchor})
  target_compile_options(${target} PRIVATE ${ZARIZO_PCH_FLAGS})
endfunction()

function(_zarizo_common target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # _REENTRANT arrives from several pkg-config flag sets; defining it everywhere
  # keeps the shared precompiled headers valid for every target.
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII_OFF _REENTRANT)
  # A source compiled inside a unity batch is, to GCC, a header the batch
  # includes: a type defined there whose member has no linkage (a lambda, a
  # type of an anonymous namespace) draws -Wsubobject-linkage, as it would in
  # a header. A coroutine's frame is such a type whenever a lambda or a local
  # helper type lives across a co_await, so those sources are compiled alone:
  # each folder names its own with SKIP_UNITY_BUILD_INCLUSION. Alone, GCC
  # knows the file for the main one and has nothing to warn of.
  if(ZARIZO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

function(zarizo_module name)
  cmake_parse_arguments(ARG "NO_PCH;WIDGETS" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  _zarizo_common(${name})
  if(NOT ARG_NO_PCH)
    _zarizo_shared_pch(${name} module)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARIZO_APP_MODULES ${name})
endfunction()

function(zarizo_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # Beside libApp, where the loader looks (build tree and installed layout).
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src)
  # Everything it needs from outside must resolve when it is built, not at
  # the first web page.
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  _zarizo_common(${name})
  _zarizo_shared_pch(${name} module)
  set_property(GLOBAL APPEND PROPERTY ZARIZO_PLUGINS ${name})
endfunction()

function(zarizo_test name)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zarizo_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  _zarizo_common(${name})
  _zarizo_shared_pch(${name} test)
  # A crash report names the test's own functions too.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # The run-time modules are loaded from the build tree's src/ folder, also
  # by a test that links the module archives instead of libApp.
  get_property(plugins GLOBAL PROPERTY ZARIZO_PLUGINS)
  if(plugins)
    add_dependencies(${name} ${plugins})
  endif()
  # Discovery happens when ctest runs, never at build time (there is no display then).
  if(ARG_XVFB)
    # Drawn through OpenGL into real X11 windows: scripts/test runs the
    # "xvfb" label under xvfb-run with Mesa's software rasteriser, apart from
    # the offscreen run. The platform is the display's (test_main falls back
    # to offscreen without one, where these tests fail at once). They share
    # one display, whose keyboard focus and pointer two windows at once
    # would take from each other: one runs at a time. The longest journey
    # (the whole tour) takes a minute on an idle machine, so the limit
    # leaves room for a loaded one. Every value here is a single item:
    # PROPERTIES is flattened into name/value pairs.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1"
                 ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=unset:"
                 LABELS xvfb
                 RESOURCE_LOCK x11_display
                 TIMEOUT 240)
  else()
    # Registered in groups of cases, each group one process, when ctest
    # runs (see test_chunks.cmake); listed again whenever the program is
    # newer than its list.
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(TEST_PROGRAM \"$<TARGET_FILE:${name}>\")
set(TEST_NAME \"${name}\")
set(TEST_FILE \"${list_file}\")
set(TEST_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(GROUP_SIZE ${ZARIZO_TEST_GROUP_SIZE})
set(TEST_TIMEOUT 600)
if(NOT EXISTS \"\${TEST_PROGRAM}\")
  add_test(\"${name}:not_built\" \"${name}:not_built\")
else()
  if(NOT EXISTS \"\${TEST_FILE}\" OR \"\${TEST_PROGRAM}\" IS_NEWER_THAN \"\${TEST_FILE}\"
     OR \"${PROJECT_SOURCE_DIR}/cmake/test_chunks.cmake\" IS_NEWER_THAN \"\${TEST_FILE}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/test_chunks.cmake\")
  endif()
  if(EXISTS \"\${TEST_FILE}\")
    include(\"\${TEST_FILE}\")
  else()
    include(\"\${TEST_FILE}.failed\")
  endif()
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()

function(zarizo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${name} PRIVATE -O2)
endfunction()

# ZARIZO_ONLY: a list of folder prefixes (relative to src/, tests/ or bench/)
# to build alone, so that work in progress elsewhere in the tree does not get
# in the way. Empty builds everything.
set(ZARIZO_ONLY "" CACHE STRING "Build only these folders (prefix list)")
function(zarizo_folder_selected dir out)
  if(NOT ZARIZO_ONLY)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(prefix ${ZARIZO_ONLY})
    string(FIND "${dir}" "${prefix}" pos)
    if(pos EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()
