# Where the LV2 bundle goes for an installation prefix: ~/.lv2 or lib/lv2, as for every format
# (cmake/plugin_dir.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/plugin_dir.cmake)
function(kestrune_default_lv2_dir prefix home out)
  kestrune_default_plugin_dir("${prefix}" "${home}" lv2 result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
