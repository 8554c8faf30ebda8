# Where the LV2 bundle goes for an installation prefix: the folder in the user's home that LV2
# hosts search (~/.lv2) when the prefix lies inside that home, else lib/lv2 under the prefix
# (/usr/lib/lv2 for /usr, /usr/local/lib/lv2 for /usr/local). A relative answer is taken from
# the prefix at install time, so `cmake --install --prefix` moves it along.
function(kestrune_default_lv2_dir prefix home out)
  set(result "lib/lv2")
  if(home AND NOT home STREQUAL "/")
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE inside_home)
    if(inside_home)
      set(result "${home}/.lv2")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
