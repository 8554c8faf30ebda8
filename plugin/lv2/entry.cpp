// The LV2 module's two entry points: the plug-in's descriptor over the door, and the X11 UI's,
// which embeds the editor in the host's window and reaches the instance it edits directly.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "editor/qor_gui.h"
#include "plugin/editor_link.h"
#include "plugin/lv2/qor_lv2.h"

namespace {

// The handle is the very qorLv2 pointer that instantiate returned, passed through void*. A handle
// made from a pointer to one of its base classes could hold another address, and this cast would
// not correct it.
qorLv2* doorOf(LV2_Handle instance) {
  return static_cast<qorLv2*>(instance);
}

LV2_Handle instantiate(const LV2_Descriptor* /*descriptor*/, double sampleRate,
                       const char* /*bundlePath*/, const LV2_Feature* const* features) {
  // Null makes the host's instantiation fail: create gives it without the URID map feature, for a
  // rate that is not positive and finite, or when memory runs out.
  return qorLv2::create(sampleRate, features);
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
  doorOf(instance)->connectPort(port, data);
}

void activate(LV2_Handle instance) {
  doorOf(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames) {
  doorOf(instance)->run(frames);
}

void deactivate(LV2_Handle instance) {
  doorOf(instance)->deactivate();
}

void cleanup(LV2_Handle instance) {
  delete doorOf(instance);
}

LV2_State_Status saveState(LV2_Handle instance, LV2_State_Store_Function store,
                           LV2_State_Handle handle, uint32_t /*flags*/,
                           const LV2_Feature* const* /*features*/) {
  return doorOf(instance)->save(store, handle);
}

LV2_State_Status restoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, uint32_t /*flags*/,
                              const LV2_Feature* const* /*features*/) {
  return doorOf(instance)->restore(retrieve, handle);
}

const LV2_State_Interface kStateInterface = {saveState, restoreState};

const void* extensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  return nullptr;
}

const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate,
                                    run,           deactivate,  cleanup,     extensionData};

// Walks the null-terminated list to the first feature with this URI. An absent feature and one
// with null data both answer null, so callers treat them alike.
const void* featureData(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  }
  return nullptr;
}

// The editor in the host's window, telling the host of its changes through the port writes.
class EditorUi final : public Lv2PortWriter {
 public:
  EditorUi(qorLv2& door, LV2UI_Write_Function write, LV2UI_Controller controller,
           const LV2UI_Touch* touch)
      : door_(door), write_(write), controller_(controller), touch_(touch) {}
  ~EditorUi() {
    // Detached before the editor closes: the door's notes test their writer for null, so a change
    // announced during teardown no longer reaches the host through this object.
    door_.attachWriter(nullptr);
    if (editor_ == nullptr) return;
    editor_->close();
    delete editor_;
  }
  EditorUi(const EditorUi&) = delete;
  EditorUi& operator=(const EditorUi&) = delete;

  // The editor's window, or 0 when it could not be opened.
  uintptr_t open(void* parent) {
    editor_ = createLinkedEditor(door_, nullptr);
    // The cast of a null editor is null too, so the one test below also covers a failed creation.
    // On failure editor_ stays set, and the destructor closes and deletes it.
    auto* gui = dynamic_cast<qorGui*>(editor_);
    if (gui == nullptr || !gui->open(parent) || gui->window() == nullptr) return 0;
    door_.attachWriter(this);
    return reinterpret_cast<uintptr_t>(gui->window()->handle());
  }

  // Needs no null test, since instantiateUi hands out only an object whose open succeeded.
  void idle() { editor_->idle(); }
  void portChanged(uint32_t port, float value) { door_.portChanged(port, value); }

  // The editor's one size.
  void size(int& width, int& height) {
    // Without a rectangle, width and height keep the caller's values.
    ERect* rect = nullptr;
    if (!editor_->getRect(&rect) || rect == nullptr) return;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
  }

  void writeControl(int32_t index, float value) override {
    // Control ports follow the MIDI and the two audio ports, so parameter 0 is written to port 3.
    // Format 0 marks a plain float, which the door has already turned into display units.
    write_(controller_, Lv2PortFirstControl + uint32_t(index), sizeof value, 0, &value);
  }
  void touchControl(int32_t index, bool grabbed) override {
    if (touch_ != nullptr)
      touch_->touch(touch_->handle, Lv2PortFirstControl + uint32_t(index), grabbed);
  }

 private:
  // The instance must outlive this object, whose destructor still calls it.
  qorLv2& door_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  // Null when the host does not offer touch; grabs then go unreported.
  const LV2UI_Touch* touch_;
  AEffEditor* editor_ = nullptr;
};

LV2UI_Handle instantiateUi(const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri,
                           const char* /*bundlePath*/, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features) {
  // For these two features the data pointer is itself the window or the instance, not the address
  // of one.
  void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
  void* instance = const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI));
  // The URI is compared before doorOf is used, because the cast cannot tell another plug-in's
  // instance from ours.
  if (pluginUri == nullptr || std::strcmp(pluginUri, kLv2PluginUri) != 0 || parent == nullptr ||
      instance == nullptr || write == nullptr || widget == nullptr)
    return nullptr;
  const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
  auto* ui = new (std::nothrow) EditorUi(*doorOf(instance), write, controller, touch);
  if (ui == nullptr) return nullptr;
  const uintptr_t window = ui->open(parent);
  if (window == 0) {
    delete ui;
    return nullptr;
  }
  *widget = reinterpret_cast<LV2UI_Widget>(window);
  // The editor has one size; a host that can be told it sizes its window to match.
  const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
  // Zeros that survive the call mean no size is known, and the resize is skipped.
  int width = 0;
  int height = 0;
  ui->size(width, height);
  if (resize != nullptr && width > 0 && height > 0)
    resize->ui_resize(resize->handle, width, height);
  return ui;
}

void cleanupUi(LV2UI_Handle handle) {
  delete static_cast<EditorUi*>(handle);
}

// A control port the host changed reaches the editor's knob through the instance, whether or not
// a block runs; other formats carry nothing the editor shows.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
  // Only a plain float passes; an atom from the notify port has another format and stops here.
  if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof value);
  // The door ignores ports outside the controls and a value equal to the last one applied, so a
  // change that run has already taken from the port is not made twice.
  static_cast<EditorUi*>(handle)->portChanged(port, value);
}

int idleUi(LV2UI_Handle handle) {
  static_cast<EditorUi*>(handle)->idle();
  // Nonzero would tell the host that the UI has closed.
  return 0;
}

const LV2UI_Idle_Interface kIdleInterface = {idleUi};

const void* uiExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
  return nullptr;
}

const LV2UI_Descriptor kUiDescriptor = {kLv2UiUri, instantiateUi, cleanupUi, portEvent,
                                        uiExtensionData};

}  // namespace

extern "C" {

// Hosts count the index up from 0 until they get null, so index 1 ends the list after the one
// plug-in.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kUiDescriptor : nullptr;
}
}
