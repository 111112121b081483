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
# kernel (conversion/kernels.h), as name.plain, name.sse2 and name.avx2, each forced by
# WAYFOLD_KERNEL. The program must link wayfold_kernel_environment (wayfold_add_test's do).
# A kernel that this build or processor lacks ends the program with status 77
# (kKernelUnavailableStatus in conversion/kernel_environment.h): CTest reports it skipped.
set(WAYFOLD_KERNELS plain sse2 avx2)  # as KernelName (conversion/kernels.cpp) names them
function(wayfold_add_kernel_tests)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  foreach(kernel ${WAYFOLD_KERNELS})
    add_test(NAME ${ARG_NAME}.${kernel} COMMAND ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME}.${kernel} PROPERTIES ENVIRONMENT WAYFOLD_KERNEL=${kernel} SKIP_RETURN_CODE 77)
  endforeach()
endfunction()

# wayfold_add_test(NAME [PER_KERNEL] source... [LIBRARIES lib...]): one test program. Natively
# each of its GoogleTest cases is a CTest test of its own, NAME.Suite.Case (with PER_KERNEL
# once per byte kernel: NAME.KERNEL.Suite.Case), so that `ctest -R` picks one case. A
# cross build runs the whole program as one test, as wayfold_add_kernel_tests does with
# PER_KERNEL: listing its cases would need the emulator while building.
include(GoogleTest)
function(wayfold_add_test name)
  cmake_parse_arguments(ARG "PER_KERNEL" "" "LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE wayfold_core wayfold_kernel_environment ${ARG_LIBRARIES} ${WAYFOLD_GTEST_MAIN})
  wayfold_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    if(ARG_PER_KERNEL)
      wayfold_add_kernel_tests(NAME ${name} COMMAND ${name})
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
  elseif(ARG_PER_KERNEL)
    foreach(kernel ${WAYFOLD_KERNELS})
      gtest_discover_tests(${name} TEST_PREFIX "${name}.${kernel}." DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT WAYFOLD_KERNEL=${kernel} SKIP_RETURN_CODE 77)
    endforeach()
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
