// The plug-in module's entry point: the plug-in's descriptor over the door, whose extension data
// holds the state interface and the editor the UI module opens.
#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>

#include "plugin/lv2/editor_access.h"
#include "plugin/lv2/qor_lv2.h"

namespace {

// Forwards the host's C callbacks to the qorLv2 object behind the opaque handle. The host finds
// the descriptor by index, gets a handle from instantiate, passes it to each later callback, and
// ends its life with cleanup. The cast back is unchecked, so a handle must come from instantiate.
qorLv2* doorOf(LV2_Handle instance) {
  return static_cast<qorLv2*>(instance);
}

LV2_Handle instantiate(const LV2_Descriptor* /*descriptor*/, double sampleRate,
                       const char* /*bundlePath*/, const LV2_Feature* const* features) {
  // Null, when urid:map is missing or the rate is not positive and finite, tells the host that
  // instantiation failed.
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
  // The destructor releases the instrument, so the handle is dead afterwards.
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

// The UI module casts the editor entry back to Lv2EditorAccess, so each URI must keep its pointer
// type.
const void* extensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  if (std::strcmp(uri, KESTRUNE_LV2_EDITOR_ACCESS_URI) == 0) return &kLv2EditorAccess;
  return nullptr;
}

// Initialised by position: the order must match LV2_Descriptor's fields.
const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate,
                                    run,           deactivate,  cleanup,     extensionData};

}  // namespace

extern "C" {

// Hosts count up from 0 until null, so index 1 ends the search.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
}
