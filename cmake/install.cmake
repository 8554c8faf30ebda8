# The installation: Kestrune.so into the folder hosts search for VST 2 plug-ins
# (KESTRUNE_VST_DIR), the render tool into the prefix's bin folder (tools/CMakeLists.txt), the
# standalone program there too with its desktop entry and icon (plugin/standalone/CMakeLists.txt).
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/plugin_dir.cmake)

kestrune_plugin_dir_cache(KESTRUNE_VST_DIR vst
                          "Folder for Kestrune.so; a relative path is taken under the install prefix")

# The folder as an absolute path, for the tools that look for the installed plug-in.
if(IS_ABSOLUTE "${KESTRUNE_VST_DIR}")
  set(KESTRUNE_INSTALLED_VST_DIR "${KESTRUNE_VST_DIR}")
else()
  set(KESTRUNE_INSTALLED_VST_DIR "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_VST_DIR}")
endif()

install(TARGETS Kestrune LIBRARY DESTINATION "${KESTRUNE_VST_DIR}")

# Kestrune.clap into the folder CLAP hosts search (KESTRUNE_CLAP_DIR), chosen as for VST 2.
kestrune_plugin_dir_cache(KESTRUNE_CLAP_DIR clap
                          "Folder for Kestrune.clap; a relative path is taken under the install prefix")
install(TARGETS KestruneClap LIBRARY DESTINATION "${KESTRUNE_CLAP_DIR}")

# The Kestrune.vst3 bundle into the folder VST 3 hosts search (KESTRUNE_VST3_DIR), chosen as for
# VST 2: its module and its moduleinfo.json. On Windows the bundle is copied by hand, as the
# VST 2 DLL is.
if(TARGET KestruneVst3 AND NOT WIN32)
  kestrune_plugin_dir_cache(KESTRUNE_VST3_DIR vst3
                            "Folder for Kestrune.vst3; a relative path is taken under the install prefix")
  install(TARGETS KestruneVst3
          LIBRARY DESTINATION "${KESTRUNE_VST3_DIR}/Kestrune.vst3/Contents/x86_64-linux")
  install(FILES ${KESTRUNE_VST3_BUNDLE}/Contents/Resources/moduleinfo.json
          DESTINATION "${KESTRUNE_VST3_DIR}/Kestrune.vst3/Contents/Resources")
endif()
