# Where CLAP plug-ins go for an installation prefix: the folder in the user's home that hosts
# search (~/.clap) when the prefix lies inside that home, else lib/clap under the prefix
# (/usr/lib/clap for /usr). A relative answer is taken from the prefix at install time, so
# `cmake --install --prefix` moves it along.
function(kestrune_default_clap_dir prefix home out)
  set(result "lib/clap")
  if(home AND NOT home STREQUAL "/")
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE inside_home)
    if(inside_home)
      set(result "${home}/.clap")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
