# Where plug-ins of one format go for an installation prefix, the format's folder being name
# (vst, clap, lv2): the folder in the user's home that hosts search (~/.name) when the prefix lies
# inside that home, else lib/name under the prefix (/usr/lib/name for /usr, /usr/local/lib/name
# for /usr/local). A relative answer is taken from the prefix at install time, so
# `cmake --install --prefix` moves it along.
function(kestrune_default_plugin_dir prefix home name out)
  set(result "lib/${name}")
  if(home AND NOT home STREQUAL "/")
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE inside_home)
    if(inside_home)
      set(result "${home}/.${name}")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The cache variable that names the install folder for the format's folder name, its default
# chosen as above for this build's prefix. The default follows a changed prefix until the folder
# is set by hand.
function(kestrune_plugin_dir_cache variable name help)
  kestrune_default_plugin_dir("${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}" ${name} default)
  # Unquoted, so that if() compares the variables' values, as it does for the names themselves.
  if(NOT DEFINED CACHE{${variable}} OR ${variable} STREQUAL ${variable}_DEFAULT)
    set(${variable} "${default}" CACHE PATH "${help}" FORCE)
  else()
    set_property(CACHE ${variable} PROPERTY TYPE PATH)
  endif()
  set(${variable}_DEFAULT "${default}" CACHE INTERNAL "")
endfunction()
