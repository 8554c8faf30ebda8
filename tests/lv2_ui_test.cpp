// The LV2 X11 UI under a private X server, as an LV2 host drives it: instantiated into the host's
// parent window with the instance it edits and the plug-in's extension data (and refused without
// them), idled through its idle interface, a knob dragged with real pointer events writing its
// port through the host's write function, a port the host changes redrawing the knob, and the
// patch changes beyond the ports (a loaded file, a typed name, Keep) told to the host on the
// plug-in's atom output.
#include <errno.h>
#include <gtest/gtest.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/synth_engine.h"
#include "persist/patch_file.h"
#include "tests/editor_pixels.h"
#include "tests/lv2_fixture.h"
#include "tests/xvfb_environment.h"
// Last: the X headers define macros that clash with names in the headers above.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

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

// The patch a fresh instance plays after a host saved this one in a project as text, read it
// back and restored it (with the port values saved beside it), then ran a block.
PatchRecord reopened(Lv2Instance& lv2) {
  UridTable& urids = lv2World().urids();
  LilvState* saved = lv2.saveState();
  if (saved == nullptr) return {};
  char* text = lilv_state_to_string(lv2World().world(), urids.mapFeature(), urids.unmapFeature(),
                                    saved, "urn:test:saved", nullptr);
  lilv_state_free(saved);
  if (text == nullptr) return {};
  LilvState* read = lilv_state_new_from_string(lv2World().world(), urids.mapFeature(), text);
  lilv_free(text);
  if (read == nullptr) return {};
  Lv2Instance other(lv2World(), kRate, kBlock);
  other.restoreState(read);
  lilv_state_free(read);
  other.activate();
  other.run(kBlock);
  return recordOf(storedState(other));
}

// A host's side of one UI: its parent window, the features it offers, what the UI wrote and asked.
class HostedUi {
 public:
  // withoutFeature names a feature this host does not offer.
  explicit HostedUi(Lv2Instance& instance, const char* withoutFeature = "") : instance_(instance) {
    parent = createParentWindow(kEditorWidth, kEditorHeight);
    parentFeature_ = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
    instanceFeature_ = {LV2_INSTANCE_ACCESS_URI, instance.handle()};
    dataAccess_ = {lilv_instance_get_descriptor(instance.instance())->extension_data};
    dataFeature_ = {LV2_DATA_ACCESS_URI, &dataAccess_};
    idleFeature_ = {LV2_UI__idleInterface, nullptr};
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
    for (const LV2_Feature* feature : {&parentFeature_, &instanceFeature_, &dataFeature_,
                                       &idleFeature_, &resizeFeature_, &touchFeature_}) {
      if (std::strcmp(feature->URI, withoutFeature) != 0) features_.push_back(feature);
    }
    features_.push_back(nullptr);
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
  // A click at (x, y) of the editor, the pointer left there.
  void click(int x, int y) {
    fakePointerMove(window, x, y);
    fakeButton(true);
    fakeButton(false);
    XSync(testDisplay(), False);
  }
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
  LV2_Feature parentFeature_, instanceFeature_, dataFeature_, idleFeature_, resizeFeature_,
      touchFeature_;
  LV2_Extension_Data_Feature dataAccess_;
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

// The editor runs in the plug-in's module and reaches the instance directly: a host that hands
// the UI neither the instance nor the plug-in's extension data, or no window to open in, gets no
// UI. The others are the host's to offer or not.
TEST_F(Lv2UiTest, AHostWithoutARequiredFeatureGetsNoUi) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  for (const char* feature : {LV2_UI__parent, LV2_INSTANCE_ACCESS_URI, LV2_DATA_ACCESS_URI}) {
    SCOPED_TRACE(feature);
    HostedUi ui(lv2, feature);
    EXPECT_FALSE(ui.open());
    EXPECT_EQ(onlyChild(ui.parent), Window(0));
  }
  for (const char* feature : {LV2_UI__resize, LV2_UI__touch}) {
    SCOPED_TRACE(feature);
    HostedUi ui(lv2, feature);
    EXPECT_TRUE(ui.open());
  }
}

// The drag writes the knob's port in display units, inside a touch; the host's port set to what
// was written then changes nothing more in the patch, nor in the project saved and reopened.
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
  EXPECT_TRUE(sameRecord(reopened(lv2), edited));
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
    return showsEditor(after) && knob0Differences(before, after).inside > 0;
  }));
  EXPECT_EQ(knob0Differences(before, after).outside, 0);
  const PatchRecord changed = recordOf(storedState(lv2));
  EXPECT_EQ(float(changed.modLevel), moved);
  EXPECT_TRUE(ui.writes.empty()) << "the host's own change was written back to it";

  lv2.activate();
  lv2.run(kBlock);
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), changed));
}

