# The plug-in folders chosen for each kind of prefix, and an installation of the build into a
# scratch root: Kestrune.so, Kestrune.clap, the Kestrune.vst3 and kestrune.lv2 bundles in the
# configured plug-in folders (the bundle listed by lilv's lv2info without a warning), kestrune-render and kestrune in
# bin, the program's desktop entry and icon where desktops look, and the installed programs run.
# Run as:
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<checkout> -DVST_DIR=<KESTRUNE_VST_DIR>
#         -DVST3_DIR=<KESTRUNE_VST3_DIR> -DCLAP_DIR=<KESTRUNE_CLAP_DIR> -DLV2_DIR=<KESTRUNE_LV2_DIR>
#         -DWORK_DIR=<scratch folder>
#         -P install_test.cmake
foreach(variable BUILD_DIR SOURCE_DIR VST_DIR VST3_DIR CLAP_DIR LV2_DIR WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "install_test.cmake: ${variable} is not set")
  endif()
endforeach()

include(${SOURCE_DIR}/cmake/plugin_dir.cmake)
# Each format follows the same rule with its own folder name, written @ here.
set(cases
  "/usr|/home/ann|lib/@"
  "/usr/local|/home/ann|lib/@"
  "/opt/kestrune|/home/ann|lib/@"
  "/home/ann/.local|/home/ann|/home/ann/.@"
  "/home/ann|/home/ann|/home/ann/.@"
  "/home/annex|/home/ann|lib/@"
  "/usr|/|lib/@"
  "/usr|-|lib/@")
foreach(format vst vst3 clap lv2)
  foreach(case IN LISTS cases)
    string(REPLACE "@" "${format}" case "${case}")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 prefix)
    list(GET fields 1 home)
    if(home STREQUAL "-")
      set(home "")
    endif()
    list(GET fields 2 expected)
    kestrune_default_plugin_dir("${prefix}" "${home}" ${format} got)
    if(NOT got STREQUAL expected)
      message(FATAL_ERROR "prefix ${prefix} with home '${home}': ${format} plug-ins go to ${got}, "
                          "expected ${expected}")
    endif()
  endforeach()
endforeach()

# Fails unless every file named exists.
function(expect_installed)
  foreach(installed IN LISTS ARGN)
    if(NOT EXISTS "${installed}")
      message(FATAL_ERROR "not installed: ${installed}\n${output}")
    endif()
  endforeach()
endfunction()

# Fails unless the installed program runs and answers --help with its usage line.
function(expect_usage program name)
  execute_process(COMMAND "${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
  if(NOT result EQUAL 0 OR NOT help MATCHES "^usage: ${name} ")
    message(FATAL_ERROR "${program} --help answered ${result}:\n${help}")
  endif()
endfunction()

set(prefix "/opt/kestrune-test")
set(root "${WORK_DIR}/root")
file(REMOVE_RECURSE "${WORK_DIR}")
# The install writes its list of files over the build's: the user's own list, which uninstalling
# reads, is put back.
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(kept_manifest "${WORK_DIR}/kept_install_manifest.txt")
if(EXISTS "${manifest}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  file(COPY_FILE "${manifest}" "${kept_manifest}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD_DIR}
          --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXISTS "${kept_manifest}")
  file(COPY_FILE "${kept_manifest}" "${manifest}")
else()
  file(REMOVE "${manifest}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# A plug-in folder given relative is taken under the prefix.
foreach(folder VST_DIR VST3_DIR CLAP_DIR LV2_DIR)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "${prefix}/${${folder}}")
  endif()
endforeach()
set(plugin "${root}${VST_DIR}/Kestrune.so")
set(clap "${root}${CLAP_DIR}/Kestrune.clap")
set(tool "${root}${prefix}/bin/kestrune-render")
expect_installed("${plugin}" "${clap}" "${tool}")
set(vst3 "${root}${VST3_DIR}/Kestrune.vst3")
expect_installed("${vst3}/Contents/x86_64-linux/Kestrune.so"
                 "${vst3}/Contents/Resources/moduleinfo.json")
set(bundle "${root}${LV2_DIR}/kestrune.lv2")
foreach(file manifest.ttl kestrune.ttl presets.ttl kestrune_lv2.so kestrune_lv2_ui.so)
  expect_installed("${bundle}/${file}")
endforeach()
find_program(LV2INFO lv2info REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${root}${LV2_DIR}:/usr/lib/lv2 ${LV2INFO}
          urn:qorvane:kestrune
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "" OR NOT listing MATCHES "Lead 01")
  message(FATAL_ERROR "the installed bundle does not list cleanly (${result}):\n${errors}")
endif()

expect_usage("${tool}" kestrune-render)

# The standalone program, its desktop entry and its icon.
set(program "${root}${prefix}/bin/kestrune")
set(entry "${root}${prefix}/share/applications/kestrune.desktop")
set(icon "${root}${prefix}/share/icons/hicolor/128x128/apps/kestrune.png")
expect_installed("${program}" "${entry}" "${icon}")
expect_usage("${program}" kestrune)
# Whole lines of the entry, the categories' semicolons written as | here so that the list of lines
# keeps them.
file(READ "${entry}" content)
set(content "\n${content}")
foreach(line "[Desktop Entry]" "Type=Application" "Name=Kestrune" "Exec=kestrune" "Icon=kestrune"
             "Categories=Audio|Music|AudioVideo|")
  string(REPLACE "|" ";" line "${line}")
  string(FIND "${content}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${entry} lacks the line ${line}")
  endif()
endforeach()
# A PNG whose header gives the size its folder names: the signature, then the IHDR chunk's width
# and height as 32-bit big-endian numbers.
file(READ "${icon}" header LIMIT 24 HEX)
if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000008000000080")
  message(FATAL_ERROR "${icon} is not a 128 by 128 PNG: ${header}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed ${plugin}, ${clap}, ${vst3}, ${bundle}, ${tool} and ${program}")
