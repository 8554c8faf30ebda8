# GoogleTest built from source for a cross build, which cannot use the build machine's libraries:
# Debian ships the sources in /usr/src/googletest (packages googletest, libgtest-dev). Provides the
# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main targets that
# find_package(GTest) gives a native build, so the test definitions serve both.
set(KESTRUNE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build")
if(NOT EXISTS ${KESTRUNE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${KESTRUNE_GOOGLETEST_SOURCE}; install googletest")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Warnings are the project's to enforce in its own code, not in a library it builds.
get_directory_property(kestrune_options COMPILE_OPTIONS)
set(kestrune_library_options ${kestrune_options})
list(REMOVE_ITEM kestrune_library_options -Werror)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kestrune_library_options}")
add_subdirectory(${KESTRUNE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kestrune_options}")

# Newer GoogleTest names its targets so itself.
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
