// The editor the plug-in's module opens for its UI module: embedded in the host's window through
// the window system the UI module lends, reading the instance it edits directly, and telling the
// host of its changes through the UI's port writes.
#include "plugin/lv2/editor_access.h"

#include <memory>
#include <new>

#include "plugin/editor_link.h"
#include "plugin/lv2/qor_lv2.h"

// Puts one editor behind a table of plain functions. openEditor builds the wrapper over the
// instance and opens its window; it returns a pointer only when both worked, so the other
// functions use the editor without checking it. Edits leave through the writer attached to the
// door, and the host's port values come in through the door as well.
class Lv2Editor final : public Lv2PortWriter {
 public:
  Lv2Editor(qorLv2& door, LV2UI_Write_Function write, LV2UI_Controller controller,
            const LV2UI_Touch* touch)
      : door_(door), write_(write), controller_(controller), touch_(touch) {}
  ~Lv2Editor() {
    // Detached before the editor closes, so that the door keeps no pointer to an object about to
    // go.
    door_.attachWriter(nullptr);
    if (editor_ == nullptr) return;
    editor_->close();
  }
  Lv2Editor(const Lv2Editor&) = delete;
  Lv2Editor& operator=(const Lv2Editor&) = delete;

  // The editor's window, or 0 when it could not be opened.
  uintptr_t open(void* parent) {
    editor_ = createLinkedEditor(door_.instrument());
    if (editor_ == nullptr || !editor_->open(parent)) return 0;
    // Attached last: a failure above returns before the door is given this writer.
    door_.attachWriter(this);
    return reinterpret_cast<uintptr_t>(editor_->windowHandle());
  }

  void idle() { editor_->idle(); }
  void portChanged(uint32_t port, float value) { door_.portChanged(port, value); }

  void size(int& width, int& height) const {
    width = editor_->width();
    height = editor_->height();
  }

  void writeControl(int32_t index, float value) override {
    // Format 0 means one plain float, so the size passed is that of value.
    write_(controller_, lv2ControlPort(index), sizeof value, 0, &value);
  }
  void touchControl(int32_t index, bool grabbed) override {
    if (touch_ != nullptr) touch_->touch(touch_->handle, lv2ControlPort(index), grabbed);
  }

 private:
  qorLv2& door_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Touch* touch_;
  std::unique_ptr<HostedEditor> editor_;
};

namespace {

Lv2Editor* openEditor(LV2_Handle instance, void* parent, const WindowSystem* windows,
                      LV2UI_Write_Function write, LV2UI_Controller controller,
                      const LV2UI_Touch* touch, uintptr_t* window) noexcept {
  // touch is left out of the check because touchControl copes with null. These refusals leave
  // window unwritten.
  if (instance == nullptr || parent == nullptr || windows == nullptr || write == nullptr ||
      window == nullptr)
    return nullptr;
  lendWindowSystem(windows);
  auto* editor =
      new (std::nothrow) Lv2Editor(*static_cast<qorLv2*>(instance), write, controller, touch);
  if (editor == nullptr) return nullptr;
  *window = editor->open(parent);
  // Zero covers both an editor not created and a window not opened. The caller then gets null and
  // has nothing to close, so the wrapper is deleted here.
  if (*window != 0) return editor;
  delete editor;
  return nullptr;
}

void closeEditor(Lv2Editor* editor) noexcept {
  delete editor;
}

void idleEditor(Lv2Editor* editor) noexcept {
  editor->idle();
}

void portChanged(Lv2Editor* editor, uint32_t port, float value) noexcept {
  editor->portChanged(port, value);
}

void editorSize(const Lv2Editor* editor, int* width, int* height) noexcept {
  editor->size(*width, *height);
}

}  // namespace

// Filled by position: the functions must keep the order of the struct's fields.
const Lv2EditorAccess kLv2EditorAccess = {openEditor, closeEditor, idleEditor, portChanged,
                                          editorSize};
