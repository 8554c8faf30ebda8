# The installation: Kestrune.so into the folder hosts search for VST 2 plug-ins
# (KESTRUNE_VST_DIR), the render tool into the prefix's bin folder (tools/CMakeLists.txt), the
# standalone program there too with its desktop entry and icon (plugin/standalone/CMakeLists.txt).
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/vst_dir.cmake)

kestrune_default_vst_dir("${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}" kestrune_vst_default)
# The default follows a changed prefix until the folder is set by hand.
if(NOT DEFINED CACHE{KESTRUNE_VST_DIR} OR KESTRUNE_VST_DIR STREQUAL KESTRUNE_VST_DIR_DEFAULT)
  set(KESTRUNE_VST_DIR "${kestrune_vst_default}" CACHE PATH
      "Folder for Kestrune.so; a relative path is taken under the install prefix" FORCE)
else()
  set_property(CACHE KESTRUNE_VST_DIR PROPERTY TYPE PATH)
endif()
set(KESTRUNE_VST_DIR_DEFAULT "${kestrune_vst_default}" CACHE INTERNAL "")

# The folder as an absolute path, for the tools that look for the installed plug-in.
if(IS_ABSOLUTE "${KESTRUNE_VST_DIR}")
  set(KESTRUNE_INSTALLED_VST_DIR "${KESTRUNE_VST_DIR}")
else()
  set(KESTRUNE_INSTALLED_VST_DIR "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_VST_DIR}")
endif()

install(TARGETS Kestrune LIBRARY DESTINATION "${KESTRUNE_VST_DIR}")

# Kestrune.clap into the folder CLAP hosts search (KESTRUNE_CLAP_DIR), chosen as for VST 2.
include(${CMAKE_CURRENT_LIST_DIR}/clap_dir.cmake)
kestrune_default_clap_dir("${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}" kestrune_clap_default)
if(NOT DEFINED CACHE{KESTRUNE_CLAP_DIR} OR KESTRUNE_CLAP_DIR STREQUAL KESTRUNE_CLAP_DIR_DEFAULT)
  set(KESTRUNE_CLAP_DIR "${kestrune_clap_default}" CACHE PATH
      "Folder for Kestrune.clap; a relative path is taken under the install prefix" FORCE)
else()
  set_property(CACHE KESTRUNE_CLAP_DIR PROPERTY TYPE PATH)
endif()
set(KESTRUNE_CLAP_DIR_DEFAULT "${kestrune_clap_default}" CACHE INTERNAL "")
install(TARGETS KestruneClap LIBRARY DESTINATION "${KESTRUNE_CLAP_DIR}")
