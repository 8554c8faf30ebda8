# The Windows build's tests beyond those it shares with Linux. ctest runs them under Wine, which
# the toolchain file names as the emulator; the editor's wants a display (DISPLAY, e.g. Xvfb).

# Only the entry point leaves the module: the DLL's export table, as the toolchain's objdump reads it.
add_test(NAME plugin_exports_test
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:Kestrune> -DOBJDUMP=${CMAKE_OBJDUMP}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/exports_test.cmake)
add_test(NAME plugin_clap_exports_test
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:KestruneClap> -DOBJDUMP=${CMAKE_OBJDUMP}
          -DEXPECTED=clap_entry -P ${CMAKE_CURRENT_SOURCE_DIR}/exports_test.cmake)

# The validator's checks; the editor's part of them is the Windows editor test's.
kestrune_test(plugin_validator_test LIBS plugin_fixture Threads::Threads)
# The Windows editor in a host's parent window, driven by posted input.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/win32_editor_test.cpp)
  kestrune_test(win32_editor_test LIBS plugin_fixture)
endif()
# The CLAP module's editor in a host's parent window, through our CLAP host.
kestrune_test(plugin_clap_win32_editor_test LIBS clap_fixture)
# The VST 3 bundle's editor in a host's parent window, through our VST 3 host.
if(TARGET plugin_vst3_test)
  kestrune_test(plugin_vst3_win32_editor_test LIBS plugin_fixture vst3_host)
  target_compile_definitions(plugin_vst3_win32_editor_test PRIVATE
    KESTRUNE_VST3_BUNDLE="${KESTRUNE_VST3_BUNDLE}")
  add_dependencies(plugin_vst3_win32_editor_test KestruneVst3)
endif()

# The demo phrase rendered by the Windows module, and compared sample by sample with the Linux
# render tool's output of the same demo (`render --bits 32 -o demo.wav` in a Linux build).
if(TARGET render_demo)
  set(KESTRUNE_DEMO_REFERENCE "" CACHE FILEPATH
      "The Linux build's render of the demo, 32-bit float WAV, to compare the Windows render with")
  set(demo_render ${CMAKE_CURRENT_BINARY_DIR}/demo-windows.wav)
  add_test(NAME tools_render_demo
    COMMAND render_demo --plugin $<TARGET_FILE:Kestrune> ${demo_render})
  set_tests_properties(tools_render_demo PROPERTIES FIXTURES_SETUP windows_demo)
  if(KESTRUNE_DEMO_REFERENCE)
    kestrune_test(tools_demo_match_test LIBS render_parts)
    target_compile_definitions(tools_demo_match_test PRIVATE
      KESTRUNE_DEMO_RENDER="${demo_render}"
      KESTRUNE_DEMO_REFERENCE="${KESTRUNE_DEMO_REFERENCE}")
    set_tests_properties(tools_demo_match_test PROPERTIES FIXTURES_REQUIRED windows_demo)
  else()
    message(STATUS "No KESTRUNE_DEMO_REFERENCE: the Windows demo render is not compared")
  endif()
endif()
