# The plug-in folders chosen for each kind of prefix, and an installation of the build into a
# scratch root: Kestrune.so and Kestrune.clap in the configured plug-in folders, kestrune-render
# in bin, and the installed tool runs. Run as:
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<checkout> -DVST_DIR=<KESTRUNE_VST_DIR>
#         -DCLAP_DIR=<KESTRUNE_CLAP_DIR> -DWORK_DIR=<scratch folder> -P install_test.cmake
foreach(variable BUILD_DIR SOURCE_DIR VST_DIR CLAP_DIR WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "install_test.cmake: ${variable} is not set")
  endif()
endforeach()

include(${SOURCE_DIR}/cmake/vst_dir.cmake)
include(${SOURCE_DIR}/cmake/clap_dir.cmake)
set(cases
  "/usr|/home/ann|lib/vst"
  "/usr/local|/home/ann|lib/vst"
  "/opt/kestrune|/home/ann|lib/vst"
  "/home/ann/.local|/home/ann|/home/ann/.vst"
  "/home/ann|/home/ann|/home/ann/.vst"
  "/home/annex|/home/ann|lib/vst"
  "/usr|/|lib/vst"
  "/usr|-|lib/vst")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 prefix)
  list(GET fields 1 home)
  if(home STREQUAL "-")
    set(home "")
  endif()
  list(GET fields 2 expected)
  kestrune_default_vst_dir("${prefix}" "${home}" got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "prefix ${prefix} with home '${home}': plug-ins go to ${got}, "
                        "expected ${expected}")
  endif()
endforeach()

# CLAP plug-ins follow the same rule with their own folders.
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 prefix)
  list(GET fields 1 home)
  if(home STREQUAL "-")
    set(home "")
  endif()
  list(GET fields 2 expected)
  string(REPLACE ".vst" ".clap" expected "${expected}")
  string(REPLACE "lib/vst" "lib/clap" expected "${expected}")
  kestrune_default_clap_dir("${prefix}" "${home}" got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "prefix ${prefix} with home '${home}': CLAP plug-ins go to ${got}, "
                        "expected ${expected}")
  endif()
endforeach()

set(prefix "/opt/kestrune-test")
set(root "${WORK_DIR}/root")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD_DIR}
          --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

if(IS_ABSOLUTE "${VST_DIR}")
  set(plugin "${root}${VST_DIR}/Kestrune.so")
else()
  set(plugin "${root}${prefix}/${VST_DIR}/Kestrune.so")
endif()
if(IS_ABSOLUTE "${CLAP_DIR}")
  set(clap "${root}${CLAP_DIR}/Kestrune.clap")
else()
  set(clap "${root}${prefix}/${CLAP_DIR}/Kestrune.clap")
endif()
set(tool "${root}${prefix}/bin/kestrune-render")
foreach(installed "${plugin}" "${clap}" "${tool}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}\n${output}")
  endif()
endforeach()

execute_process(COMMAND "${tool}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "^usage: kestrune-render ")
  message(FATAL_ERROR "${tool} --help answered ${result}:\n${help}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed ${plugin}, ${clap} and ${tool}")
