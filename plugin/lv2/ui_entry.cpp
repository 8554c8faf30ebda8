// The UI module's entry point: the X11 UI's descriptor. The editor itself runs in the plug-in's
// module, reached through the plug-in's extension data; this module lends it the X11 windows and
// file dialogs, so that only a host that shows the UI loads the window system.
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "plugin/lv2/editor_access.h"

namespace {

const WindowSystem kX11 = {createEditorWindow, startFileDialog};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  }
  return nullptr;
}

struct HostedEditor {
  const Lv2EditorAccess* access;
  Lv2Editor* editor;
};

HostedEditor& hosted(LV2UI_Handle handle) {
  return *static_cast<HostedEditor*>(handle);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri,
                         const char* /*bundlePath*/, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) noexcept {
  void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
  void* instance = const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI));
  const auto* data =
      static_cast<const LV2_Extension_Data_Feature*>(featureData(features, LV2_DATA_ACCESS_URI));
  if (pluginUri == nullptr || std::strcmp(pluginUri, kLv2PluginUri) != 0 || parent == nullptr ||
      instance == nullptr || data == nullptr || data->data_access == nullptr || write == nullptr ||
      widget == nullptr)
    return nullptr;
  const auto* access =
      static_cast<const Lv2EditorAccess*>(data->data_access(KESTRUNE_LV2_EDITOR_ACCESS_URI));
  if (access == nullptr) return nullptr;
  const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
  auto* ui = new (std::nothrow) HostedEditor{access, nullptr};
  if (ui == nullptr) return nullptr;
  uintptr_t window = 0;
  ui->editor = access->open(instance, parent, &kX11, write, controller, touch, &window);
  if (ui->editor == nullptr) {
    delete ui;
    return nullptr;
  }
  *widget = reinterpret_cast<LV2UI_Widget>(window);
  // The editor has one size; a host that offers to be told it sizes its window to match.
  const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
  int width = 0;
  int height = 0;
  access->size(ui->editor, &width, &height);
  if (resize != nullptr && width > 0 && height > 0)
    resize->ui_resize(resize->handle, width, height);
  return ui;
}

void cleanup(LV2UI_Handle handle) noexcept {
  HostedEditor* ui = &hosted(handle);
  ui->access->close(ui->editor);
  delete ui;
}

// A control port the host changed reaches the editor's knob through the instance, whether or not
// a block runs; other formats carry nothing the editor shows.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) noexcept {
  if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof value);
  hosted(handle).access->portChanged(hosted(handle).editor, port, value);
}

int idle(LV2UI_Handle handle) noexcept {
  hosted(handle).access->idle(hosted(handle).editor);
  return 0;
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

const void* extensionData(const char* uri) noexcept {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" {

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
}
