// The LV2 X11 UI under a private X server, as an LV2 host drives it: instantiated into the host's
// parent window with the instance it edits, idled through its idle interface, a knob dragged with
// real pointer events writing its port through the host's write function, and a port the host
// changes redrawing the knob.
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/editor_pixels.h"
#include "tests/lv2_fixture.h"
#include "tests/xvfb_environment.h"
// Last: the X headers define macros that clash with names in the headers above.
#include <X11/Xutil.h>

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;
constexpr int kIdleRounds = 500;

std::vector<uint32_t> capture(Window window) {
  XImage* image =
      XGetImage(testDisplay(), window, 0, 0, kEditorWidth, kEditorHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kEditorHeight; ++y) {
    for (int x = 0; x < kEditorWidth; ++x) {
      const unsigned long rgb = XGetPixel(image, x, y);
      pixels.push_back(uint32_t(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The UI descriptor from the module lilv names as the plug-in's X11 UI.
const LV2UI_Descriptor* uiDescriptor() {
  LilvWorld* world = lv2World().world();
  const LilvPlugin* plugin = lv2World().plugin();
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  const LV2UI_Descriptor* found = nullptr;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (!lilv_ui_is_a(ui, x11)) continue;
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    void* module = dlopen(path, RTLD_NOW);
    lilv_free(path);
    if (module == nullptr) continue;
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    for (uint32_t n = 0; entry != nullptr && entry(n) != nullptr; ++n) {
      if (std::strcmp(entry(n)->URI, lilv_node_as_uri(lilv_ui_get_uri(ui))) == 0) found = entry(n);
    }
  }
  lilv_node_free(x11);
  lilv_uis_free(uis);
  return found;
}

// A host's side of one UI: its parent window, the features it offers, what the UI wrote and asked.
class HostedUi {
 public:
  explicit HostedUi(Lv2Instance& instance) : instance_(instance) {
    parent = createParentWindow(kEditorWidth, kEditorHeight);
    parentFeature_ = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
    instanceFeature_ = {LV2_INSTANCE_ACCESS_URI, instance.handle()};
    resize_ = {this, [](LV2UI_Feature_Handle h, int width, int height) {
                 auto* self = static_cast<HostedUi*>(h);
                 self->askedWidth = width;
                 self->askedHeight = height;
                 return 0;
               }};
    resizeFeature_ = {LV2_UI__resize, &resize_};
    touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                static_cast<HostedUi*>(h)->touches.push_back({port, grabbed});
              }};
    touchFeature_ = {LV2_UI__touch, &touch_};
    features_ = {&parentFeature_, &instanceFeature_, &resizeFeature_, &touchFeature_, nullptr};
  }
  ~HostedUi() {
    if (handle_ != nullptr) descriptor_->cleanup(handle_);
    destroyParentWindow(parent);
  }

  bool open() {
    descriptor_ = uiDescriptor();
    if (descriptor_ == nullptr) return false;
    LV2UI_Widget widget = nullptr;
    handle_ = descriptor_->instantiate(descriptor_, kLv2PluginUri, KESTRUNE_LV2_BUNDLE, write, this,
                                       &widget, features_.data());
    window = Window(reinterpret_cast<uintptr_t>(widget));
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(
        descriptor_->extension_data(LV2_UI__idleInterface));
    idle_ = idle != nullptr ? idle->idle : nullptr;
    return handle_ != nullptr && idle_ != nullptr;
  }

  void idle() { idle_(handle_); }
  void portEvent(uint32_t port, float value) {
    descriptor_->port_event(handle_, port, sizeof value, 0, &value);
  }

  bool idleUntil(const std::function<bool()>& done) {
    for (int round = 0; round < kIdleRounds && !done(); ++round) {
      XSync(testDisplay(), False);
      idle();
    }
    return done();
  }

  struct Write {
    uint32_t port;
    float value;
  };
  struct Touch {
    uint32_t port;
    bool grabbed;
  };
  Window parent = 0;
  Window window = 0;
  int askedWidth = 0;
  int askedHeight = 0;
  std::vector<Write> writes;
  std::vector<Touch> touches;

 private:
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                    const void* buffer) {
    auto* self = static_cast<HostedUi*>(controller);
    if (format != 0 || size != sizeof(float)) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    self->writes.push_back({port, value});
  }

  Lv2Instance& instance_;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  int (*idle_)(LV2UI_Handle) = nullptr;
  LV2_Feature parentFeature_, instanceFeature_, resizeFeature_, touchFeature_;
  LV2UI_Resize resize_;
  LV2UI_Touch touch_;
  std::vector<const LV2_Feature*> features_;
};

class Lv2UiTest : public Lv2Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    Lv2Test::SetUp();
  }
};