// A Load file dialog that answers with one file: a stand-in for zenity, alone on PATH.
class Lv2UiFileTest : public Lv2UiTest {
 protected:
  void SetUp() override {
    Lv2UiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string pattern = (fs::temp_directory_path() / "kestrune-lv2ui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    if (folder.empty()) return;
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(folder);
  }
  void dialogAnswers(const fs::path& file) {
    const fs::path program = folder / "zenity";
    std::ofstream script(program);
    script << "#!/bin/sh\necho $$ > '" << pidFile().string() << "'\nprintf '%s\\n' '"
           << file.string() << "'\n";
    script.close();
    fs::permissions(program, fs::perms::owner_all);
  }

  fs::path pidFile() const { return folder / "pid"; }
  // Idles the editor until it started the dialog, then waits for the dialog's end (unless the
  // editor's poll has reaped it already).
  bool dialogEnded(HostedUi& ui) {
    pid_t child = 0;
    if (!ui.idleUntil([&] {
          std::ifstream in(pidFile());
          return bool(in >> child) && child > 0;
        }))
      return false;
    siginfo_t info = {};
    return waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) == 0 || errno == ECHILD;
  }

  fs::path folder;
  std::string savedPath;
};

// Load replaces the patch beyond the ports: the next block tells the host that the state
// changed, once (and again after Keep), and the editor writes every port whose field it can
// hold; the host's ports set to what was written leave the loaded patch as it is, and so does a
// project saved and reopened.
TEST_F(Lv2UiFileTest, ALoadedFileIsToldAsAStateChangeAndWritesThePorts) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  lv2.activate();
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.idleUntil([&] { return showsEditor(capture(ui.window)); }));
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 0);

  // Another program's sound under the header a saved state carries.
  const PatchRecord stamped = recordOf(storedState(lv2));
  PatchRecord file = kBuiltinBank[40];
  file.chunkZero = stamped.chunkZero;
  std::memcpy(file.chunkTag, stamped.chunkTag, sizeof file.chunkTag);
  file.chunkSize = stamped.chunkSize;
  file.chunkSizeCheck = stamped.chunkSizeCheck;
  std::strcpy(file.patchName, "From Disk");
  const fs::path path = folder / "disk.bin";
  ASSERT_TRUE(writePatchFile(path.string().c_str(), file));
  dialogAnswers(path);
  // Load spans (484, 24) to (540, 44).
  ui.click(510, 34);
  ASSERT_TRUE(dialogEnded(ui));
  ASSERT_TRUE(ui.idleUntil([&] { return !ui.writes.empty(); }));
  const PatchRecord loaded = recordOf(storedState(lv2));
  EXPECT_STREQ(loaded.patchName, "From Disk");

  for (int32_t i = 0; i < kParameterCount; ++i) {
    SCOPED_TRACE(lv2Symbol(i));
    const float field = parameterFieldOf(file, i);
    const float low = parameterHeldRange(i).lowest;
    const float high = parameterHeldRange(i).highest;
    int written = 0;
    for (const HostedUi::Write& w : ui.writes) {
      if (w.port != lv2ControlPort(i)) continue;
      ++written;
      EXPECT_EQ(w.value, field);
      lv2.control(w.port) = w.value;
    }
    EXPECT_EQ(written, field >= low && field <= high ? 1 : 0);
  }
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 1);
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 1) << "told more than once";
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), loaded));
  EXPECT_TRUE(sameRecord(reopened(lv2), loaded));

  // Keep, at (484, 46) to (540, 66), is told as well.
  ui.click(510, 56);
  ui.idleUntil([] { return false; });
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 2);
}

