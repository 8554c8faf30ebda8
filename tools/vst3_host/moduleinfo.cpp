// vst3_moduleinfo: writes a VST 3 bundle's Contents/Resources/moduleinfo.json from what its
// module's factory says, so that the class id, names and version are written in one place, the
// module, and a host may list the classes without loading it.
//   vst3_moduleinfo <bundle>.vst3
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/vst3_host/vst3_host.h"

namespace {

constexpr int kHexDigitsPerByte = 2;

// JSON text of a plain C string of the factory, escaping what JSON asks for.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (uint8_t(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// The class id as hosts list it: its four words in hexadecimal. Linux keeps the words' bytes in
// that order; Windows keeps the first word and the halves of the second little-endian.
std::string classIdText(const char* cid) {
#if defined(_WIN32)
  const size_t kOrder[sizeof(vst3::Uid)] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
  const size_t kOrder[sizeof(vst3::Uid)] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
  std::string text;
  char digits[kHexDigitsPerByte + 1];
  for (size_t k : kOrder) {
    std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(cid[k])));
    text += digits;
  }
  return text;
}

std::string subCategoryList(const std::string& categories) {
  std::string list = "[";
  size_t start = 0;
  for (;;) {
    const size_t bar = categories.find('|', start);
    list += quoted(categories.substr(start, bar - start));
    if (bar == std::string::npos) break;
    list += ", ";
    start = bar + 1;
  }
  return list + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3_moduleinfo <bundle>.vst3\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const Vst3Module module(bundle);
  vst3::FactoryInfo factory = {};
  vst3::ClassInfo2 info = {};
  void* object = nullptr;
  if (!module.ok() || module.factory()->getFactoryInfo(&factory) != vst3::kResultOk ||
      module.factory()->queryInterface(vst3::kIPluginFactory2Iid.data(), &object) !=
          vst3::kResultOk ||
      static_cast<vst3::IPluginFactory2*>(object)->getClassInfo2(0, &info) != vst3::kResultOk) {
    std::fprintf(stderr, "%s: %s\n", bundle.c_str(),
                 module.ok() ? "the factory describes no class" : module.error().c_str());
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::path(bundle) / "Contents" / "Resources";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "moduleinfo.json";
  const std::filesystem::path partial = folder / "moduleinfo.json.partial";
  {
    std::ofstream out(partial);
    out << "{\n"
        << "  \"Name\": " << quoted(info.name) << ",\n"
        << "  \"Version\": " << quoted(info.version) << ",\n"
        << "  \"Factory Info\": {\n"
        << "    \"Vendor\": " << quoted(factory.vendor) << ",\n"
        << "    \"URL\": " << quoted(factory.url) << ",\n"
        << "    \"E-Mail\": " << quoted(factory.email) << ",\n"
        << "    \"Flags\": {\n"
        << "      \"Unicode\": "
        << ((factory.flags & vst3::FactoryInfo::kUnicode) != 0 ? "true" : "false") << ",\n"
        << "      \"Classes Discardable\": "
        << ((factory.flags & vst3::FactoryInfo::kClassesDiscardable) != 0 ? "true" : "false")
        << ",\n"
        << "      \"Component Non Discardable\": false\n"
        << "    }\n"
        << "  },\n"
        << "  \"Compatibility\": [],\n"
        << "  \"Classes\": [\n"
        << "    {\n"
        << "      \"CID\": " << quoted(classIdText(info.cid)) << ",\n"
        << "      \"Category\": " << quoted(info.category) << ",\n"
        << "      \"Name\": " << quoted(info.name) << ",\n"
        << "      \"Vendor\": " << quoted(info.vendor) << ",\n"
        << "      \"Version\": " << quoted(info.version) << ",\n"
        << "      \"SDKVersion\": " << quoted(info.sdkVersion) << ",\n"
        << "      \"Sub Categories\": " << subCategoryList(info.subCategories) << ",\n"
        << "      \"Class Flags\": " << info.classFlags << ",\n"
        << "      \"Cardinality\": " << info.cardinality << ",\n"
        << "      \"Snapshots\": []\n"
        << "    }\n"
        << "  ]\n"
        << "}\n";
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", path.string().c_str());
      std::filesystem::remove(partial);
      return 1;
    }
  }
  std::filesystem::rename(partial, path);
  return 0;
}
