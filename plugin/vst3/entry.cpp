// The VST 3 module's only ways in: the class factory with its one audio module class, and the
// platform's module entry and exit, which hold nothing to set up.
#include <cstring>
#include <new>

#include "plugin/editor_link.h"
#include "plugin/vst3/qor_vst3.h"
#include "plugin/vst3/texts.h"
#include "vst3/base.h"
#include "vst3/processing.h"

namespace {

const char kVendor[] = "Qorvane";
const char kUrl[] = "";
const char kEmail[] = "";
const char kClassName[] = "Kestrune";
const char kSubCategories[] = "Instrument|Synth";

// What every class record tells of the class, in its own text width; the second and the wide
// record tell more.
template <class Record>
void describeClass(Record& info) {
  info = {};
  std::memcpy(info.cid, kKestruneVst3ClassId.data(), sizeof info.cid);
  info.cardinality = vst3::kManyInstances;
  copyText(info.category, vst3::kAudioModuleClass);
  copyText(info.name, kClassName);
}

template <class Record>
void describeClassFully(Record& info) {
  describeClass(info);
  // One object is component and controller: it cannot be spread over two machines.
  info.classFlags = 0;
  copyText(info.subCategories, kSubCategories);
  copyText(info.vendor, kVendor);
  copyText(info.version, KESTRUNE_VERSION);
  copyText(info.sdkVersion, vst3::kInterfaceVersion);
}

// The factory is one static object: counting its references keeps nothing alive.
class Factory final : public vst3::IPluginFactory3 {
 public:
  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override {
    if (object == nullptr) return vst3::kInvalidArgument;
    *object = nullptr;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPluginFactoryIid) ||
        vst3::sameUid(iid, vst3::kIPluginFactory2Iid) ||
        vst3::sameUid(iid, vst3::kIPluginFactory3Iid)) {
      *object = this;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  uint32_t VST3_CALL addRef() override { return 1; }
  uint32_t VST3_CALL release() override { return 1; }

  vst3::Result VST3_CALL getFactoryInfo(vst3::FactoryInfo* info) override {
    if (info == nullptr) return vst3::kInvalidArgument;
    *info = {};
    copyText(info->vendor, kVendor);
    copyText(info->url, kUrl);
    copyText(info->email, kEmail);
    info->flags = vst3::FactoryInfo::kUnicode;
    return vst3::kResultOk;
  }

  int32_t VST3_CALL countClasses() override { return 1; }

  vst3::Result VST3_CALL getClassInfo(int32_t index, vst3::ClassInfo* info) override {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    describeClass(*info);
    return vst3::kResultOk;
  }

  vst3::Result VST3_CALL getClassInfo2(int32_t index, vst3::ClassInfo2* info) override {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    describeClassFully(*info);
    return vst3::kResultOk;
  }

  vst3::Result VST3_CALL getClassInfoUnicode(int32_t index, vst3::ClassInfoW* info) override {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    describeClassFully(*info);
    return vst3::kResultOk;
  }

  vst3::Result VST3_CALL setHostContext(vst3::FUnknown* /*context*/) override {
    return vst3::kResultOk;
  }

  vst3::Result VST3_CALL createInstance(const char* cid, const char* iid,
                                        void** object) noexcept override {
    if (object == nullptr) return vst3::kInvalidArgument;
    *object = nullptr;
    if (!vst3::sameUid(cid, kKestruneVst3ClassId)) return vst3::kNoInterface;
    try {
      qorVst3* plugin = new (std::nothrow) qorVst3(&createLinkedEditor);
      if (plugin == nullptr) return vst3::kOutOfMemory;
      const vst3::Result result = plugin->queryInterface(iid, object);
      plugin->release();
      return result;
    } catch (...) {
      return vst3::kOutOfMemory;
    }
  }
};

Factory factory;

}  // namespace

#if defined(_WIN32)
// The .def file lists the exports; with it the linker exports nothing else.
#define KESTRUNE_VST3_EXPORT extern "C"
#else
#define KESTRUNE_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KESTRUNE_VST3_EXPORT vst3::IPluginFactory* VST3_CALL GetPluginFactory() {
  return &factory;
}

#if defined(_WIN32)
KESTRUNE_VST3_EXPORT bool InitDll() {
  return true;
}
KESTRUNE_VST3_EXPORT bool ExitDll() {
  return true;
}
#else
KESTRUNE_VST3_EXPORT bool ModuleEntry(void* /*library*/) {
  return true;
}
KESTRUNE_VST3_EXPORT bool ModuleExit() {
  return true;
}
#endif
