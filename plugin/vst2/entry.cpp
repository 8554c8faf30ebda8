// The plug-in module's only way in: the host hands over its callback and gets the plug-in record.
#include "plugin/editor_link.h"
#include "plugin/vst2/qor_vst.h"

extern "C" __attribute__((visibility("default"))) AEffect* VST_CALL
VSTPluginMain(audioMasterCallback host) noexcept {
  if (host == nullptr) return nullptr;
  try {
    // A host that does not tell its interface version gets no record.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    qorVst* door = new qorVst(host, &createLinkedEditor);
    return door->getAeffect();
  } catch (...) {
    return nullptr;
  }
}

// Older hosts look for the entry point under this name. The same function, exported twice.
extern "C" __attribute__((visibility("default"))) AEffect* VST_CALL kestruneMainAlias(
    audioMasterCallback host) noexcept __asm__("main") __attribute__((alias("VSTPluginMain")));
