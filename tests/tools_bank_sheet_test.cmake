# The contact sheet tool run as a user runs it: the sheet appears whole, at the size of a grid of
# 96 cells, with no temporary file beside it, and bad requests fail with one line and no file.
# Run as: cmake -DTOOL=<bank_sheet> -DMODULE=<Kestrune.so> -DWORK_DIR=<scratch folder> -P ...
foreach(var TOOL MODULE WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "tools_bank_sheet_test.cmake: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# 8 columns of 200 pixels; a title of two lines, 48 pixels, above 12 rows of 138.
set(expected_width 1600)
set(expected_height 1704)

set(sheet ${WORK_DIR}/sheet.png)
execute_process(COMMAND ${TOOL} --plugin ${MODULE} -o ${sheet}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bank_sheet failed (${result}): ${errors}")
endif()
if(NOT EXISTS ${sheet})
  message(FATAL_ERROR "bank_sheet succeeded but wrote no ${sheet}")
endif()
# The PNG signature, then the IHDR chunk with width and height as big-endian 32-bit numbers.
file(READ ${sheet} header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${sheet} is not a PNG file (starts ${signature})")
endif()
string(SUBSTRING "${header}" 32 8 width_hex)
string(SUBSTRING "${header}" 40 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(NOT width EQUAL expected_width OR NOT height EQUAL expected_height)
  message(FATAL_ERROR "${sheet} is ${width} x ${height}, expected ${expected_width} x ${expected_height}")
endif()
file(GLOB leftovers ${WORK_DIR}/sheet.png.*)
if(leftovers)
  message(FATAL_ERROR "temporary files left behind: ${leftovers}")
endif()

# Refused before anything is rendered or written: exit 2 and one line on standard error.
set(refused
  "-o,${WORK_DIR}/sheet.jpg"
  "--audition,${WORK_DIR}/bank.mp3,-o,${WORK_DIR}/other.png"
  "--audition,${WORK_DIR}/,-o,${WORK_DIR}/other.png"
  "--audition,-,-o,${WORK_DIR}/other.png"
  "--bogus"
  "-o")
foreach(case IN LISTS refused)
  string(REPLACE "," ";" args "${case}")
  execute_process(COMMAND ${TOOL} --plugin ${MODULE} ${args}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  string(STRIP "${errors}" errors)
  if(NOT result EQUAL 2 OR errors STREQUAL "" OR errors MATCHES "\n")
    message(FATAL_ERROR "bank_sheet ${args}: exit ${result}, expected 2 and one line; said: ${errors}")
  endif()
endforeach()

# A folder that does not exist: one line naming the file, exit 1, and nothing written.
set(missing ${WORK_DIR}/no_such_folder/sheet.png)
execute_process(COMMAND ${TOOL} --plugin ${MODULE} -o ${missing}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
string(STRIP "${errors}" errors)
if(NOT result EQUAL 1 OR NOT errors MATCHES "no_such_folder/sheet.png" OR errors MATCHES "\n")
  message(FATAL_ERROR "bank_sheet -o ${missing}: exit ${result}, expected 1 and one line; said: ${errors}")
endif()
file(GLOB written ${WORK_DIR}/*.jpg ${WORK_DIR}/*.mp3 ${WORK_DIR}/other.png)
if(written)
  message(FATAL_ERROR "refused requests left files: ${written}")
endif()
