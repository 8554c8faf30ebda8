# The bundle folder chosen for each kind of prefix, and an installation of the build into a
# scratch root: the bundle complete in the configured folder, and lilv's lv2info lists it there
# without a warning. Run as:
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<checkout> -DLV2_DIR=<KESTRUNE_LV2_DIR>
#         -DWORK_DIR=<scratch folder> -P lv2_install_test.cmake
foreach(variable BUILD_DIR SOURCE_DIR LV2_DIR WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "lv2_install_test.cmake: ${variable} is not set")
  endif()
endforeach()

include(${SOURCE_DIR}/cmake/lv2_dir.cmake)
set(cases
  "/usr|/home/ann|lib/lv2"
  "/usr/local|/home/ann|lib/lv2"
  "/opt/kestrune|/home/ann|lib/lv2"
  "/home/ann/.local|/home/ann|/home/ann/.lv2"
  "/home/ann|/home/ann|/home/ann/.lv2"
  "/home/annex|/home/ann|lib/lv2"
  "/usr|/|lib/lv2"
  "/usr|-|lib/lv2")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 prefix)
  list(GET fields 1 home)
  if(home STREQUAL "-")
    set(home "")
  endif()
  list(GET fields 2 expected)
  kestrune_default_lv2_dir("${prefix}" "${home}" got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "prefix ${prefix} with home '${home}': the bundle goes to ${got}, "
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

if(IS_ABSOLUTE "${LV2_DIR}")
  set(folder "${root}${LV2_DIR}")
else()
  set(folder "${root}${prefix}/${LV2_DIR}")
endif()
foreach(file manifest.ttl kestrune.ttl presets.ttl kestrune_lv2.so)
  if(NOT EXISTS "${folder}/kestrune.lv2/${file}")
    message(FATAL_ERROR "not installed: ${folder}/kestrune.lv2/${file}\n${output}")
  endif()
endforeach()

find_program(LV2INFO lv2info REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${folder}:/usr/lib/lv2 ${LV2INFO} urn:qorvane:kestrune
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "" OR NOT listing MATCHES "Lead 01")
  message(FATAL_ERROR "the installed bundle does not list cleanly (${result}):\n${errors}")
endif()
