// What the plug-in's module offers its UI module through the plug-in's extension data: the
// editor opened over an instance, with windows the UI module lends. The engine and the editor
// live in the plug-in's module alone, so that the UI module holds only the window system and
// no second copy of the engine's code or data.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>

#include "platform/lent/lent_window.h"
#include "plugin/lv2/lv2_ports.h"

// The two modules agree on this table only as built together: the version in its URI keeps a UI
// module from another build from calling into a plug-in's module it does not match.
#define KESTRUNE_LV2_EDITOR_ACCESS_URI KESTRUNE_LV2_URI "#editor-" KESTRUNE_VERSION

class Lv2Editor;

struct Lv2EditorAccess {
  // The editor of instance in parent, its port writes and touches sent to the host through write
  // and touch (touch may be null); null when it cannot open. window is its window's handle.
  Lv2Editor* (*open)(LV2_Handle instance, void* parent, const WindowSystem* windows,
                     LV2UI_Write_Function write, LV2UI_Controller controller,
                     const LV2UI_Touch* touch, uintptr_t* window);
  void (*close)(Lv2Editor* editor);
  void (*idle)(Lv2Editor* editor);
  // A control port's value as the host tells the UI of it.
  void (*portChanged)(Lv2Editor* editor, uint32_t port, float value);
  // The editor's one size, in pixels.
  void (*size)(const Lv2Editor* editor, int* width, int* height);
};

// The plug-in module's table (editor_access.cpp).
extern const Lv2EditorAccess kLv2EditorAccess;
