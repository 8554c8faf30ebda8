// The bank sheet's command line: the sheet's file, the module and the audition file, checked for
// form before anything is loaded. Whether the folders and the module are there is for later.
#pragma once

#include <cstdio>
#include <string>

constexpr const char* kToolName = "bank_sheet";
constexpr const char* kDefaultOutput = "bank.png";

struct SheetOptions {
  std::string outputPath = kDefaultOutput;
  std::string modulePath;    // empty: look where the build and the installation put it
  std::string auditionPath;  // empty: no audition file
  bool help = false;
};

// Reads the arguments after the program name, stopping at a request for help. On failure answers
// false with error holding one line that names the option or file at fault.
bool parseSheetOptions(int argc, char** argv, SheetOptions& options, std::string& error);

void printSheetUsage(std::FILE* to);
