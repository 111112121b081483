# GoogleTest: Debian's packaged library natively; built from Debian's sources when
# cross-compiling, so that the same tests also run as Windows programs.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(WAYFOLD_GTEST_MAIN GTest::gtest_main)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
  set(WAYFOLD_GTEST_MAIN GTest::gtest_main)
endif()

# wayfold_add_kernel_tests(NAME name COMMAND program [arg...]): the test once per byte
# kernel of the kernel list (WAYFOLD_KERNELS, conversion/CMakeLists.txt), as name.plain,
# name.sse2 and so on, each forced by WAYFOLD_KERNEL. The program must link
# wayfold_kernel_environment (wayfold_add_test's do). A kernel that this build or processor
# lacks ends the program with status 77 (kKernelUnavailableStatus in
# conversion/kernel_environment.h): CTest reports it skipped.
if(NOT WAYFOLD_KERNELS)
  message(FATAL_ERROR "no kernel list: conversion/CMakeLists.txt sets WAYFOLD_KERNELS before the tests")
endif()
function(wayfold_add_kernel_tests)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  foreach(kernel ${WAYFOLD_KERNELS})
    add_test(NAME ${ARG_NAME}.${kernel} COMMAND ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME}.${kernel} PROPERTIES ENVIRONMENT WAYFOLD_KERNEL=${kernel} SKIP_RETURN_CODE 77)
  endforeach()
endfunction()

# wayfold_add_test(NAME [PER_KERNEL] source... [LIBRARIES lib...] [PROPERTIES property value...]):
# one test program, each of whose GoogleTest cases is a CTest test of its own, NAME.Suite.Case
# (with PER_KERNEL once per byte kernel: NAME.KERNEL.Suite.Case), so that `ctest -R` picks one
# case and a case that GTEST_SKIPs is reported skipped, not passed. PROPERTIES are set on
# every case. The cases are listed by running the program: natively after it is built; in a
# cross build when ctest starts (DISCOVERY_MODE PRE_TEST), through CMAKE_CROSSCOMPILING_EMULATOR,
# so ctest must then run where the emulator works (for Windows, in scripts/wine-session.sh).
include(GoogleTest)
function(wayfold_add_test name)
  cmake_parse_arguments(ARG "PER_KERNEL" "" "LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE wayfold_core wayfold_kernel_environment ${ARG_LIBRARIES} ${WAYFOLD_GTEST_MAIN})
  wayfold_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    set(discovery DISCOVERY_MODE PRE_TEST)
  else()
    set(discovery DISCOVERY_MODE POST_BUILD)
  endif()
  if(ARG_PER_KERNEL)
    foreach(kernel ${WAYFOLD_KERNELS})
      gtest_discover_tests(${name} TEST_PREFIX "${name}.${kernel}." ${discovery} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT WAYFOLD_KERNEL=${kernel} SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
    endforeach()
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." ${discovery} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
