# Where VST 2 plug-ins go for an installation prefix: the folder in the user's home that Linux
# hosts search (~/.vst) when the prefix lies inside that home, else lib/vst under the prefix
# (/usr/lib/vst for /usr, /usr/local/lib/vst for /usr/local). A relative answer is taken from
# the prefix at install time, so `cmake --install --prefix` moves it along.
function(kestrune_default_vst_dir prefix home out)
  set(result "lib/vst")
  if(home AND NOT home STREQUAL "/")
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE inside_home)
    if(inside_home)
      set(result "${home}/.vst")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
