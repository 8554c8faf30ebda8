// The options one by one, each taking the file name after it.
#include "tools/bank_sheet/options.h"

#include <strings.h>

#include <cstring>

#include "tools/render/plugin_location.h"

namespace {

bool endsWithIgnoringCase(const std::string& text, const char* ending) {
  const size_t length = std::strlen(ending);
  return text.size() > length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

}  // namespace

void printSheetUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: %s [-o SHEET.png] [--plugin PATH] [--audition FILE.ogg]\n"
               "  -o, --output FILE   the contact sheet, a PNG (default %s in the current\n"
               "                      folder)\n"
               "  --plugin PATH       the module to load (default: the %s beside the tool,\n"
               "                      then the installed one, then the usual VST folders)\n"
               "  --audition FILE     also write every program's sound, one after another and\n"
               "                      half a second apart (.ogg, .wav or .flac), and beside it\n"
               "                      a cue sheet, FILE with .cue, that lists each program\n"
               "                      where its sound begins\n",
               kToolName, kDefaultOutput, kModuleName);
}

bool parseSheetOptions(int argc, char** argv, SheetOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return true;
    }
    std::string* target = nullptr;
    if (arg == "-o" || arg == "--output") target = &options.outputPath;
    if (arg == "--plugin") target = &options.modulePath;
    if (arg == "--audition") target = &options.auditionPath;
    if (target == nullptr) {
      error = arg + ": unknown option (see --help)";
      return false;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      error = arg + ": needs a file name";
      return false;
    }
    *target = argv[++i];
  }
  if (!endsWithIgnoringCase(options.outputPath, ".png")) {
    error = options.outputPath + ": the contact sheet is a PNG; name it .png";
    return false;
  }
  return true;
}
