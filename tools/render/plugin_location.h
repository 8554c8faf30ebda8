// Where the render tool finds the plug-in module when it is not told: beside itself (where the
// build puts both), then where the installation put it, then the folders Linux hosts search.
#pragma once

#include <string>
#include <vector>

constexpr const char* kModuleName = "Kestrune.so";

// The places looked at, in order, without repeats.
std::vector<std::string> moduleCandidates();

// The first candidate that exists; empty when none does.
std::string findModule();

// One line for a tool that found no module: where it looked, and how to name one.
std::string moduleNotFound();
