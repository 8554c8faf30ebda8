// Where the benchmark looks for the peers it measures beside Kestrune when none are named: the
// folders Linux hosts search for VST 2 plug-ins.
#pragma once

#include <string>
#include <vector>

// $VST_PATH's entries, ~/.vst, then the system folders, the multiarch ones included; existing
// folders only, without repeats.
std::vector<std::string> vstFolders();

// Every .so file in those folders and their subfolders (bundles keep theirs one level down),
// each once however many links lead to it, folder by folder and sorted within each.
std::vector<std::string> findInstalledPlugins();
