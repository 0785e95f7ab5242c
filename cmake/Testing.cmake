# GoogleTest is built from Debian's source tree with whichever compiler builds
# the project, so the same tests run natively and, cross-built, under Wine.
enable_testing()
include(GoogleTest)

if(NOT TARGET gtest)
  set(ZAV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZAV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# zav_add_gtest(<target> <sources...> [LIBS <libs...>] [SERIAL] [SCREEN])
# SERIAL: the tests change what other tests rely on (the machine-wide
# registration), so ctest runs them alone.
# SCREEN: the tests read pixels back from the screen, so no two of them
# run at once (their windows would cover each other).
# Under Wine each test case runs as a process of its own; discovery waits
# until ctest runs, since the build machine cannot execute the binaries.
function(zav_add_gtest target)
  cmake_parse_arguments(ARG "SERIAL;SCREEN" "" "LIBS" ${ARGN})
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(ARG_SCREEN)
    list(APPEND serial RESOURCE_LOCK zav_screen)
  endif()
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} gtest gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 ${serial})
endfunction()
