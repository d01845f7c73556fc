# Compiling through ccache, shared by the main build and the fuzz build.
# ZARIZO_SOURCE_ROOT is the checkout (paths under it are hashed relative).
get_filename_component(ZARIZO_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# ccache keeps its files outside the checkout, so a fresh clone on the same
# machine (CI's, or a second work tree) reuses what earlier builds compiled.
# Paths are hashed relative to the checkout, and precompiled headers are
# cacheable with the sloppiness and -fpch-preprocess that ccache asks for.
find_program(CCACHE_PROGRAM ccache)
option(ZARIZO_CCACHE "Compile through ccache when it is installed" ON)
if(CCACHE_PROGRAM AND ZARIZO_CCACHE)
  if(DEFINED ENV{CCACHE_DIR} AND NOT "$ENV{CCACHE_DIR}" STREQUAL "")
    set(_zarizo_ccache_default "$ENV{CCACHE_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_zarizo_ccache_default "$ENV{XDG_CACHE_HOME}/zarizo-build/ccache")
  else()
    set(_zarizo_ccache_default "$ENV{HOME}/.cache/zarizo-build/ccache")
  endif()
  set(ZARIZO_CCACHE_DIR "${_zarizo_ccache_default}" CACHE PATH "ccache's folder (outside the checkout)")
  set(ZARIZO_CCACHE_MAXSIZE "8G" CACHE STRING "Size cap of ccache's folder")
  # GCC: a miss compiles the preprocessed text ccache has already made
  # instead of preprocessing the source a second time (-fpch-preprocess
  # keeps the precompiled header in that text): about a second a file.
  # Clang names its precompiled header with -Xclang options that ccache
  # keeps while it drops the include folders from a compile of preprocessed
  # text, so the header's own includes were not found: clang preprocesses
  # again, and leaves the build time out of its headers so they can be cached.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_zarizo_second_cpp "")
    set(ZARIZO_PCH_FLAGS "SHELL:-Xclang -fno-pch-timestamp")
  else()
    set(_zarizo_second_cpp CCACHE_NOCPP2=1)
    set(ZARIZO_PCH_FLAGS -fpch-preprocess)
  endif()
  set(_zarizo_launcher
    ${ZARIZO_SOURCE_ROOT}/cmake/ccache-launch
      "CCACHE_DIR=${ZARIZO_CCACHE_DIR}"
      "CCACHE_MAXSIZE=${ZARIZO_CCACHE_MAXSIZE}"
      "CCACHE_BASEDIR=${ZARIZO_SOURCE_ROOT}"
      CCACHE_NOHASHDIR=1
      CCACHE_COMPILERCHECK=content
      CCACHE_PCH_EXTSUM=1
      ${_zarizo_second_cpp}
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,locale"
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_zarizo_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_zarizo_launcher})
  # __FILE__ (Qt's SIGNAL/SLOT locations, asserts) names sources relative to
  # the checkout, so that preprocessed unity sources hash alike in every clone.
  add_compile_options(-fmacro-prefix-map=${ZARIZO_SOURCE_ROOT}/=)
else()
  set(ZARIZO_PCH_FLAGS "")
endif()
