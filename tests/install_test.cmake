# The plug-in folders chosen for each kind of prefix, and an installation of the build into a
# scratch root: Kestrune.so and Kestrune.clap in the configured plug-in folders, kestrune-render
# and kestrune in bin, the program's desktop entry and icon where desktops look, and the installed
# programs run. Run as:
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

# The standalone program, its desktop entry and its icon.
set(program "${root}${prefix}/bin/kestrune")
set(entry "${root}${prefix}/share/applications/kestrune.desktop")
set(icon "${root}${prefix}/share/icons/hicolor/128x128/apps/kestrune.png")
foreach(installed "${program}" "${entry}" "${icon}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "^usage: kestrune ")
  message(FATAL_ERROR "${program} --help answered ${result}:\n${help}")
endif()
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
message(STATUS "installed ${plugin}, ${clap}, ${tool} and ${program}")