// The name typed into the name box is told as a state change and survives the state saved
// through lilv as text and restored into another instance. A name box left unchanged tells
// nothing.
TEST_F(Lv2UiTest, ATypedNameIsToldAndSurvivesTheStateThroughLilv) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  lv2.activate();
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.idleUntil([&] { return showsEditor(capture(ui.window)); }));
  // The name box spans (364, 214) to (540, 234); a click on the background ends the edit.
  ui.click(450, 224);
  ui.idleUntil([] { return false; });
  ui.click(300, 105);
  ui.idleUntil([] { return false; });
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 0);

  ui.click(450, 224);
  ui.idleUntil([] { return false; });
  fakeKeyStroke(XK_End);
  for (int i = 0; i < kPatchNameBytes; ++i)
    fakeKeyStroke(XK_BackSpace);
  for (const char c : std::string("owl"))
    fakeKeyStroke(XStringToKeysym(std::string(1, c).c_str()));
  XSync(testDisplay(), False);
  ui.idleUntil([] { return false; });
  ui.click(300, 105);
  ASSERT_TRUE(
      ui.idleUntil([&] { return std::strcmp(recordOf(storedState(lv2)).patchName, "owl") == 0; }));
  lv2.run(kBlock);
  EXPECT_EQ(lv2.stateChangedNotices(), 1);

  EXPECT_STREQ(reopened(lv2).patchName, "owl");
}

// The three sides at once, as a host runs them: the audio thread runs blocks of notes with its
// control ports moving between them, while the UI thread idles the editor, drags a knob with the
// pointer, hears port events and saves and restores the state. The threads' checker watches;
// every sample stays finite.
TEST_F(Lv2UiTest, TheEditorTheBlocksAndTheHostsChangesRunTogether) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  lv2.activate();
  HostedUi ui(lv2);
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.idleUntil([&] { return showsEditor(capture(ui.window)); }));
  const StoredState start = storedState(lv2);

  constexpr int kBlocks = 400;
  constexpr int kLeastRounds = 40;  // every kind of UI work ten times, however fast the blocks
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  bool finite = true;
  std::thread audio([&] {
    for (int b = 0; b < kBlocks || rounds.load() < kLeastRounds; ++b) {
      const int32_t index = b % kParameterCount;
      const float low = parameterFieldAt(index, 0.0f);
      const float high = parameterFieldAt(index, 1.0f);
      lv2.control(lv2ControlPort(index)) = low + (high - low) * float(b % 5) / 4.0f;
      const uint8_t note = uint8_t(40 + b % 40);
      const Lv2Midi midi[] = {{0, {0x90, note, 100}, 3}, {kBlock / 2, {0x80, note, 0}, 3}};
      lv2.sendMidi(midi, 2);
      lv2.run(kBlock);
      for (int i = 0; i < kBlock; ++i)
        finite = finite && std::isfinite(lv2.left()[i]) && std::isfinite(lv2.right()[i]);
    }
    done = true;
  });
  do {
    const int round = rounds.load();
    switch (round % 4) {
      case 0:
        // Knob 0 (modulation level), from its middle up and back.
        fakePointerMove(ui.window, 30, 50);
        fakeButton(true);
        fakePointerMove(ui.window, 30, 30 + round % 20);
        fakeButton(false);
        break;
      case 1:
        ui.portEvent(lv2ControlPort(round % kParameterCount), float(round % 3));
        break;
      case 2:
        EXPECT_EQ(programOf(storedState(lv2)), programOf(start));
        break;
      default:
        EXPECT_EQ(restoreStored(lv2, start), LV2_STATE_SUCCESS);
        break;
    }
    XSync(testDisplay(), False);
    ui.idle();
    ++rounds;
  } while (!done.load());
  audio.join();
  EXPECT_TRUE(finite);
}

}  // namespace
