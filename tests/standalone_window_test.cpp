// The standalone program's window as a user meets it under a private X server: kestrune started
// without sound (--audio none), its top-level window found by its title, the strip's buttons and
// an editor knob worked with XTest, and the window closed as a window manager closes it. The
// screen is read back with XGetImage and the saved state compared with the plug-in's.
#include "tests/standalone_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/patch_record.h"
#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/standalone_program.h"

namespace {

constexpr int kWindowHeight = kStripHeight + kEditorHeight;
constexpr int kStateBytes = kPatchBytes + 4;  // the program follows the patch as four bytes

// The program's state goes to a scratch folder of the test's own.
class ScratchConfig {
 public:
  ScratchConfig() {
    char pattern[] = "/tmp/kestrune-window-XXXXXX";
    path = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ScratchConfig() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string statePath() const { return path + "/kestrune/state.bin"; }
  std::string path;
};

// What a window manager sends when the user closes a window.
void askToClose(Window window) {
  Display* display = testDisplay();
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class StandaloneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    ASSERT_TRUE(pluginModule().ok()) << pluginModule().error();
  }

  // Waits until the program has shown its window; answers the window, or 0.
  Window start(Program& kestrune) {
    if (kestrune.waitForLine("kestrune: the window is open").empty()) return 0;
    return findProgramWindow();
  }

  std::string bankName(int32_t program) {
    HostedEffect fx(pluginModule());
    return fx.programNameIndexed(program);
  }

  ScratchConfig config;
};

TEST_F(StandaloneWindowTest, IsTitledAndFixedInSizeWithTheEditorBelowTheStrip) {
  Program kestrune({"--audio", "none"});
  const Window window = start(kestrune);
  ASSERT_NE(window, 0u);

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(testDisplay(), window, &attributes));
  EXPECT_EQ(attributes.width, kEditorWidth);
  EXPECT_EQ(attributes.height, kWindowHeight);
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(testDisplay(), window, &hints, &supplied));
  ASSERT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, kEditorWidth);
  EXPECT_EQ(hints.max_width, kEditorWidth);
  EXPECT_EQ(hints.min_height, kWindowHeight);
  EXPECT_EQ(hints.max_height, kWindowHeight);

  // The editor is the area's only child, the area lies right below the strip.
  const Window area = onlyChild(window);
  ASSERT_NE(area, 0u);
  XWindowAttributes areaAttributes;
  ASSERT_TRUE(XGetWindowAttributes(testDisplay(), area, &areaAttributes));
  EXPECT_EQ(areaAttributes.y, kStripHeight);
  const Window editor = onlyChild(area);
  ASSERT_NE(editor, 0u);
  bool editorShown = false;
  for (int round = 0; round < kLookRounds && !editorShown; ++round) {
    editorShown = showsEditor(capture(editor, kEditorWidth, kEditorHeight));
    XSync(testDisplay(), False);
  }
  EXPECT_TRUE(editorShown);
  EXPECT_EQ(kestrune.stop(SIGINT), 0);
}

// Round the bank's end both ways, then on, the strip showing each program's number and name.
TEST_F(StandaloneWindowTest, TheStripButtonsStepThroughTheProgramsAndShowThem) {
  Program kestrune({"--audio", "none", "--program", "0"});
  const Window window = start(kestrune);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(shows(window, kEditorWidth, kStripHeight, stripPicture(0, bankName(0))));

  struct Step {
    int x;  // where the button is pressed
    int32_t program;
  };
  constexpr int kPrevious = 20;
  constexpr int kNext = 56;
  const Step kSteps[] = {{kPrevious, kProgramCount - 1}, {kNext, 0}, {kNext, 1}, {kNext, 2}};
  for (const Step& step : kSteps) {
    fakePointerMove(window, step.x, kStripHeight / 2);
    fakeButton(true);
    fakeButton(false);
    const std::string line = kestrune.waitForLine("kestrune: program ");
    const std::string name = bankName(step.program);
    EXPECT_EQ(line, "kestrune: program " + std::to_string(step.program) + " " + name + "\n");
    EXPECT_TRUE(shows(window, kEditorWidth, kStripHeight, stripPicture(step.program, name)))
        << "program " << step.program;
  }
  EXPECT_EQ(kestrune.stop(SIGINT), 0);
  const std::vector<unsigned char> state = fileBytes(config.statePath());
  ASSERT_EQ(state.size(), size_t(kStateBytes));
  EXPECT_EQ(state[kPatchBytes], 2);
}

