# GoogleTest for the tests and the fuzz targets, found once: the cross build and a machine
# without the package build it from Debian's sources.
include_guard(GLOBAL)
if(CMAKE_CROSSCOMPILING AND WIN32)
  # The cross build has no GoogleTest of its own: build Debian's sources with it.
  set(MARLOWEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MARLOWEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  # GoogleTest: the installed package with GoogleMock (Debian: libgtest-dev and libgmock-dev), or
  # else built here from its sources (Debian: googletest, in /usr/src/googletest). The package is
  # looked for before its targets are made, so that half of it (no libgmock-dev) cannot clash with
  # the targets of the sources.
  set(MARLOWEN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, used when no installed GoogleTest package with GoogleMock is found")
  find_library(MARLOWEN_GMOCK_LIBRARY gmock)
  find_path(MARLOWEN_GMOCK_INCLUDE_DIR gmock/gmock.h)
  if(MARLOWEN_GMOCK_LIBRARY AND MARLOWEN_GMOCK_INCLUDE_DIR)
    find_package(GTest REQUIRED)
  elseif(EXISTS ${MARLOWEN_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(STATUS "GoogleTest: built from ${MARLOWEN_GOOGLETEST_SOURCE_DIR}")
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    set(INSTALL_GTEST OFF)
    add_subdirectory(${MARLOWEN_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    message(FATAL_ERROR "The tests need GoogleTest: run tools/setup-tests.sh, or build with "
      "-DMARLOWEN_TESTS=OFF.")
  endif()
endif()