TEST_F(Lv2UiTest, TheEditorOpensInTheParentWithItsOneSize) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  EXPECT_EQ(onlyChild(ui.parent), ui.window);
  EXPECT_EQ(ui.askedWidth, kEditorWidth);
  EXPECT_EQ(ui.askedHeight, kEditorHeight);
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(ui.idleUntil([&] { return showsEditor(pixels = capture(ui.window)); }));
}

// The drag writes the knob's port in display units, inside a touch; the host's port set to what
// was written then changes nothing more in the patch.
TEST_F(Lv2UiTest, AKnobDraggedWritesItsPort) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  lv2.activate();
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  const uint32_t level = lv2ControlPort(ParamModLevel);
  const float start = lv2.control(level);
  // Knob 0 (modulation level) spans (4, 24) to (60, 80); up by 20 pixels is a tenth of its range.
  fakePointerMove(ui.window, 30, 50);
  fakeButton(true);
  fakePointerMove(ui.window, 30, 30);
  ASSERT_TRUE(ui.idleUntil([&] { return !ui.writes.empty(); }));
  fakeButton(false);
  ui.idleUntil([&] { return !ui.touches.empty() && !ui.touches.back().grabbed; });

  const HostedUi::Write last = ui.writes.back();
  EXPECT_EQ(last.port, level);
  EXPECT_NE(last.value, start);
  const PatchRecord edited = recordOf(storedState(lv2));
  EXPECT_EQ(float(edited.modLevel), last.value);
  ASSERT_FALSE(ui.touches.empty());
  EXPECT_EQ(ui.touches.front().port, level);
  EXPECT_TRUE(ui.touches.front().grabbed);
  EXPECT_FALSE(ui.touches.back().grabbed);

  lv2.control(level) = last.value;
  lv2.run(kBlock);
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), edited));
}

// A port the host moves reaches the editor through the UI's port event, with the plug-in not
// running: the knob redraws and the patch holds the value; the block that later finds the port at
// that value changes nothing more.
TEST_F(Lv2UiTest, APortTheHostChangesMovesTheKnobWithoutABlock) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  std::vector<uint32_t> before;
  ASSERT_TRUE(ui.idleUntil([&] { return showsEditor(before = capture(ui.window)); }));

  const uint32_t level = lv2ControlPort(ParamModLevel);
  const float moved = lv2.control(level) > 50.0f ? 10.0f : 90.0f;
  lv2.control(level) = moved;
  ui.portEvent(level, moved);
  std::vector<uint32_t> after;
  ASSERT_TRUE(ui.idleUntil([&] {
    after = capture(ui.window);
    return showsEditor(after) && differencesAround(before, after, 4, 24, 60, 80).inside > 0;
  }));
  EXPECT_EQ(differencesAround(before, after, 4, 24, 60, 80).outside, 0);
  const PatchRecord changed = recordOf(storedState(lv2));
  EXPECT_EQ(float(changed.modLevel), moved);
  EXPECT_TRUE(ui.writes.empty()) << "the host's own change was written back to it";

  lv2.activate();
  lv2.run(kBlock);
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), changed));
}

}  // namespace