// A knob dragged in the window's editor changes the patch the program plays; closing the window
// ends the program, which saves that patch: the plug-in's own after the same change.
TEST_F(StandaloneWindowTest, AKnobDraggedThenTheWindowClosedSavesTheChangedPatch) {
  constexpr int32_t kProgram = 1;
  Program kestrune({"--audio", "none", "--program", std::to_string(kProgram)});
  const Window window = start(kestrune);
  ASSERT_NE(window, 0u);
  const Window editor = onlyChild(onlyChild(window));
  ASSERT_NE(editor, 0u);

  // Knob 0 spans (4, 24) to (60, 80) of the editor. Up by 20 pixels is a tenth of its range.
  fakePointerMove(editor, 30, 50);
  fakeButton(true);
  fakePointerMove(editor, 30, 30);
  fakeButton(false);
  // Every event above has reached the program's connections once the second round trip is back.
  XSync(testDisplay(), False);
  XSync(testDisplay(), False);
  askToClose(window);
  EXPECT_EQ(kestrune.waitForExit(), 0);

  HostedEffect reference(pluginModule());
  reference.start(kTestRate, kTestBlock);
  reference.setProgram(kProgram);
  AEffect* effect = reference.effect();
  effect->setParameter(effect, 0, effect->getParameter(effect, 0) + 0.1f);
  void* data = nullptr;
  const intptr_t size = reference.dispatch(effGetChunk, 0, 0, &data);
  ASSERT_EQ(size, kPatchBytes);
  const unsigned char* chunk = static_cast<const unsigned char*>(data);

  const std::vector<unsigned char> state = fileBytes(config.statePath());
  ASSERT_EQ(state.size(), size_t(kStateBytes));
  EXPECT_EQ(std::vector<unsigned char>(state.begin(), state.begin() + kPatchBytes),
            std::vector<unsigned char>(chunk, chunk + kPatchBytes));
  EXPECT_EQ(state[kPatchBytes], kProgram);

  // The drag changed the sound: the saved patch is not the program's own.
  HostedEffect untouched(pluginModule());
  untouched.start(kTestRate, kTestBlock);
  untouched.setProgram(kProgram);
  data = nullptr;
  ASSERT_EQ(untouched.dispatch(effGetChunk, 0, 0, &data), kPatchBytes);
  EXPECT_NE(std::vector<unsigned char>(state.begin(), state.begin() + kPatchBytes),
            std::vector<unsigned char>(static_cast<const unsigned char*>(data),
                                       static_cast<const unsigned char*>(data) + kPatchBytes));
}

// The window carries the program's icon, pixel for pixel the picture installed for desktops.
TEST_F(StandaloneWindowTest, CarriesTheProgramsIcon) {
  Program kestrune({"--audio", "none"});
  const Window window = start(kestrune);
  ASSERT_NE(window, 0u);

  cairo_surface_t* png = cairo_image_surface_create_from_png(KESTRUNE_ICON_PNG);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int size = cairo_image_surface_get_width(png);
  ASSERT_EQ(cairo_image_surface_get_height(png), size);
  std::vector<uint32_t> expected(2, uint32_t(size));
  const unsigned char* data = cairo_image_surface_get_data(png);
  for (int y = 0; y < size; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png));
    for (int x = 0; x < size; ++x)
      expected.push_back(row[x] | 0xFF000000u);
  }
  cairo_surface_destroy(png);

  const Atom icon = XInternAtom(testDisplay(), "_NET_WM_ICON", False);
  std::vector<uint32_t> found;
  for (int round = 0; round < kLookRounds && found.empty(); ++round) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* property = nullptr;
    if (XGetWindowProperty(testDisplay(), window, icon, 0, long(expected.size()), False,
                           XA_CARDINAL, &type, &format, &count, &after, &property) == Success &&
        type == XA_CARDINAL && format == 32 && after == 0) {
      // Format 32 comes back as longs, whatever their width, and sign-extended.
      const auto* values = reinterpret_cast<const long*>(property);
      for (unsigned long i = 0; i < count; ++i)
        found.push_back(uint32_t(values[i]));
    }
    if (property != nullptr) XFree(property);
  }
  ASSERT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected);
  EXPECT_EQ(kestrune.stop(SIGINT), 0);
}

// Without a display the program plays on headless, and still ends cleanly.
TEST_F(StandaloneWindowTest, WithoutADisplayPlaysWithoutTheWindow) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  Program kestrune({"--audio", "none"});
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(kestrune.waitForLine("kestrune: no display"), "");
  EXPECT_EQ(kestrune.stop(SIGTERM), 0);
  EXPECT_EQ(fileBytes(config.statePath()).size(), size_t(kStateBytes));
}

}  // namespace
